/*
 * Compresses one band of PNG rows at a time into finished IDAT chunks, so that bands can be made
 * independently and joined in order into one zlib stream. Encode fetches the band's rows and some
 * above them, filters them, primes deflate with the bytes before the band, compresses, and cuts
 * the output into chunks. The first band adds the zlib header; the checksum goes out apart,
 * through ChecksumChunk. The deflate stream and the buffers are kept from call to call, so one
 * encoder serves one thread at a time.
 */
#include "png/PngBandEncoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "png/PngBytes.h"
#include "png/PngRowFilter.h"

namespace Engine
{

namespace
{

// The dictionary that primes a band: deflate's whole window.
constexpr size_t DictionaryBytes = 32768;
// The library writes its image data in chunks of this size; so do we.
constexpr size_t ImageDataChunkBytes = 32768;
// libpng's memory level as the image library sets it.
constexpr int MemoryLevel = 9;
// deflateBound counts neither the stream's header nor the sync flush's empty block.
constexpr size_t DeflateMargin = 64;

} // namespace

PngBandEncoder::PngBandEncoder(const Image& image)
    : image(image),
      filters(PngRowFilter::ForImage(image.compression.adaptiveFilters, static_cast<size_t>(image.width),
                                     static_cast<size_t>(image.height)))
{
}

PngBandEncoder::~PngBandEncoder()
{
    if (streamReady)
        deflateEnd(&stream);
}

std::string PngBandEncoder::Chunk(const char* type, const std::string& data)
{
    std::string chunk;
    PngBytes::PutUint32(chunk, static_cast<uint32_t>(data.size()));
    chunk.append(type, 4);
    chunk += data;
    // PNG's chunk checksum covers the type and the data, but not the length.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    PngBytes::PutUint32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

std::string PngBandEncoder::ChecksumChunk(uLong adler)
{
    std::string trailer;
    PngBytes::PutUint32(trailer, static_cast<uint32_t>(adler));
    // The four bytes that end a zlib stream may stand in a chunk of their own, as readers join the
    // data of consecutive IDAT chunks.
    return Chunk("IDAT", trailer);
}

int PngBandEncoder::WindowBits(size_t imageDataBytes)
{
    // libpng shrinks the window of a small image to the data plus zlib's margin.
    int bits = 15;
    // For 1000 bytes, 1262 still fits 2048 but not 1024, so bits falls from 15 to 11, a window of
    // 2048.
    if (imageDataBytes <= 16384)
    {
        size_t half = size_t(1) << (bits - 1);
        while (imageDataBytes + 262 <= half && bits > 9)
        {
            half >>= 1;
            --bits;
        }
    }
    return bits;
}

bool PngBandEncoder::Encode(const PngRowSource& source, int index, PngBand& band)
{
    const int width = image.width;
    const int height = image.height;
    const int channels = image.channels;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const size_t filteredRow = rowBytes + 1;
    const size_t rowsPerBand = image.rowsPerBand;
    const int first = static_cast<int>(static_cast<size_t>(index) * rowsPerBand);
    const int end = static_cast<int>(std::min<size_t>(static_cast<size_t>(first) + rowsPerBand, height));
    const bool last = end == height;

    // The rows before the band whose filtered bytes prime the compressor, and one
    // more above them that they are filtered against.
    const int context = static_cast<int>(std::min<size_t>(first, (DictionaryBytes + filteredRow - 1) / filteredRow));
    // With rows of 3001 filtered bytes, 11 rows of context give 33011 bytes, enough for the
    // dictionary. The first band has none, and one near the top takes what rows there are.
    const int filterFrom = first - context;
    const int exportFrom = std::max(0, filterFrom - 1);
    const size_t exported = static_cast<size_t>(end - exportFrom);

    raw.resize(exported * rowBytes);
    if (!source(exportFrom, end - exportFrom, raw.data(), band.error))
        return false;

    const size_t filteredRows = static_cast<size_t>(end - filterFrom);
    filtered.resize(filteredRows * filteredRow);
    scratch.resize(4 * rowBytes);
    zeros.assign(rowBytes, 0);
    for (int y = filterFrom; y < end; ++y)
    {
        const unsigned char* row = raw.data() + static_cast<size_t>(y - exportFrom) * rowBytes;
        // Only the image's top row has no row above it and is filtered against zeros; for the
        // others exportFrom has seen to it that the row above is in raw.
        const unsigned char* prior = y > 0 ? row - rowBytes : zeros.data();
        unsigned char* out = filtered.data() + static_cast<size_t>(y - filterFrom) * filteredRow;
        PngRowFilter::Filter(row, prior, rowBytes, channels, filters, out, scratch.data());
    }

    const size_t contextBytes = static_cast<size_t>(context) * filteredRow;
    const unsigned char* data = filtered.data() + contextBytes;
    const size_t dataBytes = filteredRows * filteredRow - contextBytes;
    band.filteredBytes = dataBytes;
    // The checksum covers the band's own filtered bytes, not the context, which belongs to earlier
    // bands.
    band.adler = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(dataBytes));

    // A raw deflate stream per band; the zlib header and checksum are the writer's.
    const PngCompression& compression = image.compression;
    if (!streamReady)
    {
        const int windowBits = WindowBits(static_cast<size_t>(height) * filteredRow);
        if (deflateInit2(&stream, compression.level, Z_DEFLATED, -windowBits, MemoryLevel, compression.strategy) != Z_OK)
        {
            band.error = "the compressor cannot be set up";
            return false;
        }
        streamReady = true;
    }
    else
        deflateReset(&stream);
    // The dictionary is the filtered data just before the band, which a reader has in its window
    // when it gets here, so matches may reach back into it. The context must therefore be filtered
    // exactly as in its own band. deflateReset forgets the dictionary, so it is set for each band.
    if (contextBytes > 0)
    {
        const size_t dictionary = std::min(contextBytes, DictionaryBytes);
        deflateSetDictionary(&stream, data - dictionary, static_cast<uInt>(dictionary));
    }

    // The first band opens the zlib stream.
    const std::string header = index == 0 ? ZlibHeader(static_cast<size_t>(height) * filteredRow) : std::string();
    const size_t bound = header.size() + deflateBound(&stream, static_cast<uLong>(dataBytes)) + DeflateMargin;
    if (deflated.size() < bound)
        deflated.resize(bound);
    std::memcpy(deflated.data(), header.data(), header.size());
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(dataBytes);
    size_t produced = header.size();
    for (;;)
    {
        stream.next_out = deflated.data() + produced;
        stream.avail_out = static_cast<uInt>(deflated.size() - produced);
        // A sync flush ends on a byte boundary without closing the stream, so the next band can
        // follow directly; only the last band writes the final block.
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = deflated.size() - stream.avail_out;
        // A full output buffer can mean that the flush has more to write, so without Z_STREAM_END
        // there must be room left over.
        if (status == Z_STREAM_END || (!last && stream.avail_in == 0 && stream.avail_out > 0))
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
        {
            band.error = "the compressor failed";
            return false;
        }
        deflated.resize(deflated.size() * 2);
    }

    // Cut into image data chunks here, so that the chunks' checksums are taken on
    // all threads. (A reused buffer is not cleared: no new pages to touch.)
    const size_t pieces = (produced + ImageDataChunkBytes - 1) / ImageDataChunkBytes;
    // Each piece carries 12 bytes of length, type and checksum: 70000 bytes make 3 pieces and
    // 70036 bytes in all.
    if (band.chunks.size() < produced + 12 * pieces)
        band.chunks.resize(produced + 12 * pieces);
    unsigned char* out = band.chunks.data();
    static const Bytef type[4] = {'I', 'D', 'A', 'T'};
    const uLong typeCrc = crc32(0, type, 4);
    for (size_t at = 0; at < produced; at += ImageDataChunkBytes)
    {
        const size_t take = std::min(ImageDataChunkBytes, produced - at);
        const unsigned char* piece = deflated.data() + at;
        const uLong crc = crc32(typeCrc, piece, static_cast<uInt>(take));
        const uint32_t fields[2] = {static_cast<uint32_t>(take), static_cast<uint32_t>(crc)};
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<unsigned char>(fields[0] >> (24 - 8 * i));
        std::memcpy(out + 4, type, 4);
        std::memcpy(out + 8, piece, take);
        for (int i = 0; i < 4; ++i)
            out[8 + take + i] = static_cast<unsigned char>(fields[1] >> (24 - 8 * i));
        out += take + 12;
    }
    // A reused buffer may be longer than this band's output, so bytes, not the size of chunks,
    // tells how much is valid.
    band.bytes = static_cast<size_t>(out - band.chunks.data());
    return true;
}

std::string PngBandEncoder::ZlibHeader(size_t imageDataBytes) const
{
    const int windowBits = WindowBits(imageDataBytes);
    unsigned cmf = static_cast<unsigned>((windowBits - 8) << 4 | 8);
    // libpng then marks the smallest window that covers the data of a small image.
    if (imageDataBytes <= 16384)
    {
        // For 1000 bytes the window above is 2048 (info 3); 1024 also covers them, so info becomes
        // 2 and cmf 0x28.
        unsigned info = cmf >> 4;
        size_t half = size_t(1) << (info + 7);
        if (imageDataBytes <= half)
        {
            do
            {
                half >>= 1;
                --info;
            } while (info > 0 && imageDataBytes <= half);
            cmf = (cmf & 0x0f) | (info << 4);
        }
    }
    // zlib's note of how hard it tried.
    const PngCompression& compression = image.compression;
    const unsigned levelFlags = compression.strategy >= Z_HUFFMAN_ONLY || compression.level < 2 ? 0
                                : compression.level < 6                                          ? 1
                                : compression.level == 6                                         ? 2
                                                                                                 : 3;
    unsigned flg = levelFlags << 6;
    // The low five bits make cmf * 256 + flg a multiple of 31, as the zlib format demands: at
    // level 6 and the default strategy with cmf 0x28, 10368 leaves 14, so 17 is added and flg is
    // 0x91.
    flg += 31 - (cmf * 256 + flg) % 31;
    return std::string{static_cast<char>(cmf), static_cast<char>(flg)};
}

} // namespace Engine
