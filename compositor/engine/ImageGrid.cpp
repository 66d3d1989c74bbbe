#include "engine/ImageGrid.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "data/DataSet.h"
#include "engine/CanvasWriter.h"
#include "engine/TilePrefetcher.h"
#include "misc/Console.h"
#include "misc/ImageFormats.h"

namespace Engine
{

namespace
{

wxString ExceptionText(const Magick::Exception& error)
{
    return wxString::FromUTF8(error.what());
}

const char* Utf8(const wxString& text, wxScopedCharBuffer& keep)
{
    keep = text.utf8_str();
    return keep.data();
}

// Formats whose channel values are floating-point numbers and must not be cut to 8 bits.
bool IsFloatFormat(const wxString& extension)
{
    return extension.Upper() == "EXR";
}

} // namespace

ImageGrid::ImageGrid() = default;

ImageGrid::~ImageGrid()
{
    // The cells' deletion hook is only ours while this object is still an ImageGrid.
    Clear();
}

void ImageGrid::OnDeleteCell(Cell* cell)
{
    delete cell->value;
    cell->value = nullptr;
}

bool ImageGrid::IsStacking() const
{
    return dataSet && dataSet->HasFlag(Data::DataSetFlag::Stack) && dataSet->stack;
}

bool ImageGrid::CreateCells()
{
    int columns = 0;
    int rows = 0;
    GetSize(columns, rows);
    if (!dataSet)
        return true;

    const int start = dataSet->HasFlag(Data::DataSetFlag::StartPosition) ? dataSet->startPosition : 0;
    for (int i = 0; i < rows; ++i)
    {
        for (int j = 0; j < columns; ++j)
        {
            const Data::InputFile* input = dataSet->GetInputFile(i, j);
            if (!input || input->isEmptyCell)
                continue;

            // Map the data position by the start corner.
            const bool fromRight = start == 1 || start == 3;
            const bool fromBottom = start == 2 || start == 3;
            const int row = fromBottom ? rows - 1 - i : i;
            const int column = fromRight ? columns - 1 - j : j;

            auto* tile = new ImageGridCell(this, input->fileName, row, column);
            tile->CreateImage();
            Cell* cell = GetCell(row, column);
            delete cell->value;
            cell->value = tile;
            cell->isSet = true;
        }
    }
    return true;
}

wxString ImageGrid::GetDimensionsText() const
{
    return wxString::Format("    Grid dimensions: %i row(s), %i column(s)\n", GetRowCount(), GetColumnCount());
}

bool ImageGrid::PreloadImages()
{
    for (Row* row : rows)
    {
        for (Cell* cell : row->cells)
        {
            ImageGridCell* tile = cell->value;
            if (!tile || !tile->image)
                continue;
            wxScopedCharBuffer path;
            ConsolePrint("    %s... ", Utf8(tile->GetFileName().GetFullPath(), path));
            if (!tile->PingImage())
            {
                ConsolePrint("failed\n");
                return false;
            }
            ConsolePrint("done\n");
        }
    }
    CalculateLayout();
    return true;
}

GridLayout ImageGrid::ComputeLayout(const std::vector<std::vector<TileSize>>& tiles, const LayoutRules& rules)
{
    GridLayout layout;
    const int rowCount = static_cast<int>(tiles.size());
    int columnCount = 0;
    for (const auto& row : tiles)
        columnCount = std::max(columnCount, static_cast<int>(row.size()));
    const int o = rules.overlap;

    // Every inner edge costs the tiles next to it the overlap; the region caps the result.
    for (int r = 0; r < rowCount; ++r)
    {
        int h = 0;
        for (const TileSize& tile : tiles[r])
        {
            if (!tile.IsTile())
                continue;
            int e = tile.height;
            if (r > 0)
                e -= o;
            if (r < rowCount - 1)
                e -= o;
            h = std::max(h, e);
        }
        if (rules.regionHeight >= 0)
            h = std::min(h, rules.regionHeight);
        layout.rowHeights.push_back(h);
        layout.totalHeight = rules.stacking ? std::max(layout.totalHeight, h) : layout.totalHeight + h;
    }

    for (int c = 0; c < columnCount; ++c)
    {
        int w = 0;
        for (const auto& row : tiles)
        {
            if (c >= static_cast<int>(row.size()) || !row[c].IsTile())
                continue;
            int e = row[c].width;
            if (c > 0)
                e -= o;
            if (c < columnCount - 1)
                e -= o;
            w = std::max(w, e);
        }
        if (rules.regionWidth >= 0)
            w = std::min(w, rules.regionWidth);
        layout.columnWidths.push_back(w);
        layout.totalWidth = rules.stacking ? std::max(layout.totalWidth, w) : layout.totalWidth + w;
    }
    return layout;
}

void ImageGrid::CalculateLayout()
{
    // Only the pinged sizes are needed here.
    std::vector<std::vector<TileSize>> tiles;
    for (Row* row : rows)
    {
        std::vector<TileSize> sizes;
        for (Cell* cell : row->cells)
        {
            TileSize size;
            if (cell->value && cell->value->image)
            {
                size.width = static_cast<int>(cell->value->image->columns());
                size.height = static_cast<int>(cell->value->image->rows());
            }
            sizes.push_back(size);
        }
        tiles.push_back(sizes);
    }

    LayoutRules rules;
    if (dataSet)
    {
        if (dataSet->HasFlag(Data::DataSetFlag::Overlap))
            rules.overlap = dataSet->overlap;
        if (dataSet->HasFlag(Data::DataSetFlag::RegionSize))
        {
            rules.regionWidth = dataSet->regionWidth;
            rules.regionHeight = dataSet->regionHeight;
        }
    }
    rules.stacking = IsStacking();

    GridLayout layout = ComputeLayout(tiles, rules);
    rowHeights = layout.rowHeights;
    columnWidths = layout.columnWidths;
    totalHeight = layout.totalHeight;
    totalWidth = layout.totalWidth;
}

Magick::Color ImageGrid::GetBackgroundColor() const
{
    if (dataSet && dataSet->HasFlag(Data::DataSetFlag::BackgroundColor))
        return dataSet->GetBackgroundColor().ToMagickColor();
    return Magick::ColorRGB(0.0, 0.0, 0.0);
}

bool ImageGrid::CreateCanvas(int width, int height, const Magick::Color& color)
{
    canvas.reset();
    if (width <= 0 || height <= 0)
        return SetErrorText(wxString::Format("The compound image would have no pixels (%ix%i)", width, height));

    try
    {
        canvas = std::make_unique<Magick::Image>(Magick::Geometry(width, height), color);
        canvas->type(Magick::TrueColorMatteType);
        canvas->matte(true);
        canvas->colorSpace(Magick::TransparentColorspace);

        if (dataSet)
        {
            if (dataSet->HasFlag(Data::DataSetFlag::Compression))
                canvas->compressType(static_cast<Magick::CompressionType>(dataSet->compression));
            if (dataSet->HasFlag(Data::DataSetFlag::Quality))
                canvas->quality(dataSet->quality);
            if (dataSet->HasFlag(Data::DataSetFlag::Attributes))
            {
                for (const Data::Attribute& attribute : dataSet->attributes)
                    canvas->attribute(attribute.name.utf8_str().data(), attribute.value.utf8_str().data());
            }
            if (dataSet->HasFlag(Data::DataSetFlag::ExtraData))
            {
                for (const Data::ExtraData& extra : dataSet->extraData)
                    canvas->defineValue(extra.format.utf8_str().data(), extra.key.utf8_str().data(),
                                        extra.value.utf8_str().data());
            }
        }
    }
    catch (const Magick::Exception& error)
    {
        canvas.reset();
        return SetErrorText(ExceptionText(error));
    }
    catch (const std::bad_alloc&)
    {
        canvas.reset();
        return SetErrorText(wxString());
    }
    return true;
}

bool ImageGrid::CreateCompoundImage()
{
    // Whatever was started for an earlier canvas reads it no longer.
    startedPng.reset();
    if (!CreateCanvas(totalWidth, totalHeight, GetBackgroundColor()))
        return false;

    ConsolePrint("    Combining images... [");

    // Unless the tiles are stacked, the rows above a finished grid row are final:
    // a PNG output can be compressed from them while the rest is drawn.
    const wxString outputPath = dataSet ? dataSet->GetOutputFile().GetFullPath() : wxString();
    if (!IsStacking())
        startedPng = CanvasWriter::StartPng(*canvas, std::string(outputPath.utf8_str().data()));

    // The tiles in drawing order, row by row, with their positions.
    struct Placement
    {
        ImageGridCell* tile;
        int x;
        int y;
        // The canvas rows above this that are final once the tile is drawn.
        int finalRows;
    };
    std::vector<Placement> placements;
    std::vector<ImageGridCell*> order;
    int y = 0;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        int x = 0;
        for (size_t c = 0; c < rows[r]->cells.size(); ++c)
        {
            if (ImageGridCell* tile = rows[r]->cells[c]->value)
            {
                placements.push_back({tile, x, y, y});
                order.push_back(tile);
            }
            if (c < columnWidths.size())
                x += columnWidths[c];
        }
        if (r < rowHeights.size())
            y += rowHeights[r];
        if (!placements.empty())
            placements.back().finalRows = y;
    }

