// Temporary stand-ins for data-set operations that are built elsewhere.
#include <unistd.h>

#include "data/DataSet.h"
#include "misc/Paths.h"

namespace Data
{

// The row, column and index are stored as given, with -1 for a value that was not specified;
// entries are appended in call order and duplicates stay.
bool DataSet::AddInputFile(int row, int column, int index, const wxFileName& file)
{
    InputFile input;
    const wxString text = file.GetFullPath();
    // Either word, in any letter case, skips this block, so the entry still joins the list but
    // gets no file name.
    if (text.CmpNoCase("None") != 0 && text.CmpNoCase("KeepEmpty") != 0)
    {
        input.isEmptyCell = false;
        input.fileName = file;
        // A relative name is resolved against the working directory at the time of this call.
        if (!file.IsAbsolute())
            input.fileName = CombinePath(wxFileName::GetCwd(), text);
    }
    input.row = row;
    input.column = column;
    input.index = index;
    inputFiles.files.push_back(input);
    flags |= DataSetFlag::InputFiles;
    // Once one file brings a row other than -1, later files without one do not clear this.
    hasExplicitRows = hasExplicitRows || row != -1;
    hasExplicitColumns = hasExplicitColumns || column != -1;
    hasExplicitIndex = hasExplicitIndex || index != -1;
    return true;
}

// Searches in insertion order, so the first of two entries at one position wins; null means no
// match.
const InputFile* DataSet::GetInputFile(int row, int column) const
{
    for (const InputFile& input : inputFiles.files)
        if (input.row == row && input.column == column)
            return &input;
    return nullptr;
}

bool DataSet::SetRegionSize(int width, int height)
{
    regionWidth = width;
    regionHeight = height;
    // With this flag PrepareImage cuts each tile: at width 100, column 2 starts at pixel 200.
    flags |= DataSetFlag::RegionSize;
    return true;
}

bool DataSet::SetOverlap(int pixels)
{
    overlap = pixels;
    // An overlap of 0 sets the flag too, but ApplyOverlap then returns without cutting.
    flags |= DataSetFlag::Overlap;
    return true;
}

static bool InRange(int red, int green, int blue)
{
    return red >= 0 && red <= 255 && green >= 0 && green <= 255 && blue >= 0 && blue <= 255;
}

bool DataSet::SetBackgroundColor(int red, int green, int blue)
{
    // A refused colour, such as one with a 256, leaves the earlier colour and flag untouched.
    if (!InRange(red, green, blue))
        return SetError("The background color is invalid");
    backgroundColor = Misc::Color(red, green, blue);
    flags |= DataSetFlag::BackgroundColor;
    return true;
}

bool DataSet::SetTransparentColor(int red, int green, int blue)
{
    if (!InRange(red, green, blue))
        return SetError("The transparent color is invalid");
    transparentColor = Misc::Color(red, green, blue);
    flags |= DataSetFlag::TransparentColor;
    return true;
}

} // namespace Data
