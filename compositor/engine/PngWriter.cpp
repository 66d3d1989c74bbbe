#include "engine/PngWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>
#include <zlib.h>

#include "misc/Cores.h"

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

void PutUint32(std::string& out, uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// The cost of a filtered row as libpng weighs it: bytes taken as signed values.
inline size_t RowCost(const unsigned char* bytes, size_t count)
{
    // |v| of the byte taken as signed, summed in 32-bit pieces so that it vectorises.
    size_t sum = 0;
    for (size_t start = 0; start < count; start += 1 << 16)
    {
        const size_t end = std::min(count, start + (size_t(1) << 16));
        uint32_t part = 0;
        for (size_t i = start; i < end; ++i)
        {
            const int v = static_cast<signed char>(bytes[i]);
            part += static_cast<uint32_t>(v < 0 ? -v : v);
        }
        sum += part;
    }
    return sum;
}

// The four filters, each in a loop of its own over pointers that do not overlap,
// so that the compiler can work on many bytes at once. Left of the first pixel
// everything counts as 0.
void FilterSub(const unsigned char* __restrict row, size_t count, size_t bpp, unsigned char* __restrict out)
{
    const size_t head = std::min(bpp, count);
    for (size_t i = 0; i < head; ++i)
        out[i] = row[i];
    for (size_t i = head; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - row[i - bpp]);
}

void FilterUp(const unsigned char* __restrict row, const unsigned char* __restrict prior, size_t count,
              unsigned char* __restrict out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - prior[i]);
}

void FilterAverage(const unsigned char* __restrict row, const unsigned char* __restrict prior, size_t count,
                   size_t bpp, unsigned char* __restrict out)
{
    const size_t head = std::min(bpp, count);
    for (size_t i = 0; i < head; ++i)
        out[i] = static_cast<unsigned char>(row[i] - (prior[i] >> 1));
    for (size_t i = head; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
}

void FilterPaeth(const unsigned char* __restrict row, const unsigned char* __restrict prior, size_t count,
                 size_t bpp, unsigned char* __restrict out)
{
    const size_t head = std::min(bpp, count);
    for (size_t i = 0; i < head; ++i)
        out[i] = static_cast<unsigned char>(row[i] - prior[i]);
    for (size_t i = head; i < count; ++i)
    {
        const short a = row[i - bpp];
        const short b = prior[i];
        const short c = prior[i - bpp];
        const short pa = static_cast<short>(std::abs(b - c));
        const short pb = static_cast<short>(std::abs(a - c));
        const short pc = static_cast<short>(std::abs(a + b - 2 * c));
        const short notA = pb <= pc ? b : c;
        const short predictor = (pa <= pb && pa <= pc) ? a : notA;
        out[i] = static_cast<unsigned char>(row[i] - predictor);
    }
}

std::string SystemError(int error)
{
    return std::strerror(error);
}

} // namespace

// One band's result, kept until it is written in turn.
struct PngWriter::Band
{
    bool done = false;
    std::string error;
    // Its compressed bytes are the first `deflatedBytes` of `deflated`.
    std::vector<unsigned char> deflated;
    size_t deflatedBytes = 0;
    uLong adler = 1;
    size_t filteredBytes = 0;
};

// What one thread keeps from band to band.
struct PngWriter::Worker
{
    std::vector<unsigned char> raw;
    std::vector<unsigned char> filtered;
    std::vector<unsigned char> scratch;
    std::vector<unsigned char> zeros;
    z_stream stream{};
    bool streamReady = false;

    ~Worker()
    {
        if (streamReady)
            deflateEnd(&stream);
    }
};

PngWriter::PngWriter(int width, int height, int channels, const PngCompression& compression)
    : width(width), height(height), channels(channels), compression(compression),
      threads(Cores::Available()), bandBytes(size_t(1) << 20)
{
}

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

std::string PngWriter::Chunk(const char* type, const std::string& data)
{
    std::string chunk;
    PutUint32(chunk, static_cast<uint32_t>(data.size()));
    chunk.append(type, 4);
    chunk += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    PutUint32(chunk, static_cast<uint32_t>(crc));
    return chunk;
}

