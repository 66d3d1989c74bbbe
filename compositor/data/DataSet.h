#pragma once

#include <vector>
#include <wx/filename.h>
#include <wx/string.h>

#include "data/InputFile.h"
#include "misc/Color.h"
#include "misc/Object.h"

namespace Data
{

// Which values of the data set were given.
namespace DataSetFlag
{
enum : int
{
    OutputFile = 0x1,
    SourceDir = 0x2,
    InputFiles = 0x4,
    GridSize = 0x8,
    StartPosition = 0x10,
    GridOrder = 0x20,
    RegionSize = 0x40,
    Overlap = 0x80,
    Stack = 0x100,
    TransparentColor = 0x200,
    BackgroundColor = 0x400,
    Compression = 0x800,
    Quality = 0x1000,
    Attributes = 0x2000,
    ExtraData = 0x4000
};
} // namespace DataSetFlag

struct Attribute
{
    wxString name;
    wxString value;
};

struct ExtraData
{
    wxString format;
    wxString key;
    wxString value;
};

// The one validated description of a compositing job. Every value enters
// through a setter that checks it; a rejected value leaves the set unchanged.
class DataSet : public Object
{
public:
    bool SetOutputFile(const wxFileName& file);
    bool SetSourceDirectory(const wxFileName& folder);
    bool SetGridSize(int rows, int columns);
    bool SetRegionSize(int width, int height);
    bool SetOverlap(int pixels);
    bool SetBackgroundColor(int red, int green, int blue);
    bool SetTransparentColor(int red, int green, int blue);
    bool SetStartPosition(int value);
    bool SetGridOrder(int value);
    bool SetCompression(int value);
    bool SetQuality(int value);
    bool AddAttribute(const wxString& name, const wxString& value);
    bool AddExtraData(const wxString& format, const wxString& key, const wxString& value);

    bool AddInputFile(int row, int column, int index, const wxFileName& file);
    const InputFile* GetInputFile(int row, int column) const;
    bool SetSources(int minimum, int maximum, const wxFileName& filter);

    bool Verify();
    wxString GetSummary() const;

    // A path with a folder, a name, an extension (an empty one too) or a root.
    static bool IsUsablePath(const wxFileName& file);

    bool HasFlag(int flag) const { return (flags & flag) != 0; }
    wxFileName GetOutputFile() const { return outputFile; }
    Misc::Color GetTransparentColor() const { return transparentColor; }
    Misc::Color GetBackgroundColor() const { return backgroundColor; }

    int flags = 0;
    wxFileName outputFile;
    wxFileName sourceDirectory;
    DataSetInputFiles inputFiles;
    int gridColumns = 0;
    int gridRows = 0;
    int startPosition = 0;
    int gridOrder = 0;
    int regionWidth = 0;
    int regionHeight = 0;
    int overlap = 0;
    bool stack = false;
    Misc::Color transparentColor{0, 0, 0, 1.0f, true};
    Misc::Color backgroundColor{0, 0, 0, 1.0f, true};
    int compression = 1;
    int quality = 0;
    std::vector<Attribute> attributes;
    std::vector<ExtraData> extraData;
    bool hasExplicitRows = false;
    bool hasExplicitColumns = false;
    bool hasExplicitIndex = false;
};

} // namespace Data
