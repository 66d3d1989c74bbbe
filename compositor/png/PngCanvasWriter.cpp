#include "png/PngCanvasWriter.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "engine/ImageFormats.h"
#include "misc/FileNameBytes.h"
#include "png/CanvasRows.h"
#include "png/ColorCensus.h"
#include "png/PngBytes.h"
#include "process/Cores.h"
#include "tilecheck/PngChunkWalker.h"

namespace Engine
{

namespace PngCanvasWriter
{

namespace
{

// The chunks of a PNG file around its image data, as they are, and its colour type;
// false when the file is not a plain 8-bit RGB or RGBA PNG of this size, or carries
// chunks that depend on the pixels.
bool SplitChunks(const std::string& file, size_t width, size_t height, int& colorType, std::string& before,
                 std::string& after)
{
    PngChunkWalker chunks(file.data(), file.size());
    if (!chunks.HasSignature())
        return false;
    bool seenData = false;
    PngChunk chunk;
    while (chunks.Next(chunk))
    {
        if (!chunk.whole)
            return false;
        const std::string whole = file.substr(chunk.start, chunk.length + 12);
        if (chunk.Is("IHDR"))
        {
            const std::string data = whole.substr(8, chunk.length);
            if (chunk.length != 13 || PngBytes::ReadUint32(data, 0) != width || PngBytes::ReadUint32(data, 4) != height ||
                data[8] != 8 || (data[9] != 2 && data[9] != 6) || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return false;
            colorType = data[9];
        }
        else if (chunk.Is("IDAT"))
        {
            if (seenData && !after.empty())
                return false;
            seenData = true;
        }
        else if (chunk.Is("IEND"))
            break;
        else if (chunk.Is("PLTE") || chunk.Is("tRNS") || chunk.Is("sBIT") || chunk.Is("hIST") || chunk.Is("sPLT"))
            return false;
        else
            (seenData ? after : before) += whole;
    }
    return seenData && chunks.Stopped() == PngChunkWalker::Stop::End;
}

// The chunks that the library writes around the image data for this canvas, and
// the colour type that it takes for many opaque colours: it writes a small piece of
// the canvas, with every setting and property but with pixels of many colours, to the
// same file name, and the chunks are taken from that file.
bool LibraryChunks(const Magick::Image& canvas, const std::string& path, int& colorType, std::string& before,
                   std::string& after)
{
    const size_t width = std::min<size_t>(canvas.columns(), ColorCensus::Enough);
    const size_t height = (ColorCensus::Enough + width - 1) / width;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    const MagickCore::RectangleInfo area = {width, height, 0, 0};
    // The piece gets its own pixels; the canvas is only read.
    MagickCore::Image* piece = MagickCore::CropImage(canvas.constImage(), &area, exception);
    bool written = false;
    if (piece)
    {
        piece->page = area;
        MagickCore::PixelPacket* pixels = MagickCore::GetAuthenticPixels(piece, 0, 0, width, height, exception);
        for (size_t i = 0; pixels && i < width * height; ++i)
        {
            pixels[i].red = static_cast<MagickCore::Quantum>((i % 256) * 257.0);
            pixels[i].green = static_cast<MagickCore::Quantum>((100 + i / 256 % 100) * 257.0);
            pixels[i].blue = static_cast<MagickCore::Quantum>(220 * 257.0);
            pixels[i].opacity = 0;
        }
        if (pixels && MagickCore::SyncAuthenticPixels(piece, exception) != MagickCore::MagickFalse)
        {
            // Written as Magick++ writes the canvas: the same options, the name in both places.
            // The format is named: the file's own name says nothing.
            const std::string name = "PNG:" + path;
            MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(canvas.constImageInfo());
            MagickCore::CopyMagickString(info->filename, name.c_str(), MagickPathExtent);
            MagickCore::CopyMagickString(piece->filename, name.c_str(), MagickPathExtent);
            // A warning too means that the library's writer has its own say about this image.
            written = MagickCore::WriteImage(info, piece) != MagickCore::MagickFalse &&
                      piece->exception.severity == MagickCore::UndefinedException;
            MagickCore::DestroyImageInfo(info);
        }
        MagickCore::DestroyImage(piece);
    }
    written = written && exception->severity == MagickCore::UndefinedException;
    MagickCore::DestroyExceptionInfo(exception);
    if (!written)
        return false;

    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return SplitChunks(file, width, height, colorType, before, after);
}

// Whether the canvas is one that this program's writer can take: as this program
// makes it, red, green and blue, no page offset, enough pixels to have many colours.
bool IsPlainCanvas(const Magick::Image& canvas)
{
    const size_t width = canvas.columns();
    const size_t height = canvas.rows();
    const Magick::Geometry page = canvas.page();
    const Magick::ColorspaceType space = canvas.colorSpace();
    return width * height >= ColorCensus::Enough && width <= 0x7fffffff && height <= 0x7fffffff &&
           page.width() == width && page.height() == height && page.xOff() == 0 && page.yOff() == 0 &&
           (space == Magick::sRGBColorspace || space == Magick::TransparentColorspace);
}

bool SameSettings(const PngSettings& a, const PngSettings& b)
{
    return a.colorType == b.colorType && a.alphaFromOpacity == b.alphaFromOpacity &&
           a.compression.level == b.compression.level && a.compression.strategy == b.compression.strategy &&
           a.compression.adaptiveFilters == b.compression.adaptiveFilters;
}

} // namespace

Started::Started() = default;
Started::~Started() = default;

void Started::RowsReady(int rows)
{
    if (writer)
        writer->RowsReady(rows);
}

std::unique_ptr<Started> Start(const Magick::Image& canvas, const std::string& outputPath)
{
    if (ImageFormats::FormatOfName(outputPath) != "PNG" || !IsPlainCanvas(canvas))
        return nullptr;
    auto started = std::make_unique<Started>();
    if (!PngSettings::FromImage(canvas, started->settings))
        return nullptr;
    // Only a canvas in memory is read while it is still drawn on.
    started->rows = std::make_unique<CanvasRows>(canvas.constImage(), started->settings.alphaFromOpacity);
    if (!started->rows->InMemory())
        return nullptr;

    // Bands done before the file is written wait beside the output.
    const std::string::size_type slash = outputPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : outputPath.substr(0, slash == 0 ? 1 : slash);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        folder.clear();

    const int channels = started->settings.colorType == 6 ? 4 : 3;
    started->writer = std::make_unique<PngWriter>(static_cast<int>(canvas.columns()), static_cast<int>(canvas.rows()),
                                                  channels, started->settings.compression);
    started->writer->Start(started->rows->Source(channels), 0, folder);
    return started;
}

bool Write(Magick::Image& canvas, const std::string& path, Started* started)
{
    // What was started for other settings is of no use.
    auto unused = [started]() {
        if (started)
            started->writer.reset();
        return false;
    };
    PngSettings settings;
    if (canvas.depth() != 8 || !IsPlainCanvas(canvas) || !PngSettings::FromImage(canvas, settings))
        return unused();

    // The library's own choice of RGB or RGBA: an image read from an RGB PNG stays RGB.
    std::string before;
    std::string after;
    int colorType = 0;
    if (!LibraryChunks(canvas, path, colorType, before, after) ||
        (colorType != settings.colorType && settings.colorTypeAsked))
        return unused();
    settings.colorType = colorType;

    if (started && (!started->writer || !SameSettings(settings, started->settings)))
    {
        unused();
        started = nullptr;
    }
    const int channels = settings.colorType == 6 ? 4 : 3;

    // The library writes a palette for few colours and grey for grey; asked for
    // RGB, it marks transparency in a way of its own. Such images are its to write.
    // Pixels that cannot be read are the library's too: its writer meets them and tells why.
    const CanvasRows rows(canvas.constImage(), settings.alphaFromOpacity);
    ColorCensus census;
    const ColorCensus::RowReader read = [&rows](int y, int count, unsigned char* rgba, std::string& error) {
        return rows.Read(y, count, rgba, error);
    };
    if (!ColorCensus::Take(read, canvas.columns(), canvas.rows(), channels == 3, Cores::Available(), census) ||
        !census.HasEnoughColors() || !census.HasColor() || (channels == 3 && !census.IsOpaque()))
        return unused();

    // Rows leave the canvas band by band, on the writer's threads.
    std::unique_ptr<PngWriter> own;
    PngWriter* writer = started ? started->writer.get() : nullptr;
    if (!writer)
    {
        own = std::make_unique<PngWriter>(static_cast<int>(canvas.columns()), static_cast<int>(canvas.rows()),
                                          channels, settings.compression);
        writer = own.get();
        writer->Start(rows.Source(channels), static_cast<int>(canvas.rows()));
    }
    writer->SetChunks(before, after);
    const bool written = writer->Finish(path);
    const std::string message = written ? std::string() : FileNameBytes::ToBytes(writer->GetLastError());
    if (started)
        started->writer.reset();
    if (!written)
        throw Magick::ErrorFileOpen(message);
    return true;
}

} // namespace PngCanvasWriter

} // namespace Engine