int PngWriter::WindowBits(size_t imageDataBytes)
{
    // libpng shrinks the window of a small image to the data plus zlib's margin.
    int bits = 15;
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

void PngWriter::FilterRow(const unsigned char* row, const unsigned char* prior, size_t rowBytes,
                          int bytesPerPixel, bool adaptive, unsigned char* out, unsigned char* scratch)
{
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    if (!adaptive)
    {
        out[0] = 0;
        std::memcpy(out + 1, row, rowBytes);
        return;
    }

    // Every filter is tried and the cheapest wins; on a tie the earlier one, as in
    // libpng: none, sub, up, average, Paeth.
    unsigned char* sub = scratch;
    unsigned char* up = scratch + rowBytes;
    unsigned char* average = scratch + 2 * rowBytes;
    unsigned char* paeth = scratch + 3 * rowBytes;
    FilterSub(row, rowBytes, bpp, sub);
    FilterUp(row, prior, rowBytes, up);
    FilterAverage(row, prior, rowBytes, bpp, average);
    FilterPaeth(row, prior, rowBytes, bpp, paeth);

    const unsigned char* candidates[5] = {row, sub, up, average, paeth};
    int best = 0;
    size_t bestCost = RowCost(row, rowBytes);
    for (int filter = 1; filter < 5; ++filter)
    {
        const size_t cost = RowCost(candidates[filter], rowBytes);
        if (cost < bestCost)
        {
            bestCost = cost;
            best = filter;
        }
    }
    out[0] = static_cast<unsigned char>(best);
    std::memcpy(out + 1, candidates[best], rowBytes);
}

bool PngWriter::ProcessBand(Worker& worker, int index, const RowSource& source, Band& band) const
{
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const size_t filteredRow = rowBytes + 1;
    const size_t rowsPerBand = std::max<size_t>(1, bandBytes / filteredRow);
    const int first = static_cast<int>(static_cast<size_t>(index) * rowsPerBand);
    const int end = static_cast<int>(std::min<size_t>(static_cast<size_t>(first) + rowsPerBand, height));
    const bool last = end == height;

    // The rows before the band whose filtered bytes prime the compressor, and one
    // more above them that they are filtered against.
    const int context = static_cast<int>(std::min<size_t>(first, (DictionaryBytes + filteredRow - 1) / filteredRow));
    const int filterFrom = first - context;
    const int exportFrom = std::max(0, filterFrom - 1);
    const size_t exported = static_cast<size_t>(end - exportFrom);

    worker.raw.resize(exported * rowBytes);
    if (!source(exportFrom, end - exportFrom, worker.raw.data(), band.error))
        return false;

    const size_t filteredRows = static_cast<size_t>(end - filterFrom);
    worker.filtered.resize(filteredRows * filteredRow);
    worker.scratch.resize(4 * rowBytes);
    worker.zeros.assign(rowBytes, 0);
    for (int y = filterFrom; y < end; ++y)
    {
        const unsigned char* row = worker.raw.data() + static_cast<size_t>(y - exportFrom) * rowBytes;
        const unsigned char* prior = y > 0 ? row - rowBytes : worker.zeros.data();
        unsigned char* out = worker.filtered.data() + static_cast<size_t>(y - filterFrom) * filteredRow;
        FilterRow(row, prior, rowBytes, channels, compression.adaptiveFilters, out, worker.scratch.data());
    }

    const size_t contextBytes = static_cast<size_t>(context) * filteredRow;
    const unsigned char* data = worker.filtered.data() + contextBytes;
    const size_t dataBytes = filteredRows * filteredRow - contextBytes;
    band.filteredBytes = dataBytes;
    band.adler = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(dataBytes));

    // A raw deflate stream per band; the zlib header and checksum are the writer's.
    z_stream& stream = worker.stream;
    if (!worker.streamReady)
    {
        const int windowBits = WindowBits(static_cast<size_t>(height) * filteredRow);
        if (deflateInit2(&stream, compression.level, Z_DEFLATED, -windowBits, MemoryLevel, compression.strategy) != Z_OK)
        {
            band.error = "the compressor cannot be set up";
            return false;
        }
        worker.streamReady = true;
    }
    else
        deflateReset(&stream);
    if (contextBytes > 0)
    {
        const size_t dictionary = std::min(contextBytes, DictionaryBytes);
        deflateSetDictionary(&stream, data - dictionary, static_cast<uInt>(dictionary));
    }

    // A buffer from an earlier band is reused as it is: no new pages to clear.
    const size_t bound = deflateBound(&stream, static_cast<uLong>(dataBytes)) + 64;
    if (band.deflated.size() < bound)
        band.deflated.resize(bound);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(dataBytes);
    size_t produced = 0;
    for (;;)
    {
        stream.next_out = band.deflated.data() + produced;
        stream.avail_out = static_cast<uInt>(band.deflated.size() - produced);
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = band.deflated.size() - stream.avail_out;
        if (status == Z_STREAM_END || (!last && stream.avail_in == 0 && stream.avail_out > 0))
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
        {
            band.error = "the compressor failed";
            return false;
        }
        band.deflated.resize(band.deflated.size() * 2);
    }
    band.deflatedBytes = produced;
    return true;
}

