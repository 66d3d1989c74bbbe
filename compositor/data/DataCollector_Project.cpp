/*
 * Copies the settings of a loaded project into the data set, through the same checked setters that
 * the switches use. A value is taken only when its bit in the settings' flags is set; a missing
 * bit counts as success and changes nothing. The first refused value ends the run with false, and
 * the data set keeps what was added before it.
 */
#include "core/MosrProject.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"

namespace Data
{

namespace
{

// Every entry of every row becomes an input record at its (row, column).
// Relative entries resolve against the working directory: the source folder
// of the switches is collected only afterwards.
bool CollectRows(DataSet* dataSet, const Core::MosrSettings& settings)
{
    if (!(settings.flags & Core::SettingFlag::Rows))
        return true;
    for (size_t i = 0; i < settings.rows.size(); ++i)
    {
        // Both indexes count from 0, so the third entry of the second row lands at row 1, column
        // 2. Rows may differ in length.
        const wxArrayString& row = settings.rows[i];
        for (size_t j = 0; j < row.size(); ++j)
        {
            if (!dataSet->AddInputFile(static_cast<int>(i), static_cast<int>(j), -1, wxFileName(row[j])))
                return false;
        }
    }
    return true;
}

bool CollectTransparentColor(DataSet* dataSet, const Core::MosrSettings& settings)
{
    if (!(settings.flags & Core::SettingFlag::Transparency))
        return true;
    const Misc::Color color = settings.GetTransparencyColor();
    return dataSet->SetTransparentColor(color.red, color.green, color.blue);
}

bool CollectBackgroundColor(DataSet* dataSet, const Core::MosrSettings& settings)
{
    if (!(settings.flags & Core::SettingFlag::Background))
        return true;
    const Misc::Color color = settings.GetBackgroundColor();
    return dataSet->SetBackgroundColor(color.red, color.green, color.blue);
}

} // namespace

bool DataCollector_Project::CollectData()
{
    // A null pointer gives false without a message, as there may be no data set to hold one.
    if (!dataSet || !project)
        return false;
    const Core::MosrSettings& settings = project->GetSettings();

    if (!CollectRows(dataSet, settings))
        return false;
    if ((settings.flags & Core::SettingFlag::Region) &&
        !dataSet->SetRegionSize(settings.regionWidth, settings.regionHeight))
        return false;
    if ((settings.flags & Core::SettingFlag::Overlap) && !dataSet->SetOverlap(settings.overlap))
        return false;
    // The setting must be both present and true; a project that turns stacking off leaves the data
    // set as it is.
    if ((settings.flags & Core::SettingFlag::StackImages) && settings.stackImages)
    {
        dataSet->stack = true;
        dataSet->flags |= DataSetFlag::Stack;
    }
    if (!CollectTransparentColor(dataSet, settings))
        return false;
    return CollectBackgroundColor(dataSet, settings);
}

} // namespace Data
