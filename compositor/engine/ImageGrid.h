#pragma once

#include <memory>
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

namespace CanvasWriter
{
struct StartedPng;
}

// The size of one grid cell's tile as the layout sees it; -1 for a cell without a tile.
struct TileSize
{
    int width = -1;
    int height = -1;
    bool IsTile() const { return width >= 0 && height >= 0; }
};

// The rules that shape the layout; a region of -1 means none.
struct LayoutRules
{
    int overlap = 0;
    int regionWidth = -1;
    int regionHeight = -1;
    bool stacking = false;
};

// Row heights, column widths and the size of the compound image.
struct GridLayout
{
    std::vector<int> rowHeights;
    std::vector<int> columnWidths;
    int totalWidth = 0;
    int totalHeight = 0;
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
    bool CreateCanvas(int width, int height, const Magick::Color& color);
    bool CreateCompoundImage();
    bool SaveCompoundImage();

    // The layout as a function of the tile sizes alone (tiles[row][column]).
    static GridLayout ComputeLayout(const std::vector<std::vector<TileSize>>& tiles,
                                    const LayoutRules& rules);

    // Whether every tile is drawn at the origin, on top of the ones before it.
    bool IsStacking() const;

    // Stores a message in the grid's last-error text verbatim.
    bool SetErrorText(const wxString& message) { return SetError("%s", message); }

    Data::DataSet* dataSet = nullptr;
    std::unique_ptr<Magick::Image> canvas;
    // A PNG compressed from the rows already drawn; it reads the canvas, so it
    // goes before the canvas does.
    std::unique_ptr<CanvasWriter::StartedPng> startedPng;
    std::vector<int> rowHeights;
    std::vector<int> columnWidths;
    int totalHeight = 0;
    int totalWidth = 0;
};

} // namespace Engine