    // Worker threads read and prepare the tiles ahead; they are composited here, in order.
    bool drawn = true;
    {
        TilePrefetcher prefetcher(*this, order, TilePrefetcher::DefaultWorkerCount());
        for (const Placement& placement : placements)
        {
            wxString error;
            if (!prefetcher.Next(error))
            {
                SetErrorText(error);
                drawn = false;
            }
            else
                drawn = placement.tile->CompositeImage(this, placement.x, placement.y);
            if (!drawn)
            {
                ConsolePrint("x");
                break;
            }
            ConsolePrint("*");
            if (startedPng)
                startedPng->RowsReady(placement.finalRows);
        }
    }

    bool result = false;
    if (drawn)
    {
        ConsolePrint("] done\n");
        result = SaveCompoundImage();
    }
    else
        ConsolePrint("] failed\n");

    startedPng.reset();
    canvas.reset();
    return result;
}

bool ImageGrid::SaveCompoundImage()
{
    const wxFileName output = dataSet ? dataSet->GetOutputFile() : wxFileName();
    const wxString outputPath = output.GetFullPath();
    wxScopedCharBuffer printed;
    ConsolePrint("    Saving to %s... ", Utf8(outputPath, printed));

    auto fail = [this](const wxString& message) {
        ConsolePrint("failed\n");
        return SetErrorText(message);
    };
    if (!canvas)
        return fail(wxString());

    // Without a writable format for the name the library would fall back on the
    // canvas's own pseudo format and report that one instead of the user's.
    if (!ImageFormats::IsWritable(ImageFormats::FormatOfName(outputPath.utf8_str().data())))
        return fail(wxString::Format("No image format can be written for the output file name %s", outputPath));

    // A missing output folder is created, one level only.
    const wxString folder = output.GetPath();
    if (!folder.empty() && !wxFileName::DirExists(folder))
        ::mkdir(folder.utf8_str().data(), 0777);

    // Write beside the output under a unique hidden name with the same extension, so
    // that the format is chosen the same way and a failed write leaves the old file alone.
    const wxString extension = output.GetExt();
    const wxString suffix = extension.empty() ? wxString() : "." + extension;
    // A very long name leaves no room for the marks of a temporary name.
    const wxString stem = strlen(output.GetName().utf8_str().data()) > 200 ? wxString("mosr") : output.GetName();
    const wxString pattern = (folder.empty() ? wxString() : folder + "/") + "." + stem + ".XXXXXX" + suffix;
    std::string tempPath(pattern.utf8_str().data());
    const int suffixLength = static_cast<int>(std::string(suffix.utf8_str().data()).size());
    const int fd = ::mkstemps(&tempPath[0], suffixLength);
    if (fd < 0)
        return fail(wxString::Format("Unable to create a file in %s (%s)", folder, wxString::FromUTF8(std::strerror(errno))));
    ::close(fd);

    try
    {
        if (!IsFloatFormat(extension))
            canvas->depth(8);
        // The name is a file name, not a pattern: "%d" in it is no frame number.
        canvas->defineValue("filename", "literal", "true");
        CanvasWriter::Write(*canvas, tempPath, startedPng.get());
    }
    catch (const Magick::Warning& warning)
    {
        // The file was written; the library only had a remark about it.
        std::fprintf(stderr, "%s\n", warning.what());
    }
    catch (const Magick::Exception& error)
    {
        ::unlink(tempPath.c_str());
        return fail(ExceptionText(error));
    }

    // A new file gets the usual permissions, not those of a private temporary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(tempPath.c_str(), 0666 & ~mask);

    if (::rename(tempPath.c_str(), outputPath.utf8_str().data()) != 0)
    {
        const int error = errno;
        ::unlink(tempPath.c_str());
        return fail(wxString::Format("Unable to replace %s (%s)", outputPath, wxString::FromUTF8(std::strerror(error))));
    }

    ConsolePrint("done\n");
    return true;
}

} // namespace Engine
