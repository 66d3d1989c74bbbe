#pragma once

#include <map>
#include <wx/string.h>
#include <wx/variant.h>

namespace Misc
{

// A table of named integer values; names are looked up without regard to case.
class StringEnum
{
public:
    StringEnum() = default;
    virtual ~StringEnum() = default;

    void Add(const wxString& name, const wxVariant& value);
    bool HasString(const wxString& name) const;
    bool HasValue(const wxVariant& value) const;
    wxVariant GetValue(const wxString& name, const wxVariant& defaultValue) const;
    wxString GetString(const wxVariant& value) const;

private:
    // Ordered by the names' byte order, case-sensitive.
    std::map<wxString, wxVariant> entries;
};

} // namespace Misc

namespace Engine
{

class GridOrders : public Misc::StringEnum
{
public:
    GridOrders();
};

class GridStartPositions : public Misc::StringEnum
{
public:
    GridStartPositions();
};

class ImageCompressions : public Misc::StringEnum
{
public:
    ImageCompressions();
};

} // namespace Engine

// The program-wide tables, alive from before main until after it.
extern const Engine::GridOrders g_GridOrders;
extern const Engine::GridStartPositions g_GridStartPositions;
extern const Engine::ImageCompressions g_ImageCompressions;
