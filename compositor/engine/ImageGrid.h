#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <Magick++.h>
#include <wx/filename.h>

#include "engine/ImageGridCell.h"
#include "misc/Matrix.h"

namespace Data
{
class DataSet;
}

namespace Engine
{

namespace PngCanvasWriter
{
struct Started;
}

// The size of one grid cell's tile as the layout sees it; -1 for a cell without a tile.
struct TileSize
{
    int64_t width = -1;
    int64_t height = -1;
    bool IsTile() const { return width >= 0 && height >= 0; }
};

// A tile at its grid position.
struct PlacedTile
{
    int row = 0;
    int column = 0;
    TileSize size;
};

// The rules that shape the layout; a region of -1 means none.
struct LayoutRules
{
    int overlap = 0;
    int regionWidth = -1;
    int regionHeight = -1;
    bool stacking = false;
};

// Row heights, column widths and the size of the compound image, in 64 bits so that no
// sum of tile sizes can overflow. Only the rows and columns that hold a tile are listed:
// every other row and column takes no space.
struct GridLayout
{
    std::map<int, int64_t> rowHeights;
    std::map<int, int64_t> columnWidths;
    // Where each listed row and column begins in the compound image.
    std::map<int, int64_t> rowOffsets;
    std::map<int, int64_t> columnOffsets;
    int64_t totalWidth = 0;
    int64_t totalHeight = 0;
};

// The tiles of one job in rows and columns, and the compound image built from them.
class ImageGrid : public Misc::Matrix<ImageGridCell*>
{
public:
    ImageGrid();
    ~ImageGrid() override;

    void SetDataSet(Data::DataSet* set) { dataSet = set; }
    Data::DataSet* GetDataSet() const { return dataSet; }

    void OnDeleteCell(Cell* cell) override;

    bool CreateCells();
    wxString GetDimensionsText() const;

    bool PreloadImages();
    void CalculateLayout();
    Magick::Color GetBackgroundColor() const;
    bool CreateCanvas(int64_t width, int64_t height, const Magick::Color& color);
    // Checks the output file as the save will, before any tile is read: a refusal that is
    // known at the start comes then, with the save's message. The save checks again.
    bool CheckOutputFile();
    bool CreateCompoundImage();
    bool SaveCompoundImage();

    // Writes the canvas to the file (a temporary file of our own) in the format: the one
    // place where the compound image is encoded. Warnings of the library are added to
    // the remarks.
    bool WriteCanvas(const std::string& path, const std::string& format, std::vector<wxString>& remarks);

    // A file besides the tiles that the output must never replace (the project file).
    void KeepFile(const std::string& path) { keptFiles.push_back(path); }
    // The tiles' files and the kept files, with absolute paths.
    std::vector<std::string> GetInputPaths() const;

    // The layout of a grid of rowCount x columnCount cells as a function of the sizes of
    // its tiles alone.
    static GridLayout ComputeLayout(const std::vector<PlacedTile>& tiles, int rowCount, int columnCount,
                                    const LayoutRules& rules);

    // Whether every tile is drawn at the origin, on top of the ones before it.
    bool IsStacking() const;

    // Stores a message in the grid's last-error text verbatim.
    bool SetErrorText(const wxString& message) { return SetError("%s", message); }

    Data::DataSet* dataSet = nullptr;
    std::unique_ptr<Magick::Image> canvas;
    // A PNG compressed from the rows already drawn; it reads the canvas, so it
    // goes before the canvas does.
    std::unique_ptr<PngCanvasWriter::Started> startedPng;
    GridLayout layout;

private:
    // Whether the overlap leaves pixels of a tile of this (pinged) size at this place.
    bool OverlapLeavesPixels(int64_t width, int64_t height, int row, int column) const;

    std::vector<std::string> keptFiles;
};

} // namespace Engine
