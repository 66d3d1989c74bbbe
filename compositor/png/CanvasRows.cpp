/*
 * Turns canvas pixels into 8-bit RGBA or RGB rows for the PNG writer. The constructor decides once
 * between two paths: a direct pointer into the pixel cache, or none, in which case Read goes
 * through a cache view made and destroyed within the call. Both paths end in Convert, and Source
 * wraps Read, dropping the alpha when three channels are wanted.
 */
#include "png/CanvasRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Engine
{

CanvasRows::CanvasRows(const MagickCore::Image* image, bool alphaFromOpacity)
    : image(image), alphaFromOpacity(alphaFromOpacity)
{
    const MagickCore::CacheType type = MagickCore::GetImagePixelCacheType(image);
    // Returning here leaves pixels null, and Read then goes through a cache view.
    if (image->storage_class != MagickCore::DirectClass ||
        (type != MagickCore::MemoryCache && type != MagickCore::MapCache))
        return;
    MagickCore::MagickSizeType length = 0;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    void* cache = MagickCore::GetPixelCachePixels(const_cast<MagickCore::Image*>(image), &length, exception);
    MagickCore::DestroyExceptionInfo(exception);
    // The length must cover the whole canvas, since Read indexes into it without a further check.
    if (cache && length >= image->columns * image->rows * sizeof(MagickCore::PixelPacket))
        pixels = static_cast<const MagickCore::PixelPacket*>(cache);
}

bool CanvasRows::Read(int y, int count, unsigned char* rgba, std::string& error) const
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
        // With 1024 columns at 16 bytes a pixel, piece is 256 rows, so a request for 600 rows is
        // read as 256, 256 and 88.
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
        // The text is copied now, because the exception that owns it is destroyed below.
        error = exception->reason ? exception->reason : "the pixels cannot be read";
        if (exception->description)
            error += std::string(" (") + exception->description + ")";
    }
    if (view)
        MagickCore::DestroyCacheView(view);
    MagickCore::DestroyExceptionInfo(exception);
    return read;
}

PngWriter::RowSource CanvasRows::Source(int channels) const
{
    // The function keeps the this pointer, not a copy, so the CanvasRows must outlive it.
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

void CanvasRows::Convert(const MagickCore::PixelPacket* p, size_t count, unsigned char* rgba) const
{
    for (size_t i = 0; i < count; ++i, ++p, rgba += 4)
    {
        rgba[0] = MagickCore::ScaleQuantumToChar(p->red);
        rgba[1] = MagickCore::ScaleQuantumToChar(p->green);
        rgba[2] = MagickCore::ScaleQuantumToChar(p->blue);
        // Opacity runs against alpha: 0 is opaque. The flag picks whether it is rounded to 8 bits
        // before or after the inversion; either way an opacity of 0 gives 255.
        rgba[3] = alphaFromOpacity
                      ? static_cast<unsigned char>(255 - MagickCore::ScaleQuantumToChar(p->opacity))
                      : MagickCore::ScaleQuantumToChar(static_cast<MagickCore::Quantum>(QuantumRange - p->opacity));
    }
}

} // namespace Engine
