#pragma once

#include <memory>
#include <set>
#include <vector>
#include <Magick++.h>
#include <wx/filename.h>

#include "misc/Object.h"

namespace Data
{
class DataSet;
}

namespace Engine
{

class ImageGrid;

// One tile of the grid: its file, its mapped position and, while the job runs, its image.
// Reading the tile touches only the cell: a failure leaves its reason in the cell's own
// last-error text and the library's remarks in the cell, for the grid to take over.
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

    // The remarks of the library since the last call, each only once per tile.
    std::vector<wxString> TakeRemarks();

    // The two halves of drawing. Preparing reads the tile and brings it into the
    // canvas's form (colour space, transparent colour, region, overlap); it touches
    // nothing but this cell, its errors go to the cell's grid, and it may run on a
    // worker thread. Compositing draws it onto the grid's canvas and releases it.
    bool PrepareImage(const Data::DataSet* data, int gridColumns, int gridRows);
    bool CompositeImage(ImageGrid* grid, int x, int y);

    ImageGrid* grid;
    wxFileName fileName;
    int column;
    int row;
    std::unique_ptr<Magick::Image> image;

private:
    // Reads or pings the file into the image.
    bool ReadFile(bool pingOnly);
    // The message of a cut that does not fit into the image.
    std::string OutsideText(const char* format) const;

    std::vector<wxString> remarks;
    std::set<wxString> remarked;
};

} // namespace Engine
