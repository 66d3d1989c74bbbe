#include "engine/CanvasWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

#include "engine/ColorCensus.h"
#include "engine/PngSettings.h"
#include "engine/PngWriter.h"
#include "misc/Cores.h"
#include "misc/FileNameBytes.h"
#include "misc/ImageFormats.h"

namespace Engine
{

// Rows of the canvas as 8-bit RGBA, rounded exactly as the library's writer rounds
// them. A canvas in memory (or mapped into it) is read in place, which is safe for
// rows that are no longer drawn on while other rows are; one on disk is read through
// the library, on each thread through a cache view of its own: the image's own view
// gives every thread that is not the library's the same buffer.
class CanvasRows
{
public:
    CanvasRows(const MagickCore::Image* image, bool alphaFromOpacity)
        : image(image), alphaFromOpacity(alphaFromOpacity)
    {
        const MagickCore::CacheType type = MagickCore::GetImagePixelCacheType(image);
        if (image->storage_class != MagickCore::DirectClass ||
            (type != MagickCore::MemoryCache && type != MagickCore::MapCache))
            return;
        MagickCore::MagickSizeType length = 0;
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        void* cache = MagickCore::GetPixelCachePixels(const_cast<MagickCore::Image*>(image), &length, exception);
        MagickCore::DestroyExceptionInfo(exception);
        if (cache && length >= image->columns * image->rows * sizeof(MagickCore::PixelPacket))
            pixels = static_cast<const MagickCore::PixelPacket*>(cache);
    }

    bool InMemory() const { return pixels != nullptr; }

    bool Read(int y, int count, unsigned char* rgba, std::string& error) const
    {
        const size_t columns = image->columns;
        if (pixels)
        {
            Convert(pixels + columns * static_cast<size_t>(y), columns * static_cast<size_t>(count), rgba);
            return true;
        }

        // The library's buffer for the rows read at once takes 16 bytes a pixel: a few
        // MiB of it are enough to read a disk at its pace.
        const int piece = static_cast<int>(std::max<size_t>(1, (size_t(4) << 20) / (columns * sizeof(MagickCore::PixelPacket))));
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::CacheView* view = MagickCore::AcquireVirtualCacheView(image, exception);
        bool read = view != nullptr;
        for (int done = 0; read && done < count;)
        {
            const int take = std::min(piece, count - done);
            const MagickCore::PixelPacket* p = MagickCore::GetCacheViewVirtualPixels(
                view, 0, y + done, columns, static_cast<size_t>(take), exception);
            read = p != nullptr;
            if (read)
                Convert(p, columns * static_cast<size_t>(take), rgba + 4 * columns * static_cast<size_t>(done));
            done += take;
        }
        if (!read)
        {
            error = exception->reason ? exception->reason : "the pixels cannot be read";
            if (exception->description)
                error += std::string(" (") + exception->description + ")";
        }
        if (view)
            MagickCore::DestroyCacheView(view);
        MagickCore::DestroyExceptionInfo(exception);
        return read;
    }

    // The rows as the writer takes them: RGBA, or RGB without the alpha.
    PngWriter::RowSource Source(int channels) const
    {
        return [this, channels](int y, int count, unsigned char* rows, std::string& error) {
            if (channels == 4)
                return Read(y, count, rows, error);
            const size_t total = image->columns * static_cast<size_t>(count);
            std::vector<unsigned char> rgba(total * 4);
            if (!Read(y, count, rgba.data(), error))
                return false;
            for (size_t i = 0; i < total; ++i)
                std::memcpy(rows + 3 * i, rgba.data() + 4 * i, 3);
            return true;
        };
    }

private:
    void Convert(const MagickCore::PixelPacket* p, size_t count, unsigned char* rgba) const
    {
        for (size_t i = 0; i < count; ++i, ++p, rgba += 4)
        {
            rgba[0] = MagickCore::ScaleQuantumToChar(p->red);
            rgba[1] = MagickCore::ScaleQuantumToChar(p->green);
            rgba[2] = MagickCore::ScaleQuantumToChar(p->blue);
            rgba[3] = alphaFromOpacity
                          ? static_cast<unsigned char>(255 - MagickCore::ScaleQuantumToChar(p->opacity))
                          : MagickCore::ScaleQuantumToChar(static_cast<MagickCore::Quantum>(QuantumRange - p->opacity));
        }
    }

    const MagickCore::Image* image;
    bool alphaFromOpacity;
    const MagickCore::PixelPacket* pixels = nullptr;
};

namespace CanvasWriter
{

namespace
{

uint32_t ReadUint32(const std::string& bytes, size_t at)
{
    return uint32_t(static_cast<unsigned char>(bytes[at])) << 24 | uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8 | uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

// The chunks of a PNG file around its image data, as they are; false when the file
// is not a plain PNG of this size, colour type and 8 bits, or carries chunks that
// depend on the pixels.
bool SplitChunks(const std::string& file, size_t width, size_t height, int colorType, std::string& before,
                 std::string& after)
{
    if (file.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return false;
    bool seenData = false;
    bool ended = false;
    for (size_t at = 8; at + 12 <= file.size() && !ended;)
    {
        const size_t length = ReadUint32(file, at);
        if (length > file.size() - at - 12)
            return false;
        const std::string type = file.substr(at + 4, 4);
        const std::string chunk = file.substr(at, length + 12);
        at += length + 12;
        if (type == "IHDR")
        {
            const std::string data = chunk.substr(8, length);
            if (length != 13 || ReadUint32(data, 0) != width || ReadUint32(data, 4) != height || data[8] != 8 ||
                data[9] != colorType || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return false;
        }
        else if (type == "IDAT")
        {
            if (seenData && !after.empty())
                return false;
            seenData = true;
        }
        else if (type == "IEND")
            ended = true;
        else if (type == "PLTE" || type == "tRNS" || type == "sBIT" || type == "hIST" || type == "sPLT")
            return false;
        else
            (seenData ? after : before) += chunk;
    }
    return seenData && ended;
}

// The chunks that the library writes around the image data for this canvas: it
// writes a small piece of it, with every setting and property but with pixels of
// many colours, to the same file name, and the chunks are taken from that file.
bool LibraryChunks(const Magick::Image& canvas, const std::string& path, int colorType, std::string& before,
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

StartedPng::StartedPng() = default;
StartedPng::~StartedPng() = default;

void StartedPng::RowsReady(int rows)
{
    if (writer)
        writer->RowsReady(rows);
}

std::unique_ptr<StartedPng> StartPng(const Magick::Image& canvas, const std::string& outputPath)
{
    if (ImageFormats::FormatOfName(outputPath) != "PNG" || !IsPlainCanvas(canvas))
        return nullptr;
    auto started = std::make_unique<StartedPng>();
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

bool WritePng(Magick::Image& canvas, const std::string& path, StartedPng* started)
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

    std::string before;
    std::string after;
    if (!LibraryChunks(canvas, path, settings.colorType, before, after))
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

void Write(Magick::Image& canvas, const std::string& path, const std::string& format, StartedPng* started)
{
    if (format == "PNG" && WritePng(canvas, path, started))
        return;
    // What was started is of no use to the library's writer; its threads stop first.
    if (started)
        started->writer.reset();
    // The format is named, so that nothing in the path can choose another one.
    canvas.write(format + ":" + path);
}

} // namespace CanvasWriter

} // namespace Engine
