/*
 * Checks, resolves and stores the values of a compositing job. A setter tests its arguments first
 * and only then writes the field and its bit in flags, so the bit tells a given 0 from a default
 * 0. Input files arrive one by one through AddInputFile, either from the collectors or from
 * SetSources, which lists a folder and matches the names in it. Verify judges the set as a whole,
 * so it belongs after all collecting, and GetSummary goes by the flags to decide which values to
 * print.
 */
#include "data/DataSet.h"

#include <algorithm>
#include <vector>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "data/SourcesRegEx.h"
#include "misc/FileNameBytes.h"
#include "misc/Paths.h"
#include "misc/StringEnum.h"

namespace Data
{

namespace
{

// Both ends are allowed: 0 and 255 pass, -1 and 256 do not.
bool IsColorComponent(int value)
{
    return value >= 0 && value <= 255;
}

// The path as given, made absolute against the current working directory
// when it is relative.
wxFileName MakeAbsolute(const wxFileName& file)
{
    if (file.IsAbsolute())
        return file;
    return CombinePath(wxGetCwd(), file.GetFullPath());
}

// The plain, visible files directly in a folder, with their full paths and
// sorted by name, so that a folder gives the same order on every run.
// A missing or unreadable folder gives an empty list.
std::vector<wxString> ListFiles(const wxString& folder)
{
    std::vector<wxString> paths;
    // Testing for the folder first keeps a missing one from being opened at all; the caller sees
    // the same empty list as for a folder without files.
    if (!wxDir::Exists(folder))
        return paths;
    // An unreadable folder is reported as an empty listing, not by the library's own line.
    wxLogNull quiet;
    wxDir dir(folder);
    if (!dir.IsOpened())
        return paths;

    // Without wxDIR_HIDDEN the dot-files stay out; without wxDIR_DIRS the folders.
    wxString name;
    for (bool found = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES); found;
         found = dir.GetNext(&name))
    {
        wxString path = CombinePath(folder, name).GetFullPath();
        // Devices, pipes and sockets are no image files.
        if (wxFileName::FileExists(path))
            paths.push_back(path);
    }
    // The order is by character, not by number: img10.png comes before img2.png.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

bool DataSet::IsUsablePath(const wxFileName& file)
{
    // Our paths have no drive; a rooted path starts with "/".
    return !file.GetDirs().empty() || !file.GetName().empty() || !file.GetExt().empty() ||
           file.HasExt() || file.IsAbsolute();
}

bool DataSet::SetOutputFile(const wxFileName& file)
{
    if (!IsUsablePath(file))
        return SetError("Invalid output file (%s)", file.GetFullPath());
    // Resolved at once, so a later change of the working directory does not move the output.
    outputFile = MakeAbsolute(file);
    flags |= DataSetFlag::OutputFile;
    return true;
}

bool DataSet::SetSourceDirectory(const wxFileName& folder)
{
    if (!IsUsablePath(folder))
        return SetError("Invalid source directory (%s)", folder.GetFullPath());
    // Kept as given; a relative folder is made absolute only when AddInputFile uses it.
    sourceDirectory = folder;
    flags |= DataSetFlag::SourceDir;
    return true;
}

bool DataSet::SetGridSize(int rows, int columns)
{
    if (rows < 0 || columns < 0)
        return SetError("%s", wxString::Format("The grid sizes may not be below 0 (%ix%i)", rows, columns));
    // A single 0 is accepted: 0x4 and 3x0 pass, and Verify treats only 0x0 as no size.
    if (rows == 0 && columns == 0)
        return SetError("%s", "The grid size may not be 0x0");
    if (rows == 1 && columns == 1)
        return SetError("%s", "The grid size may not be 1x1");
    gridRows = rows;
    gridColumns = columns;
    flags |= DataSetFlag::GridSize;
    return true;
}

bool DataSet::SetRegionSize(int width, int height)
{
    // The limit holds for each side, so 5x5 is the smallest region and 100x4 is refused.
    if (width < 5 || height < 5)
        return SetError("%s", wxString::Format("The region sizes may not be below 5 (%ix%i)", width, height));
    regionWidth = width;
    regionHeight = height;
    flags |= DataSetFlag::RegionSize;
    return true;
}

bool DataSet::SetOverlap(int pixels)
{
    if (pixels <= 0)
        return SetError("%s", wxString::Format("The overlap value is invalid (%i)", pixels));
    overlap = pixels;
    flags |= DataSetFlag::Overlap;
    return true;
}

bool DataSet::SetBackgroundColor(int red, int green, int blue)
{
    if (!IsColorComponent(red) || !IsColorComponent(green) || !IsColorComponent(blue))
        return SetError("%s", "The background color is invalid");
    // All three components are checked before this point, so a bad blue cannot leave a
    // half-changed color behind.
    backgroundColor = Misc::Color(red, green, blue, 1.0f, true);
    flags |= DataSetFlag::BackgroundColor;
    return true;
}

bool DataSet::SetTransparentColor(int red, int green, int blue)
{
    if (!IsColorComponent(red) || !IsColorComponent(green) || !IsColorComponent(blue))
        return SetError("%s", "The transparent color is invalid");
    transparentColor = Misc::Color(red, green, blue, 1.0f, true);
    flags |= DataSetFlag::TransparentColor;
    return true;
}

bool DataSet::SetStartPosition(int value)
{
    // The table is the only list of valid values; an entry added there is accepted here without a
    // change. The grid order and the compression work the same way.
    if (!g_GridStartPositions.HasValue(static_cast<long>(value)))
        return SetError("%s", wxString::Format("The grid start position is invalid (%i)", value));
    startPosition = value;
    flags |= DataSetFlag::StartPosition;
    return true;
}

bool DataSet::SetGridOrder(int value)
{
    if (!g_GridOrders.HasValue(static_cast<long>(value)))
        return SetError("%s", wxString::Format("The grid order is invalid (%i)", value));
    gridOrder = value;
    flags |= DataSetFlag::GridOrder;
    return true;
}

bool DataSet::SetCompression(int value)
{
    if (!g_ImageCompressions.HasValue(static_cast<long>(value)))
        return SetError("%s", wxString::Format("The compression type is invalid (%i)", value));
    compression = value;
    flags |= DataSetFlag::Compression;
    return true;
}

bool DataSet::SetQuality(int value)
{
    // 0 is a valid quality and also the field's default, so only the flag shows that it was given.
    if (value < 0 || value > 100)
        return SetError("%s", wxString::Format("The image quality value is invalid (%i)", value));
    quality = value;
    flags |= DataSetFlag::Quality;
    return true;
}

bool DataSet::AddAttribute(const wxString& name, const wxString& value)
{
    if (name.empty() || value.empty())
        return SetError("The attribute (%s) is invalid", name);
    // Names are not compared with earlier ones; a repeated name gives a second entry.
    attributes.push_back(Attribute{name, value});
    flags |= DataSetFlag::Attributes;
    return true;
}

bool DataSet::AddExtraData(const wxString& format, const wxString& key, const wxString& value)
{
    if (format.empty() || key.empty() || value.empty())
        return SetError("The extra data token (%s) is invalid", key);
    extraData.push_back(ExtraData{format, key, value});
    flags |= DataSetFlag::ExtraData;
    return true;
}

// Adds one record for a grid cell; -1 for row, column or index means that this value is not known.
// Cells are not checked for duplicates, so a second file for the same cell is stored behind the
// first.
bool DataSet::AddInputFile(int row, int column, int index, const wxFileName& file)
{
    if (!IsUsablePath(file))
        return SetError("An invalid input file name was provided (%s)", file.GetFullPath());

    InputFile record;
    const wxString text = file.GetFullPath();
    // The whole text is compared, ignoring case: "none" marks an empty cell, but "None.png" or
    // "in/None" is a file. The test uses the name as given, since a resolved path could no longer
    // match.
    if (text.IsSameAs("None", false) || text.IsSameAs("KeepEmpty", false))
    {
        // An empty cell keeps its place in the grid but names no file.
        record.isEmptyCell = true;
    }
    else
    {
        record.isEmptyCell = false;
        // An absolute name is kept. A relative one goes below the source directory if that was set
        // before this call: with folder "in" and working directory /work, a.png becomes
        // /work/in/a.png. Without the folder it becomes /work/a.png.
        if (file.IsAbsolute())
            record.fileName = file;
        else if (HasFlag(DataSetFlag::SourceDir))
            record.fileName = MakeAbsolute(CombinePath(sourceDirectory.GetFullPath(), text));
        else
            record.fileName = CombinePath(wxGetCwd(), text);
    }
    record.row = row;
    record.column = column;
    record.index = index;
    inputFiles.files.push_back(record);
    flags |= DataSetFlag::InputFiles;

    // These marks only ever go from false to true here. One record with a row or a column is
    // enough for Verify to do without a grid size.
    if (row != -1)
        hasExplicitRows = true;
    if (column != -1)
        hasExplicitColumns = true;
    if (index != -1)
        hasExplicitIndex = true;
    return true;
}

// Searches in the order of adding and returns the first record of the cell, or null if there is
// none. An empty cell is returned too, so callers must look at isEmptyCell before using the name.
// The pointer leads into the vector and may dangle once another file is added.
const InputFile* DataSet::GetInputFile(int row, int column) const
{
    for (const InputFile& file : inputFiles.files)
        if (file.row == row && file.column == column)
            return &file;
    return nullptr;
}

bool DataSet::SetSources(int minimum, int maximum, const wxFileName& filter)
{
    // Only the working directory counts here; -sourcedir is for listed inputs.
    const wxFileName absoluteFilter = MakeAbsolute(filter);

    // -1 means no bound on that side.
    if (minimum < -1 || maximum < -1 || (maximum != -1 && maximum < minimum))
        return SetError("%s", wxString::Format("The index restrictions are invalid (%i - %i)",
                                               minimum, maximum));

    // Placeholders and wildcards in the folder part are ordinary characters.
    const wxString folder = absoluteFilter.GetPath(wxPATH_GET_VOLUME);
    // The list is sorted, so the records are added in name order and the same folder gives the
    // same sequence.
    const std::vector<wxString> paths = ListFiles(folder);
    if (paths.empty())
        return SetError("The source directory doesn't contain any files (%s)", folder);

    // Only the last part of the path is a pattern; the folder was used literally above.
    const wxString pattern = absoluteFilter.GetFullName();
    SourcesRegEx regEx;
    if (!regEx.Compile(pattern))
        return SetError("The sources filter is invalid (%s)", pattern);

    for (const wxString& path : paths)
    {
        // The three values start at -1 again for each file, so a placeholder that the pattern
        // lacks reads as unknown and nothing carries over from the previous name.
        const wxFileName file(path);
        int row = -1;
        int column = -1;
        int index = -1;
        if (!regEx.Match(file.GetFullName(), row, column, index))
            continue;
        // Without "{index}" the index is -1, so a lower bound skips every file.
        if (minimum != -1 && index < minimum)
            continue;
        // The bounds are inclusive: with 3 and 7, indexes 3 and 7 stay while 2 and 8 are skipped.
        // An upper bound alone keeps files without an index, since -1 is never above it.
        if (maximum != -1 && index > maximum)
            continue;
        // The path is already absolute, so AddInputFile stores it unchanged: the source directory
        // plays no part, and a file that is really called None is not taken for an empty cell.
        if (!AddInputFile(row, column, index, file))
            return false;
    }
    // No match at all is left to Verify, which finds too few inputs.
    return true;
}

// The checks run in a fixed order and the first failure sets the message, so a set without output
// and inputs reports only the output.
bool DataSet::Verify()
{
    // Flag and path are both tested because the fields are public and can be written without the
    // setter.
    if (!HasFlag(DataSetFlag::OutputFile) || !IsUsablePath(outputFile))
        return SetError("%s", "No output file has been specified");
    if (!HasFlag(DataSetFlag::InputFiles) || inputFiles.files.empty())
        return SetError("%s", "No or not enough input files have been specified");
    // A grid size is required only when no record has a place of its own. Files found without row
    // or column then need a size such as 0x4 or 3x2.
    if (!hasExplicitRows && !hasExplicitColumns &&
        (!HasFlag(DataSetFlag::GridSize) || (gridRows == 0 && gridColumns == 0)))
        return SetError("%s", "The grid size could not be calculated automatically");
    return true;
}

wxString DataSet::GetSummary() const
{
    // The summary is console text: its names are shown as the console shows names.
    wxString summary;
    // Printed without a flag, because relative names are resolved against this directory.
    summary += wxString::Format("    Current directory: %s\n", FileNameBytes::Shown(wxGetCwd()));
    if (HasFlag(DataSetFlag::OutputFile))
        summary += wxString::Format("    Output file: %s\n", FileNameBytes::Shown(outputFile.GetFullPath()));
    if (HasFlag(DataSetFlag::SourceDir))
        summary += wxString::Format("    Source directory: %s\n", FileNameBytes::Shown(sourceDirectory.GetFullPath()));
    // Empty cells are counted as well, since each has its own record.
    if (HasFlag(DataSetFlag::InputFiles))
        summary += wxString::Format("    Number of input files: %i\n",
                                    static_cast<int>(inputFiles.files.size()));
    if (HasFlag(DataSetFlag::GridSize))
        summary += wxString::Format("    Grid size: %ix%i\n", gridRows, gridColumns);
    // The stored number is turned back into its text through the table that the setter checked it
    // against.
    if (HasFlag(DataSetFlag::StartPosition))
        summary += wxString::Format("    Grid start position: %s\n",
                                    g_GridStartPositions.GetString(static_cast<long>(startPosition)));
    if (HasFlag(DataSetFlag::GridOrder))
        summary += wxString::Format("    Grid order: %s\n",
                                    g_GridOrders.GetString(static_cast<long>(gridOrder)));
    if (HasFlag(DataSetFlag::RegionSize))
        summary += wxString::Format("    Region size: %ix%i pixels\n", regionWidth, regionHeight);
    if (HasFlag(DataSetFlag::Stack))
        summary += "    Stacking enabled: Yes\n";
    if (HasFlag(DataSetFlag::TransparentColor))
        summary += wxString::Format("    Transparent color: R:%i G:%i B:%i\n", transparentColor.red,
                                    transparentColor.green, transparentColor.blue);
    if (HasFlag(DataSetFlag::BackgroundColor))
        summary += wxString::Format("    Background color: R:%i G:%i B:%i\n", backgroundColor.red,
                                    backgroundColor.green, backgroundColor.blue);
    if (HasFlag(DataSetFlag::Compression))
        summary += wxString::Format("    Compression type: %s\n",
                                    g_ImageCompressions.GetString(static_cast<long>(compression)));
    if (HasFlag(DataSetFlag::Quality))
        summary += wxString::Format("    Image quality: %i\n", quality);
    return summary;
}

} // namespace Data
