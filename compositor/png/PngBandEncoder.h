#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <zlib.h>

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

// Fills `count` rows from row `y` on into `rows`, each width * channels bytes, one
// after the other. Called from several threads at once. Returns false with a text in
// `error` when the rows cannot be had.
using PngRowSource = std::function<bool(int y, int count, unsigned char* rows, std::string& error)>;

// One band's share of the image data: complete image data chunks, and what joins it
// to the others.
struct PngBand
{
    std::string error;
    std::vector<unsigned char> chunks; // the first `bytes` of it
    size_t bytes = 0;
    uLong adler = 1;
    size_t filteredBytes = 0;
};

// Compresses bands of rows so that bands done on several threads join into one zlib
// stream: each band's compressor is primed with the last 32 KiB of filtered data
// before it, and every band but the last ends with a sync flush; the stream's
// checksum is combined from the bands' own. A band's first row is filtered against
// the row above it, so the filtered data is exactly what a writer working row by row
// makes. One encoder per thread: it keeps its buffers and compressor from band to band.
class PngBandEncoder
{
public:
    struct Image
    {
        int width = 0;
        int height = 0;
        int channels = 4;
        PngCompression compression;
        size_t rowsPerBand = 1;
    };

    explicit PngBandEncoder(const Image& image);
    ~PngBandEncoder();
    PngBandEncoder(const PngBandEncoder&) = delete;
    PngBandEncoder& operator=(const PngBandEncoder&) = delete;

    // Reads the rows of band `index` (and those before it that prime it) and makes
    // its chunks; false with band.error set when that fails. May throw std::bad_alloc.
    bool Encode(const PngRowSource& source, int index, PngBand& band);

    // The stream's checksum in a chunk of its own, to follow the last band.
    static std::string ChecksumChunk(uLong adler);

    // The window size libpng gives zlib for an image of this much filtered data.
    static int WindowBits(size_t imageDataBytes);

    // One chunk: length, type, data and CRC.
    static std::string Chunk(const char* type, const std::string& data);

private:
    // The two bytes that open the zlib stream.
    std::string ZlibHeader(size_t imageDataBytes) const;

    Image image;
    unsigned filters;
    std::vector<unsigned char> raw;
    std::vector<unsigned char> filtered;
    std::vector<unsigned char> scratch;
    std::vector<unsigned char> zeros;
    std::vector<unsigned char> deflated;
    z_stream stream{};
    bool streamReady = false;
};

} // namespace Engine