bool PngWriter::Write(const std::string& path, const RowSource& source)
{
    const wxString name = wxString::FromUTF8(path.c_str());
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return SetError("Unable to write %s (the image has no pixels)", name);
    // zlib takes at most 4 GiB at once; a band holds one row at least.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(channels) >= (uint64_t(1) << 31))
        return SetError("Unable to write %s (the rows are too long)", name);

    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const size_t imageData = static_cast<size_t>(height) * (rowBytes + 1);
    const size_t rowsPerBand = std::max<size_t>(1, bandBytes / (rowBytes + 1));
    const int bandCount = static_cast<int>((static_cast<size_t>(height) + rowsPerBand - 1) / rowsPerBand);
    const unsigned threadCount = std::min<unsigned>(threads, static_cast<unsigned>(bandCount));
    // Finished bands wait for their turn to be written; only so many at a time.
    const int ahead = static_cast<int>(2 * threadCount);

    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return SetError("Unable to write %s", name + " (" + SystemError(errno) + ")");
    std::setvbuf(file, nullptr, _IOFBF, size_t(1) << 20);
    int writeError = 0;
    auto put = [&](const void* bytes, size_t count) {
        if (writeError == 0 && std::fwrite(bytes, 1, count, file) != count)
            writeError = errno ? errno : EIO;
    };

    std::mutex mutex;
    std::condition_variable bandDone;
    std::condition_variable bandWritten;
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    std::vector<std::vector<unsigned char>> spare;
    int nextBand = 0;
    int written = 0;
    bool stop = false;

    // Every thread takes the next band, in order, until all are taken or one failed.
    auto work = [&]() {
        Worker worker;
        for (;;)
        {
            int index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                bandWritten.wait(lock, [&] { return stop || nextBand >= bandCount || nextBand < written + ahead; });
                if (stop || nextBand >= bandCount)
                    return;
                index = nextBand++;
            }
            Band result;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!spare.empty())
                {
                    result.deflated = std::move(spare.back());
                    spare.pop_back();
                }
            }
            bool ok;
            try
            {
                ok = ProcessBand(worker, index, source, result);
            }
            catch (const std::bad_alloc&)
            {
                ok = false;
                result.error = "out of memory";
            }
            if (!ok && result.error.empty())
                result.error = "the image data cannot be read";
            std::lock_guard<std::mutex> lock(mutex);
            result.done = true;
            stop = stop || !ok;
            bands[static_cast<size_t>(index)] = std::move(result);
            bandDone.notify_all();
            bandWritten.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threadCount; ++i)
        pool.emplace_back(work);

    // Signature, header chunk and the chunks that go before the image data.
    std::string ihdr;
    PutUint32(ihdr, static_cast<uint32_t>(width));
    PutUint32(ihdr, static_cast<uint32_t>(height));
    ihdr += static_cast<char>(8);
    ihdr += static_cast<char>(channels == 4 ? 6 : 2);
    ihdr += std::string(3, '\0');
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + before;
    put(head.data(), head.size());

    // One zlib stream, cut into image data chunks as it goes.
    std::string pending;
    auto emit = [&](const void* bytes, size_t count, bool flushAll) {
        pending.append(static_cast<const char*>(bytes), count);
        size_t start = 0;
        while (pending.size() - start >= ImageDataChunkBytes || (flushAll && pending.size() > start))
        {
            const size_t take = std::min(ImageDataChunkBytes, pending.size() - start);
            const std::string chunk = Chunk("IDAT", pending.substr(start, take));
            put(chunk.data(), chunk.size());
            start += take;
        }
        pending.erase(0, start);
    };
    const std::string streamHeader = ZlibHeader(imageData);
    emit(streamHeader.data(), streamHeader.size(), false);

    // The bands in order, as they are done; the first failing one ends the file.
    std::string error;
    uLong adler = adler32(0, nullptr, 0);
    for (int index = 0; index < bandCount && writeError == 0; ++index)
    {
        Band band;
        {
            std::unique_lock<std::mutex> lock(mutex);
            Band& slot = bands[static_cast<size_t>(index)];
            bandDone.wait(lock, [&] { return slot.done || (stop && index >= nextBand); });
            if (!slot.done)
                break;
            band = std::move(slot);
            slot = Band();
        }
        if (!band.error.empty())
        {
            error = band.error;
            break;
        }
        adler = index == 0 ? band.adler : adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes));
        emit(band.deflated.data(), band.deflatedBytes, false);
        std::lock_guard<std::mutex> lock(mutex);
        spare.push_back(std::move(band.deflated));
        ++written;
        bandWritten.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        bandWritten.notify_all();
    }
    for (std::thread& thread : pool)
        thread.join();

    if (error.empty() && written == bandCount)
    {
        const unsigned char trailer[4] = {static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                                          static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
        emit(trailer, 4, true);
        const std::string tail = after + Chunk("IEND", std::string());
        put(tail.data(), tail.size());
    }
    if (std::fclose(file) != 0 && writeError == 0)
        writeError = errno ? errno : EIO;

    if (!error.empty())
        return SetError("Unable to write %s", name + " (" + wxString::FromUTF8(error.c_str()) + ")");
    if (writeError != 0)
        return SetError("Unable to write %s", name + " (" + SystemError(writeError) + ")");
    return true;
}

std::string PngWriter::ZlibHeader(size_t imageDataBytes) const
{
    const int windowBits = WindowBits(imageDataBytes);
    unsigned cmf = static_cast<unsigned>((windowBits - 8) << 4 | 8);
    // libpng then marks the smallest window that covers the data of a small image.
    if (imageDataBytes <= 16384)
    {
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
    const unsigned levelFlags = compression.strategy >= Z_HUFFMAN_ONLY || compression.level < 2 ? 0
                                : compression.level < 6                                          ? 1
                                : compression.level == 6                                         ? 2
                                                                                                 : 3;
    unsigned flg = levelFlags << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    return std::string{static_cast<char>(cmf), static_cast<char>(flg)};
}

} // namespace Engine
