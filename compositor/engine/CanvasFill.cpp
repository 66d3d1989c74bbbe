#include "engine/CanvasFill.h"

#include <algorithm>
#include <atomic>

#include "process/WorkerThreads.h"

namespace Engine
{

namespace CanvasFill
{

namespace
{

// The library's fill on this thread, with `color` as the background colour for it.
void FillAsTheLibraryDoes(Magick::Image& canvas, const Magick::Color& color)
{
    const Magick::Color background = canvas.backgroundColor();
    canvas.backgroundColor(color);
    canvas.erase();
    canvas.backgroundColor(background);
}

// The pixel that the library's fill writes, and whether it gives the image an alpha
// channel, taken from a one-pixel image with the canvas's settings. False where the fill
// would do more than that (turn a grey image into RGB, set colour indexes).
bool ProbePixel(const MagickCore::Image* image, const Magick::Color& color, MagickCore::PixelPacket& pixel,
                MagickCore::MagickBooleanType& matte)
{
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::Image* probe = MagickCore::CloneImage(image, 1, 1, MagickCore::MagickTrue, exception);
    bool found = false;
    if (probe)
    {
        probe->background_color = static_cast<MagickCore::PixelPacket>(color);
        if (MagickCore::SetImageBackgroundColor(probe) == MagickCore::MagickTrue &&
            probe->storage_class == MagickCore::DirectClass && probe->colorspace == image->colorspace &&
            probe->colorspace != MagickCore::CMYKColorspace)
        {
            const MagickCore::PixelPacket* p = MagickCore::GetVirtualPixels(probe, 0, 0, 1, 1, exception);
            if (p)
            {
                pixel = *p;
                matte = probe->matte;
                found = true;
            }
        }
        MagickCore::DestroyImage(probe);
    }
    MagickCore::DestroyExceptionInfo(exception);
    return found;
}

} // namespace

void Fill(Magick::Image& canvas, const Magick::Color& color, unsigned threads)
{
    canvas.modifyImage();
    MagickCore::Image* image = canvas.image();
    const MagickCore::CacheType type = MagickCore::GetImagePixelCacheType(image);
    MagickCore::PixelPacket pixel{};
    MagickCore::MagickBooleanType matte = image->matte;
    // A canvas on disk is filled at the disk's pace, and an image with colour indexes
    // needs them set too: the library does both.
    if ((type != MagickCore::MemoryCache && type != MagickCore::MapCache) ||
        image->storage_class != MagickCore::DirectClass || image->colorspace == MagickCore::CMYKColorspace ||
        image->columns == 0 || image->rows == 0 || !ProbePixel(image, color, pixel, matte))
    {
        FillAsTheLibraryDoes(canvas, color);
        return;
    }
    // The alpha channel that the fill gives an opaque image; its pixels are all written below.
    image->matte = matte;

    // Bands of a few MiB: a canvas in memory is written in place, band by band, and the
    // threads take the next band as they finish one.
    const size_t columns = image->columns;
    const size_t rows = image->rows;
    const size_t rowsPerBand = std::max<size_t>(1, (size_t(4) << 20) / (columns * sizeof(MagickCore::PixelPacket)));
    const size_t bands = (rows + rowsPerBand - 1) / rowsPerBand;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};

    auto work = [&]() {
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::CacheView* view = MagickCore::AcquireAuthenticCacheView(image, exception);
        if (!view)
            failed = true;
        for (size_t band = next++; view && !failed && band < bands; band = next++)
        {
            const size_t y = band * rowsPerBand;
            const size_t count = std::min(rowsPerBand, rows - y);
            MagickCore::PixelPacket* q = MagickCore::QueueCacheViewAuthenticPixels(
                view, 0, static_cast<ssize_t>(y), columns, count, exception);
            if (!q)
            {
                failed = true;
                break;
            }
            std::fill(q, q + columns * count, pixel);
            if (MagickCore::SyncCacheViewAuthenticPixels(view, exception) == MagickCore::MagickFalse)
                failed = true;
        }
        if (view)
            MagickCore::DestroyCacheView(view);
        MagickCore::DestroyExceptionInfo(exception);
    };

    WorkerThreads::Run(static_cast<unsigned>(std::min<size_t>(std::max(1u, threads), bands)), work);

    // What went wrong is the library's to say.
    if (failed)
        FillAsTheLibraryDoes(canvas, color);
}

} // namespace CanvasFill

} // namespace Engine
