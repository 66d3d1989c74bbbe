#pragma once

#include <memory>
#include <vector>
#include <Magick++.h>
#include <wx/filename.h>

#include "misc/Matrix.h"

namespace Data
{
class DataSet;
}

namespace Engine
{

class ImageGrid;

// One tile of the grid: its file, its mapped position and, while the job runs, its image.
class ImageGridCell : public Object
{
public:
    ImageGridCell(ImageGrid* grid, const wxFileName& fileName, int row, int column);

    void CreateImage();
    wxFileName GetFileName() const { return fileName; }

    bool PingImage();
    bool LoadImage();
    void ApplyTransparentColor(const Magick::Color& color);
    void ApplyRegion(int regionWidth, int regionHeight);
    void ApplyOverlap(int overlap, int gridColumns, int gridRows);
    bool Draw(ImageGrid* grid, int x, int y);

    ImageGrid* grid;
    wxFileName fileName;
    int column;
    int row;
    std::unique_ptr<Magick::Image> image;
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

    // Stores a message in the grid's last-error text verbatim.
    bool SetErrorText(const wxString& message) { return SetError("%s", message); }

    Data::DataSet* dataSet = nullptr;
    std::unique_ptr<Magick::Image> canvas;
    std::vector<int> rowHeights;
    std::vector<int> columnWidths;
    int totalHeight = 0;
    int totalWidth = 0;
};

} // namespace Engine
