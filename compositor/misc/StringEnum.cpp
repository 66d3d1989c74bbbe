#include "misc/StringEnum.h"

namespace Misc
{

void StringEnum::Add(const wxString& name, const wxVariant& value)
{
    entries[name] = value;
}

bool StringEnum::HasString(const wxString& name) const
{
    for (const auto& entry : entries)
        if (entry.first.IsSameAs(name, false))
            return true;
    return false;
}

bool StringEnum::HasValue(const wxVariant& value) const
{
    for (const auto& entry : entries)
        if (entry.second == value)
            return true;
    return false;
}

wxVariant StringEnum::GetValue(const wxString& name, const wxVariant& defaultValue) const
{
    for (const auto& entry : entries)
        if (entry.first.IsSameAs(name, false))
            return entry.second;
    return defaultValue;
}

wxString StringEnum::GetString(const wxVariant& value) const
{
    for (const auto& entry : entries)
        if (entry.second == value)
            return entry.first;
    return wxString();
}

} // namespace Misc

namespace Engine
{

GridOrders::GridOrders()
{
    Add("Row-First", 0L);
    Add("Col-First", 1L);
}

GridStartPositions::GridStartPositions()
{
    Add("Top-Left", 0L);
    Add("Top-Right", 1L);
    Add("Bottom-Left", 2L);
    Add("Bottom-Right", 3L);
}

ImageCompressions::ImageCompressions()
{
    // The image library's compression-type numbers, handed to it unchanged.
    Add("None", 1L);
    Add("BZip", 2L);
    Add("Fax", 6L);
    Add("Group4", 7L);
    Add("JPEG", 8L);
    Add("LZW", 11L);
    Add("RLE", 12L);
    Add("Zip", 13L);
}

} // namespace Engine

const Engine::GridOrders g_GridOrders;
const Engine::GridStartPositions g_GridStartPositions;
const Engine::ImageCompressions g_ImageCompressions;
