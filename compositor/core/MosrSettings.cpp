/*
 * Resets, fills and checks the settings of a project. The flags tell which values were given, and
 * the check looks at a value only if its flag is set.
 */
#include "core/MosrSettings.h"

namespace Core
{

void MosrSettings::ClearSettings()
{
    rows.clear();
    // -1 lies below the minimums that VerifySettings accepts, so it cannot pass for a given size.
    overlap = -1;
    regionWidth = -1;
    regionHeight = -1;
    background = Misc::Color(0, 0, 0, 1.0f, false);
    transparency = Misc::Color(0, 0, 0, 1.0f, false);
    stackImages = false;
    flags = 0;
}

void MosrSettings::AddRow(const wxArrayString& row)
{
    rows.push_back(row);
    flags |= SettingFlag::Rows;
}

// Reports only the first problem found. An overlap must be at least 1 and both region sides at
// least 5, so 5 by 4 is refused.
bool MosrSettings::VerifySettings(wxString& error) const
{
    error.clear();
    if (!(flags & SettingFlag::Rows))
        error = "No input rows have been specified";
    else if ((flags & SettingFlag::Overlap) && (flags & SettingFlag::Region))
        error = "Overlap and region cannot be used at the same time";
    else if ((flags & SettingFlag::Overlap) && overlap < 1)
        error = "The overlap is too small";
    else if ((flags & SettingFlag::Region) && (regionWidth < 5 || regionHeight < 5))
        error = "The region is too small";
    else if ((flags & SettingFlag::Background) && !background.isValid)
        error = "The background color is invalid";
    else if ((flags & SettingFlag::Transparency) && !transparency.isValid)
        error = "The transparency key color is invalid";
    return error.empty();
}

} // namespace Core
