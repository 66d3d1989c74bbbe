/*
 * Carries a project's settings from the reader to their user. Values are public, and flags tells a
 * given value from a default, so whoever stores a value must set its bit too.
 */
#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>

#include "misc/Color.h"

namespace Core
{

namespace SettingFlag
{
enum : int
{
    // Each setting has its own bit, so they combine: rows with an overlap give 0x03.
    Rows = 0x01,
    Overlap = 0x02,
    Region = 0x04,
    Background = 0x08,
    Transparency = 0x10,
    StackImages = 0x20
};
} // namespace SettingFlag

// The settings of a project file as the command-line program reads them.
class MosrSettings
{
public:
    MosrSettings() { ClearSettings(); }
    virtual ~MosrSettings() = default;

    void ClearSettings();
    void AddRow(const wxArrayString& row);
    // The index is not checked and must be from 0 to rows.size() - 1.
    wxArrayString GetRow(int index) const { return rows[index]; }
    Misc::Color GetBackgroundColor() const { return background; }
    Misc::Color GetTransparencyColor() const { return transparency; }
    bool VerifySettings(wxString& error) const;

    std::vector<wxArrayString> rows;
    int overlap;
    int regionWidth;
    int regionHeight;
    Misc::Color background;
    Misc::Color transparency;
    bool stackImages;
    int flags;
};

} // namespace Core
