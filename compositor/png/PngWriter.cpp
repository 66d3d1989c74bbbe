/*
 * Turns rows of pixels into a PNG file: a scheduler's threads compress the image data in bands,
 * and the calling thread writes them in order. Start hands the size, compression, thread and band
 * settings to a fresh scheduler, RowsReady passes on how far the rows have come, and Finish writes
 * the header, the bands and the closing chunks. Each Start allows one Finish. Settings changed
 * after Start, the extra chunks excepted, count only for the next Start.
 */
#include "png/PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "process/Cores.h"
#include "misc/FileNameBytes.h"
#include "png/BufferedFile.h"
#include "png/PngBandScheduler.h"
#include "png/PngBytes.h"

namespace Engine
{

namespace
{

// Bands of about a megabyte of filtered data: each costs a flush marker and a fresh
// start of the compressor (0.005 % of the file in bench/RESULTS.md), and the rows of
// one band, a few per thread, take little memory.
constexpr size_t DefaultBandBytes = size_t(1) << 20;

std::string SystemError(int error)
{
    // The text behind strerror may be overwritten by a later call, so it is copied into a string
    // at once.
    return std::strerror(error);
}

} // namespace

PngWriter::PngWriter(int width, int height, int channels, const PngCompression& compression)
    : width(width), height(height), channels(channels), compression(compression), threads(Cores::Available()),
      bandBytes(DefaultBandBytes)
{
}

// Defined here, where PngBandScheduler is a complete type, as the unique_ptr needs to delete it.
PngWriter::~PngWriter() = default;

// Only Finish reads these, so they may still be set after Start.
void PngWriter::SetChunks(const std::string& beforeImageData, const std::string& afterImageData)
{
    before = beforeImageData;
    after = afterImageData;
}

void PngWriter::SetThreadCount(unsigned count)
{
    threads = std::max(1u, count);
}

void PngWriter::SetBandBytes(size_t bytes)
{
    bandBytes = std::max<size_t>(1, bytes);
}

void PngWriter::ObserveWaits(std::function<void(bool held)> observer)
{
    waitObserver = std::move(observer);
}

void PngWriter::Start(const RowSource& source, int readyRows, const std::string& spillFolder)
{
    scheduler.reset();
    finished = false;
    PngBandEncoder::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.compression = compression;
    const size_t rowBytes = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(channels);
    // Each row carries one filter byte more: 1000 RGBA pixels take 4001 bytes, so a band of
    // 1048576 bytes holds 262 rows. A row longer than a band gives 0, which is raised to 1.
    image.rowsPerBand = std::max<size_t>(1, bandBytes / (rowBytes + 1));
    scheduler = std::make_unique<PngBandScheduler>(image, source, threads);
    scheduler->ObserveWaits(waitObserver);
    scheduler->StartEarly(readyRows, spillFolder);
}

void PngWriter::RowsReady(int rows)
{
    if (scheduler)
        scheduler->RowsReady(rows);
}

bool PngWriter::Write(const std::string& path, const RowSource& source)
{
    Start(source, height);
    return Finish(path);
}

bool PngWriter::Finish(const std::string& path)
{
    const wxString name = FileNameBytes::FromBytes(path);
    // Start returns nothing, so an unusable size is reported only here.
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return SetError("Unable to write %s (the image has no pixels)", name);
    // zlib takes at most 4 GiB at once; a band holds one row at least.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(channels) >= (uint64_t(1) << 31))
        return SetError("Unable to write %s (the rows are too long)", name);
    if (!scheduler)
        return SetError("Unable to write %s (nothing was started)", name);
    if (finished)
        return SetError("Unable to write %s (it was written before)", name);
    // Set before the file is opened: a Finish that fails after this point also uses up the
    // scheduler, and another try needs a new Start.
    finished = true;
    PngBandScheduler& bands = *scheduler;
    bands.StartFinal();

    BufferedFile file;
    if (!file.Open(path))
    {
        bands.Stop();
        return SetError("Unable to write %s", name + " (" + SystemError(file.Error()) + ")");
    }

    // Signature, header chunk and the chunks that go before the image data.
    std::string ihdr;
    PngBytes::PutUint32(ihdr, static_cast<uint32_t>(width));
    PngBytes::PutUint32(ihdr, static_cast<uint32_t>(height));
    // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then zeros for the compression, filter and
    // interlace methods: 13 bytes with the two sizes.
    ihdr += static_cast<char>(8);
    ihdr += static_cast<char>(channels == 4 ? 6 : 2);
    ihdr += std::string(3, '\0');
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + PngBandEncoder::Chunk("IHDR", ihdr) + before;
    file.Put(head.data(), head.size());

    // The bands in order, as they are done; the first failing one ends the file.
    std::string error;
    uLong adler = adler32(0, nullptr, 0);
    const int bandCount = bands.BandCount();
    int written = 0;
    for (int index = 0; index < bandCount && file.Error() == 0; ++index)
    {
        PngBandScheduler::Finished done;
        if (!bands.Take(index, done, error))
            break;
        if (!done.band.error.empty())
        {
            error = done.band.error;
            break;
        }
        // The checksum covers the uncompressed stream, so a band is joined by the length of its
        // filtered data, not of its chunks. The result depends on the order of the bands.
        adler = index == 0 ? done.band.adler
                           : adler32_combine(adler, done.band.adler, static_cast<z_off_t>(done.band.filteredBytes));
        if (done.spilled)
            file.CopyFrom(bands.SpillDescriptor(), done.spillOffset, done.band.bytes);
        else
            file.Put(done.band.chunks.data(), done.band.bytes);
        ++written;
        bands.Written(done);
    }
    bands.Stop();

    // A write error leaves `error` empty; the count then keeps the closing chunks off a file that
    // lacks bands, as with 4 written of 10.
    if (error.empty() && written == bandCount)
    {
        const std::string tail = PngBandEncoder::ChecksumChunk(adler) + after + PngBandEncoder::Chunk("IEND", std::string());
        file.Put(tail.data(), tail.size());
    }
    const int writeError = file.Close();
    if (!error.empty())
        return SetError("Unable to write %s", name + " (" + wxString::FromUTF8(error.c_str()) + ")");
    if (writeError != 0)
        return SetError("Unable to write %s", name + " (" + SystemError(writeError) + ")");
    return true;
}

} // namespace Engine
