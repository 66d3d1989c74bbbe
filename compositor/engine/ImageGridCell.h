#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

// One tile of the grid: its file, its mapped position, its size once pinged and, only
// while it is read and drawn, its image. A grid may hold a hundred thousand tiles, so
// a tile that is not being drawn keeps nothing but its path and size.
// Reading the tile touches only the cell: a failure leaves its reason in the cell's own
// last-error text and the library's remarks in the cell, for the grid to take over.
class ImageGridCell : public Object
{
public:
    ImageGridCell(ImageGrid* grid, const wxFileName& fileName, int row, int column);

    void CreateImage();
    wxFileName GetFileName() const;

    // Reads the file's size into the cell; the image it took is released again.
    bool PingImage();
    // Takes the size that a ping of the same file gave.
    void SetSize(int64_t pingedWidth, int64_t pingedHeight);
    bool LoadImage();
    void ApplyTransparentColor(const Magick::Color& color);
    void ApplyRegion(int regionWidth, int regionHeight);
    void ApplyOverlap(int overlap, int gridColumns, int gridRows);

    // The remarks of the library since the last call, each only once per tile.
    std::vector<wxString> TakeRemarks();
    void AddRemarks(const std::vector<wxString>& texts);
    // The remarks not yet taken, left in the cell.
    const std::vector<wxString>& PendingRemarks() const { return remarks; }

    // The two halves of drawing. Preparing reads the tile and brings it into the
    // canvas's form (colour space, transparent colour, region, overlap); it touches
    // nothing but this cell, gives back its message in `error`, and may run on a
    // worker thread. Compositing draws it onto the grid's canvas and releases it.
    bool PrepareImage(const Data::DataSet* data, int gridColumns, int gridRows, wxString& error);
    bool CompositeImage(ImageGrid* grid, int x, int y);

    ImageGrid* grid;
    // The file's path as the system's bytes: far smaller than a wxFileName.
    std::string path;
    int column;
    int row;
    // As pinged; -1 before.
    int64_t width = -1;
    int64_t height = -1;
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
