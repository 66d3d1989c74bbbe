#include "engine/ImageGrid.h"

#include <algorithm>
#include <optional>
#include <set>

#include "data/DataSet.h"
#include "engine/CanvasFill.h"
#include "engine/CanvasWriter.h"
#include "engine/ImageFile.h"
#include "engine/ImageFormats.h"
#include "engine/OutputFile.h"
#include "engine/PingCache.h"
#include "engine/TilePrefetcher.h"
#include "misc/FileNameBytes.h"
#include "process/Console.h"
#include "process/Cores.h"
#include "process/ResourceLimits.h"

namespace Engine
{

namespace
{

const char* Utf8(const wxString& text, wxScopedCharBuffer& keep)
{
    keep = wxCharBuffer(FileNameBytes::Shown(text).utf8_str());
    return keep.data();
}

// Where a row or column begins; one that holds no tile takes no space.
int64_t OffsetOf(const std::map<int, int64_t>& offsets, int index)
{
    const auto at = offsets.find(index);
    return at != offsets.end() ? at->second : 0;
}

// An image of the size filled with the colour, made without any coder of the library
// (its constructor from a size and a colour reads the pseudo format "xc:", which the
// policy does not allow).
std::unique_ptr<Magick::Image> NewCanvas(size_t width, size_t height, const Magick::Color& color)
{
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    MagickCore::Image* image = MagickCore::AcquireImage(info);
    MagickCore::DestroyImageInfo(info);
    if (!image)
        throw std::bad_alloc();
    auto canvas = std::make_unique<Magick::Image>(image);
    if (MagickCore::SetImageExtent(image, width, height) == MagickCore::MagickFalse)
    {
        // The library's reason, such as a size beyond its limits.
        canvas->throwImageException();
        throw Magick::ErrorResourceLimit("Unable to create an image of this size");
    }
    // The same image as the one read from "xc:": its page is its size, and its background
    // colour (written to a PNG's bKGD chunk) stays the library's default.
    image->page.width = width;
    image->page.height = height;
    CanvasFill::Fill(*canvas, color, Cores::Available());
    return canvas;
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

    // The first record at every data position inside the grid; only the positions that
    // hold a file become cells, so the size of the grid costs nothing.
    std::map<std::pair<int, int>, const Data::InputFile*> firstAtPosition;
    for (const Data::InputFile& input : dataSet->inputFiles.files)
    {
        if (input.row >= 0 && input.row < rows && input.column >= 0 && input.column < columns)
            firstAtPosition.emplace(std::make_pair(input.row, input.column), &input);
    }

    const int start = dataSet->HasFlag(Data::DataSetFlag::StartPosition) ? dataSet->startPosition : 0;
    const bool fromRight = start == 1 || start == 3;
    const bool fromBottom = start == 2 || start == 3;
    struct Placement
    {
        int row;
        int column;
        const Data::InputFile* input;
        bool operator<(const Placement& other) const
        {
            return row != other.row ? row < other.row : column < other.column;
        }
    };
    std::vector<Placement> placements;
    for (const auto& entry : firstAtPosition)
    {
        const Data::InputFile* input = entry.second;
        if (input->isEmptyCell)
            continue;
        // Map the data position by the start corner.
        const int row = fromBottom ? rows - 1 - input->row : input->row;
        const int column = fromRight ? columns - 1 - input->column : input->column;
        placements.push_back({row, column, input});
    }

    // In grid order, so that every cell is appended to its row.
    std::sort(placements.begin(), placements.end());
    for (const Placement& placement : placements)
    {
        // The tile gets its image only when it is read.
        auto* tile = new ImageGridCell(this, placement.input->fileName, placement.row, placement.column);
        Cell* cell = GetCell(placement.row, placement.column);
        if (cell)
            delete cell->value;
        SetCell(placement.row, placement.column, tile);
    }
    return true;
}

wxString ImageGrid::GetDimensionsText() const
{
    return wxString::Format("    Grid dimensions: %i row(s), %i column(s)\n", GetRowCount(), GetColumnCount());
}

bool ImageGrid::PreloadImages()
{
    PingCache pinged;
    for (Row* row : rows)
    {
        for (Cell* cell : row->cells)
        {
            ImageGridCell* tile = cell->value;
            if (!tile)
                continue;
            wxScopedCharBuffer path;
            ConsolePrint("    %s... ", Utf8(tile->GetFileName().GetFullPath(), path));
            const std::string file = AbsolutePath(tile->GetFileName());
            const PingCache::Result* known = pinged.Find(file);
            if (known)
            {
                // Each tile shows the remarks of its file, as if it had been pinged itself.
                tile->SetSize(known->width, known->height);
                tile->AddRemarks(known->remarks);
            }
            else if (!tile->PingImage())
            {
                ConsolePrint("failed\n");
                ConsolePrintRemarks(tile->TakeRemarks());
                return SetErrorText(tile->GetLastError());
            }
            const std::vector<wxString> remarks = tile->TakeRemarks();
            if (!known)
                pinged.Store(file, {tile->width, tile->height, remarks});
            ConsolePrint("done\n");
            ConsolePrintRemarks(remarks);
        }
    }
    CalculateLayout();
    return true;
}

GridLayout ImageGrid::ComputeLayout(const std::vector<PlacedTile>& tiles, int rowCount, int columnCount,
                                    const LayoutRules& rules)
{
    GridLayout layout;
    const int64_t o = rules.overlap;

    // Every inner edge costs the tiles next to it the overlap; a row is as high as its
    // highest tile and a column as wide as its widest, and the region caps both.
    for (const PlacedTile& tile : tiles)
    {
        if (!tile.size.IsTile())
            continue;
        int64_t height = tile.size.height;
        if (tile.row > 0)
            height -= o;
        if (tile.row < rowCount - 1)
            height -= o;
        int64_t width = tile.size.width;
        if (tile.column > 0)
            width -= o;
        if (tile.column < columnCount - 1)
            width -= o;
        int64_t& rowHeight = layout.rowHeights[tile.row];
        rowHeight = std::max(rowHeight, height);
        int64_t& columnWidth = layout.columnWidths[tile.column];
        columnWidth = std::max(columnWidth, width);
    }

    // Sizes and offsets, top to bottom and left to right.
    auto sum = [&rules](std::map<int, int64_t>& sizes, int region, std::map<int, int64_t>& offsets) {
        int64_t total = 0;
        for (auto& entry : sizes)
        {
            if (region >= 0)
                entry.second = std::min<int64_t>(entry.second, region);
            offsets[entry.first] = rules.stacking ? 0 : total;
            total = rules.stacking ? std::max(total, entry.second) : total + entry.second;
        }
        return total;
    };
    layout.totalHeight = sum(layout.rowHeights, rules.regionHeight, layout.rowOffsets);
    layout.totalWidth = sum(layout.columnWidths, rules.regionWidth, layout.columnOffsets);
    return layout;
}

void ImageGrid::CalculateLayout()
{
    // Only the pinged sizes are needed here.
    std::vector<PlacedTile> tiles;
    for (Row* row : rows)
    {
        for (Cell* cell : row->cells)
        {
            if (!cell->value || cell->value->width < 0 || cell->value->height < 0)
                continue;
            PlacedTile tile;
            tile.row = row->index;
            tile.column = cell->column;
            tile.size.width = cell->value->width;
            tile.size.height = cell->value->height;
            tiles.push_back(tile);
        }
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

    layout = ComputeLayout(tiles, GetRowCount(), GetColumnCount(), rules);
}

Magick::Color ImageGrid::GetBackgroundColor() const
{
    if (dataSet && dataSet->HasFlag(Data::DataSetFlag::BackgroundColor))
        return dataSet->GetBackgroundColor().ToMagickColor();
    return Magick::ColorRGB(0.0, 0.0, 0.0);
}

bool ImageGrid::CreateCanvas(int64_t width, int64_t height, const Magick::Color& color)
{
    canvas.reset();
    if (width <= 0 || height <= 0)
        return SetErrorText(wxString::Format("The compound image would have no pixels (%lldx%lld)",
                                             static_cast<long long>(width), static_cast<long long>(height)));

    // Refuse, before any pixel exists, a canvas that the library cannot hold.
    wxString refusal;
    if (!ResourceLimits::CanvasFits(width, height, refusal))
        return SetErrorText(refusal);

    try
    {
        canvas = NewCanvas(static_cast<size_t>(width), static_cast<size_t>(height), color);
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
                // Texts from the command line keep their bytes, as names do.
                for (const Data::Attribute& attribute : dataSet->attributes)
                    canvas->attribute(FileNameBytes::ToBytes(attribute.name), FileNameBytes::ToBytes(attribute.value));
            }
            if (dataSet->HasFlag(Data::DataSetFlag::ExtraData))
            {
                for (const Data::ExtraData& extra : dataSet->extraData)
                    canvas->defineValue(FileNameBytes::ToBytes(extra.format), FileNameBytes::ToBytes(extra.key),
                                        FileNameBytes::ToBytes(extra.value));
            }
            // A format that stores floating-point values keeps what lies above white or below
            // black in a tile; the library's compositing would cut it to that range. Other
            // formats are cut at 8 bits anyway, where stacked tiles blend as they always did.
            if (dataSet->HasFlag(Data::DataSetFlag::OutputFile) &&
                ImageFormats::StoresFloatValues(ImageFormats::FormatOfName(AbsolutePath(dataSet->GetOutputFile()))))
                canvas->artifact("compose:clamp", "false");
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
        return SetErrorText(wxString::Format("Not enough memory for the compound image (%lldx%lld pixels)",
                                             static_cast<long long>(width), static_cast<long long>(height)));
    }
    return true;
}

bool ImageGrid::CreateCompoundImage()
{
    // Whatever was started for an earlier canvas reads it no longer.
    startedPng.reset();
    // A tile that the overlap cuts away entirely would leave the canvas without pixels, or
    // fail only once drawn: it is named before the canvas is made.
    if (dataSet && dataSet->HasFlag(Data::DataSetFlag::Overlap))
    {
        for (const Row* row : rows)
        {
            for (const Cell* cell : row->cells)
            {
                if (!cell->value || cell->value->width < 0)
                    continue;
                if (!OverlapLeavesPixels(cell->value->width, cell->value->height, row->index, cell->column))
                    return SetError("The overlap is larger than the image %s", cell->value->GetFileName().GetFullPath());
            }
        }
    }
    if (!CreateCanvas(layout.totalWidth, layout.totalHeight, GetBackgroundColor()))
        return false;

    ConsolePrint("    Combining images... [");

    // The tiles in drawing order, row by row, with their positions. Each tile starts
    // where its row and its column start; the canvas check keeps every position
    // inside an int.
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
    for (const Row* row : rows)
    {
        const int y = static_cast<int>(OffsetOf(layout.rowOffsets, row->index));
        for (const Cell* cell : row->cells)
        {
            if (ImageGridCell* tile = cell->value)
            {
                const int x = static_cast<int>(OffsetOf(layout.columnOffsets, cell->column));
                placements.push_back({tile, x, y, y});
                order.push_back(tile);
            }
        }
        if (!placements.empty())
            placements.back().finalRows = y + static_cast<int>(OffsetOf(layout.rowHeights, row->index));
    }

    // Worker threads read and prepare the tiles ahead; they are composited here, in order.
    bool drawn = true;
    std::vector<wxString> remarks;
    {
        // The tiles take the threads first, the output's early work what is left: under a
        // low process limit the tiles come first.
        std::optional<TilePrefetcher> prefetcher;
        prefetcher.emplace(*this, order, TilePrefetcher::DefaultWorkerCount());

        // Unless the tiles are stacked, the rows above a finished grid row are final:
        // a PNG output can be compressed from them while the rest is drawn.
        const wxString outputPath = dataSet ? dataSet->GetOutputFile().GetFullPath() : wxString();
        if (drawn && !IsStacking())
            startedPng = CanvasWriter::StartPng(*canvas, FileNameBytes::ToBytes(outputPath));

        for (const Placement& placement : placements)
        {
            if (!drawn)
                break;
            wxString error;
            if (!prefetcher->Next(error))
            {
                SetErrorText(error);
                drawn = false;
            }
            else
                drawn = placement.tile->CompositeImage(this, placement.x, placement.y);
            for (const wxString& remark : placement.tile->TakeRemarks())
                remarks.push_back(remark);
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
        ConsolePrintRemarks(remarks);
        result = SaveCompoundImage();
    }
    else
    {
        ConsolePrint("] failed\n");
        ConsolePrintRemarks(remarks);
    }

    startedPng.reset();
    canvas.reset();
    return result;
}

bool ImageGrid::OverlapLeavesPixels(int64_t width, int64_t height, int row, int column) const
{
    // The tile's size after its region is cut out, less the overlap at its inner edges.
    const int64_t overlap = dataSet->overlap;
    if (dataSet->HasFlag(Data::DataSetFlag::RegionSize))
    {
        width = std::min<int64_t>(dataSet->regionWidth, width - int64_t(dataSet->regionWidth) * column);
        height = std::min<int64_t>(dataSet->regionHeight, height - int64_t(dataSet->regionHeight) * row);
        // A region outside the tile has a message of its own when the tile is drawn.
        if (width <= 0 || height <= 0)
            return true;
    }
    width -= (column > 0 ? overlap : 0) + (column < GetColumnCount() - 1 ? overlap : 0);
    height -= (row > 0 ? overlap : 0) + (row < GetRowCount() - 1 ? overlap : 0);
    return width > 0 && height > 0;
}

bool ImageGrid::CheckOutputFile()
{
    // Nothing is created here: a target that passes may still fail at the save.
    OutputFile file(dataSet ? dataSet->GetOutputFile() : wxFileName());
    if (!file.Check(GetInputPaths()))
        return SetErrorText(file.GetLastError());
    return true;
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

    // Nothing is created before the target has passed its checks; the image goes to a
    // hidden file beside it and replaces it only once it was written completely.
    OutputFile file(output);
    if (!file.Check(GetInputPaths()) || !file.Prepare(true))
        return fail(file.GetLastError());
    std::vector<wxString> remarks;
    if (!WriteCanvas(file.GetTemporaryPath(), file.GetFormat(), remarks))
    {
        // The library names the file it wrote; the user knows the output.
        wxString error = GetLastError();
        error.Replace(FileNameBytes::FromBytes(file.GetTemporaryPath()), outputPath);
        return fail(error);
    }
    if (!file.Commit())
        return fail(file.GetLastError());

    ConsolePrint("done\n");
    ConsolePrintRemarks(remarks);
    return true;
}

std::vector<std::string> ImageGrid::GetInputPaths() const
{
    // Each file once: a project may name one file a hundred thousand times.
    std::vector<std::string> paths = keptFiles;
    std::set<std::string> listed(paths.begin(), paths.end());
    for (const Row* row : rows)
        for (const Cell* cell : row->cells)
            if (cell->value)
            {
                std::string path = AbsolutePath(cell->value->GetFileName());
                if (listed.insert(path).second)
                    paths.push_back(std::move(path));
            }
    return paths;
}

bool ImageGrid::WriteCanvas(const std::string& path, const std::string& format, std::vector<wxString>& remarks)
{
    try
    {
        if (!ImageFormats::StoresFloatValues(format))
            canvas->depth(8);
        // The name is a file name, not a pattern: "%d" in it is no frame number.
        canvas->defineValue("filename", "literal", "true");
        CanvasWriter::Write(*canvas, path, format, startedPng.get());
    }
    catch (const Magick::Warning& warning)
    {
        // The file was written; the library only had a remark about it.
        for (const wxString& text : WarningTexts(warning))
            remarks.push_back(text);
    }
    catch (const Magick::Exception& error)
    {
        return SetErrorText(ExceptionText(error));
    }
    return true;
}

} // namespace Engine
