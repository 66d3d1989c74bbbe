#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "misc/Object.h"

namespace Engine
{

// How the image data of a PNG is compressed: zlib's level and strategy, and whether
// every row gets the filter that suits it best (as libpng chooses it) or none.
struct PngCompression
{
    int level = 7;
    int strategy = 1; // Z_FILTERED
    bool adaptiveFilters = true;
};

// Writes an 8-bit RGB or RGBA PNG on all cores.
//
// The rows are taken in bands of about a megabyte. Each band is filtered and
// deflated on a thread of its own: its compressor is primed with the last 32 KiB
// of filtered data before the band, and every band but the last ends with a sync
// flush, so that the bands join into one zlib stream whose checksum is combined
// from theirs. A band's first row is filtered against the row above it, so the
// filtered data is exactly what a writer working row by row would produce.
//
// The work can start before the file is written and before the image is complete:
// Start takes the rows as they become ready (RowsReady), and the bands done before
// Finish wait in a nameless file beside the output (or, a little, in memory).
// Memory: a few bands per thread; the image itself is never held whole.
class PngWriter : public Object
{
public:
    // Fills `count` rows from row `y` on into `rows`, each width * channels bytes,
    // one after the other. Called from several threads at once. Returns false with
    // a text in `error` when the rows cannot be had.
    using RowSource = std::function<bool(int y, int count, unsigned char* rows, std::string& error)>;

    // channels: 3 (RGB) or 4 (RGBA).
    PngWriter(int width, int height, int channels, const PngCompression& compression);
    // Stops the threads; what they did is dropped.
    ~PngWriter() override;

    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // Complete chunks (length, type, data, CRC each) written as they are before
    // and after the image data, between the header chunk and the end chunk.
    void SetChunks(const std::string& beforeImageData, const std::string& afterImageData);

    // The number of threads (default: the cores available) and the size of a band
    // in filtered bytes (default about 1 MiB); for tests. Before Start.
    void SetThreadCount(unsigned count);
    void SetBandBytes(size_t bytes);

    // Starts compressing the bands whose rows lie below `readyRows`, and later ones
    // as RowsReady allows. Bands done before Finish are kept in a nameless file in
    // `spillFolder`; without one, only a few are done ahead.
    void Start(const RowSource& source, int readyRows, const std::string& spillFolder = std::string());
    // Rows from 0 up to `rows` are final and may be read.
    void RowsReady(int rows);
    // Writes the file, every row being ready now; false with the last-error text.
    bool Finish(const std::string& path);

    // Start with every row ready, then Finish.
    bool Write(const std::string& path, const RowSource& source);

    // The filtered bytes of one row (filter type first) as libpng's writer makes
    // them: `prior` is the row above, null for the first row.
    static void FilterRow(const unsigned char* row, const unsigned char* prior, size_t rowBytes,
                          int bytesPerPixel, bool adaptive, unsigned char* out, unsigned char* scratch);

    // The window size libpng gives zlib for an image of this much filtered data.
    static int WindowBits(size_t imageDataBytes);

    // One chunk: length, type, data and CRC.
    static std::string Chunk(const char* type, const std::string& data);

private:
    struct Band;
    struct Worker;
    struct Shared;

    void Work(bool early);
    void StopThreads();
    bool ProcessBand(Worker& worker, int index, Band& band) const;
    bool MayTakeBand() const;
    // The two bytes that open the zlib stream.
    std::string ZlibHeader(size_t imageDataBytes) const;

    int width;
    int height;
    int channels;
    PngCompression compression;
    std::string before;
    std::string after;
    unsigned threads;
    size_t bandBytes;
    std::unique_ptr<Shared> shared;
};

} // namespace Engine
