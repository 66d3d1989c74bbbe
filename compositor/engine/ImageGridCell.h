#pragma once

#include <memory>
#include <Magick++.h>
#include <wx/filename.h>

#include "misc/Object.h"

namespace Engine
{

class ImageGrid;

// One tile of the grid: its file, its mapped position and, while the job runs, its image.
// Its errors are stored in the grid's last-error text.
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

private:
    // Reads or pings the file into the image; a warning of the library leaves
    // a usable image behind and does not fail.
    bool ReadFile(bool pingOnly);
    // The message of a cut that does not fit into the image.
    std::string OutsideText(const char* format) const;
};

} // namespace Engine
