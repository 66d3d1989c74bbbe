#include "engine/ImageGridCell.h"

#include <cstdint>

#include "data/DataSet.h"
#include "engine/ImageFile.h"
#include "engine/ImageGrid.h"
#include "misc/FileNameBytes.h"

namespace Engine
{

namespace
{

// The library's pixel values can be copied straight into the canvas only for
// colour spaces whose channels already hold red, green and blue. Linear grey is among
// them, as linear RGB is: the library's compositing and its writers keep the values of
// both as they are, so a grey tile and a colour tile of one gamma are drawn alike.
bool HoldsRgbValues(Magick::ColorspaceType space)
{
    return space == Magick::sRGBColorspace || space == Magick::RGBColorspace ||
           space == Magick::TransparentColorspace || space == Magick::GRAYColorspace ||
           space == MagickCore::LinearGRAYColorspace || space == Magick::UndefinedColorspace;
}

} // namespace

ImageGridCell::ImageGridCell(ImageGrid* grid, const wxFileName& fileName, int row, int column)
    : grid(grid), path(FileNameBytes::ToBytes(fileName.GetFullPath())), column(column), row(row)
{
}

wxFileName ImageGridCell::GetFileName() const
{
    return wxFileName(FileNameBytes::FromBytes(path));
}

void ImageGridCell::CreateImage()
{
    image = std::make_unique<Magick::Image>();
    try
    {
        image->type(Magick::TrueColorMatteType);
        image->matte(true);
        // A colour-space transform of an image that has no pixels yet changes
        // nothing but still builds its conversion tables: milliseconds per
        // tile, seconds for a grid of a thousand tiles.
        if (image->columns() > 0 && image->rows() > 0)
            image->colorSpace(Magick::TransparentColorspace);
    }
    catch (const Magick::Exception&)
    {
        // An image without pixels has nothing to convert; the settings that
        // could be recorded are kept, and ping or read fills in the rest.
    }
}

std::string ImageGridCell::OutsideText(const char* format) const
{
    // The library's messages carry names as bytes (see ExceptionText).
    return FileNameBytes::ToBytes(wxString::Format(format, FileNameBytes::FromBytes(path)));
}

bool ImageGridCell::ReadFile(bool pingOnly)
{
    if (!image)
        CreateImage();
    wxString error;
    std::vector<wxString> found;
    const bool read = ReadImageFile(*image, GetFileName(), pingOnly, error, found);
    AddRemarks(found);
    if (!read)
        return SetError("%s", error);
    return true;
}

void ImageGridCell::AddRemarks(const std::vector<wxString>& texts)
{
    // A remark of the ping usually comes again when the pixels are read.
    for (const wxString& text : texts)
        if (remarked.insert(text).second)
            remarks.push_back(text);
}

std::vector<wxString> ImageGridCell::TakeRemarks()
{
    std::vector<wxString> taken;
    taken.swap(remarks);
    return taken;
}

bool ImageGridCell::PingImage()
{
    const bool pinged = ReadFile(true);
    if (pinged)
        SetSize(static_cast<int64_t>(image->columns()), static_cast<int64_t>(image->rows()));
    // A pinged image still takes tens of kilobytes; only its size is needed until it is drawn.
    image.reset();
    return pinged;
}

void ImageGridCell::SetSize(int64_t pingedWidth, int64_t pingedHeight)
{
    width = pingedWidth;
    height = pingedHeight;
}

bool ImageGridCell::LoadImage()
{
    if (!ReadFile(false))
        return false;
    // Coordinates below are those of the pixels, whatever page offset the file carries.
    image->repage();
    return true;
}

void ImageGridCell::ApplyTransparentColor(const Magick::Color& color)
{
    if (image)
        image->transparent(color);
}

void ImageGridCell::ApplyRegion(int regionWidth, int regionHeight)
{
    if (!image)
        return;
    // Drop everything left of and above this tile's own region; in a large grid its
    // offset does not fit an int.
    const int64_t left = static_cast<int64_t>(regionWidth) * column;
    const int64_t top = static_cast<int64_t>(regionHeight) * row;
    // A chop of the whole image would leave it as it was: the region must start inside it.
    if (left >= static_cast<int64_t>(image->columns()) || top >= static_cast<int64_t>(image->rows()))
        throw Magick::ErrorOption(OutsideText("The region lies outside the image %s"));
    if (left > 0 || top > 0)
    {
        image->chop(Magick::Geometry(static_cast<size_t>(left), static_cast<size_t>(top), 0, 0));
        image->repage();
    }
    image->crop(Magick::Geometry(regionWidth, regionHeight, 0, 0));
    image->repage();
}

void ImageGridCell::ApplyOverlap(int overlap, int gridColumns, int gridRows)
{
    if (!image || overlap <= 0)
        return;

    // Cut the overlap away at the tile's inner edges: left and top first...
    const int left = column > 0 ? overlap : 0;
    const int top = row > 0 ? overlap : 0;
    if (left >= static_cast<int>(image->columns()) || top >= static_cast<int>(image->rows()))
        throw Magick::ErrorOption(OutsideText("The overlap is larger than the image %s"));
    if (left > 0 || top > 0)
    {
        image->chop(Magick::Geometry(left, top, 0, 0));
        image->repage();
    }

    // ...then right and bottom.
    const int width = static_cast<int>(image->columns());
    const int height = static_cast<int>(image->rows());
    const int targetWidth = width - (column < gridColumns - 1 ? overlap : 0);
    const int targetHeight = height - (row < gridRows - 1 ? overlap : 0);
    // A crop to no width or height would keep the whole image.
    if (targetWidth <= 0 || targetHeight <= 0)
        throw Magick::ErrorOption(OutsideText("The overlap is larger than the image %s"));
    if (targetWidth < width || targetHeight < height)
    {
        image->crop(Magick::Geometry(targetWidth, targetHeight, 0, 0));
        image->repage();
    }
}

bool ImageGridCell::PrepareImage(const Data::DataSet* data, int gridColumns, int gridRows, wxString& error)
{
    if (!LoadImage())
    {
        const wxString shown = FileNameBytes::FromBytes(path);
        error = GetLastError().empty() ? "Failed to load image " + shown
                                       : wxString::Format("Failed to load image %s: %s", shown, GetLastError());
        image.reset();
        return false;
    }

    try
    {
        // The canvas holds red, green, blue and opacity; bring the tile into that form.
        if (!HoldsRgbValues(image->colorSpace()))
            image->colorSpace(Magick::sRGBColorspace);
        if (!image->matte())
            image->matte(true);

        if (data && data->HasFlag(Data::DataSetFlag::TransparentColor))
            ApplyTransparentColor(data->GetTransparentColor().ToMagickColor());
        if (data && data->HasFlag(Data::DataSetFlag::RegionSize))
            ApplyRegion(data->regionWidth, data->regionHeight);
        if (data && data->HasFlag(Data::DataSetFlag::Overlap))
            ApplyOverlap(data->overlap, gridColumns, gridRows);
    }
    catch (const Magick::Exception& exception)
    {
        error = ExceptionText(exception);
        image.reset();
        return false;
    }
    return true;
}

bool ImageGridCell::CompositeImage(ImageGrid* grid, int x, int y)
{
    Magick::CompositeOperator compose = Magick::CopyCompositeOp;
    if (grid->IsStacking())
    {
        x = 0;
        y = 0;
        compose = Magick::OverCompositeOp;
    }
    try
    {
        grid->canvas->composite(*image, x, y, compose);
    }
    catch (const Magick::Exception& error)
    {
        return grid->SetErrorText(ExceptionText(error));
    }

    // Only the canvas and the tiles being drawn are held in memory.
    image.reset();
    return true;
}

} // namespace Engine
