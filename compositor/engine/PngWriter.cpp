#include "engine/PngWriter.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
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

// Bands done ahead while there is no spill file: only this much waits in memory.
constexpr size_t HeldAheadBytes = size_t(32) << 20;

// The output file, written through a buffer; the first error is kept.
class OutputFile
{
public:
    ~OutputFile() { Close(); }

    bool Open(const std::string& path)
    {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            error = errno;
        buffer.reserve(BufferBytes);
        return fd >= 0;
    }

    void Put(const void* bytes, size_t count)
    {
        if (buffer.size() + count > BufferBytes)
            Flush();
        if (count >= BufferBytes)
            WriteAll(static_cast<const unsigned char*>(bytes), count);
        else
            buffer.insert(buffer.end(), static_cast<const unsigned char*>(bytes),
                          static_cast<const unsigned char*>(bytes) + count);
    }

    // Bytes of another file, copied by the kernel where it can.
    void CopyFrom(int source, off_t offset, size_t count)
    {
        Flush();
        while (error == 0 && count > 0)
        {
            const ssize_t n = ::copy_file_range(source, &offset, fd, nullptr, count, 0);
            if (n <= 0)
                break;
            count -= static_cast<size_t>(n);
        }
        std::vector<unsigned char> piece;
        while (error == 0 && count > 0)
        {
            piece.resize(std::min(count, BufferBytes));
            const ssize_t n = ::pread(source, piece.data(), piece.size(), offset);
            if (n <= 0)
            {
                error = n < 0 ? errno : EIO;
                break;
            }
            WriteAll(piece.data(), static_cast<size_t>(n));
            offset += n;
            count -= static_cast<size_t>(n);
        }
    }

    int Error() const { return error; }

    // The first error of all, closing included.
    int Close()
    {
        if (fd < 0)
            return error;
        Flush();
        if (::close(fd) != 0 && error == 0)
            error = errno;
        fd = -1;
        return error;
    }

private:
    static constexpr size_t BufferBytes = size_t(1) << 20;

    void Flush()
    {
        WriteAll(buffer.data(), buffer.size());
        buffer.clear();
    }

    void WriteAll(const unsigned char* bytes, size_t count)
    {
        while (error == 0 && count > 0)
        {
            const ssize_t n = ::write(fd, bytes, count);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                error = n < 0 ? errno : EIO;
                break;
            }
            bytes += n;
            count -= static_cast<size_t>(n);
        }
    }

    int fd = -1;
    int error = 0;
    std::vector<unsigned char> buffer;
};

} // namespace

// One band's result, kept until it is written in turn: complete image data chunks.
struct PngWriter::Band
{
    bool done = false;
    std::string error;
    // Its chunks are the first `bytes` of `chunks`, or lie in the spill file.
    std::vector<unsigned char> chunks;
    size_t bytes = 0;
    bool spilled = false;
    off_t spillOffset = 0;
    // Held in memory before the file was begun.
    bool heldAhead = false;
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
    std::vector<unsigned char> deflated;
    z_stream stream{};
    bool streamReady = false;

    ~Worker()
    {
        if (streamReady)
            deflateEnd(&stream);
    }
};

// What the threads share, under the mutex.
struct PngWriter::Shared
{
    RowSource source;
    std::mutex mutex;
    std::condition_variable bandDone;
    std::condition_variable mayTake;
    std::vector<Band> bands;
    std::vector<std::vector<unsigned char>> spare;
    std::vector<std::unique_ptr<Worker>> idle;
    std::vector<std::thread> pool;
    size_t rowsPerBand = 1;
    int readyRows = 0;
    int nextBand = 0;
    int written = 0;
    // Set once the file is being written: bands go straight into it, in turn.
    bool writing = false;
    bool stop = false;
    int spill = -1;
    bool spillFailed = false;
    off_t spillSize = 0;
    size_t heldAhead = 0;

    ~Shared()
    {
        if (spill >= 0)
            ::close(spill);
    }
};

PngWriter::PngWriter(int width, int height, int channels, const PngCompression& compression)
    : width(width), height(height), channels(channels), compression(compression),
      threads(Cores::Available()), bandBytes(size_t(1) << 20)
{
}

PngWriter::~PngWriter()
{
    StopThreads();
}

void PngWriter::StopThreads()
{
    if (!shared)
        return;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->stop = true;
    }
    shared->mayTake.notify_all();
    for (std::thread& thread : shared->pool)
        thread.join();
    shared->pool.clear();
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

bool PngWriter::ProcessBand(Worker& worker, int index, Band& band) const
{
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    const size_t filteredRow = rowBytes + 1;
    const size_t rowsPerBand = shared->rowsPerBand;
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
    if (!shared->source(exportFrom, end - exportFrom, worker.raw.data(), band.error))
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

    // The first band opens the zlib stream.
    const std::string header = index == 0 ? ZlibHeader(static_cast<size_t>(height) * filteredRow) : std::string();
    const size_t bound = header.size() + deflateBound(&stream, static_cast<uLong>(dataBytes)) + 64;
    if (worker.deflated.size() < bound)
        worker.deflated.resize(bound);
    std::memcpy(worker.deflated.data(), header.data(), header.size());
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(dataBytes);
    size_t produced = header.size();
    for (;;)
    {
        stream.next_out = worker.deflated.data() + produced;
        stream.avail_out = static_cast<uInt>(worker.deflated.size() - produced);
        const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = worker.deflated.size() - stream.avail_out;
        if (status == Z_STREAM_END || (!last && stream.avail_in == 0 && stream.avail_out > 0))
            break;
        if (status != Z_OK && status != Z_BUF_ERROR)
        {
            band.error = "the compressor failed";
            return false;
        }
        worker.deflated.resize(worker.deflated.size() * 2);
    }

    // Cut into image data chunks here, so that the chunks' checksums are taken on
    // all threads. (A reused buffer is not cleared: no new pages to touch.)
    const size_t pieces = (produced + ImageDataChunkBytes - 1) / ImageDataChunkBytes;
    if (band.chunks.size() < produced + 12 * pieces)
        band.chunks.resize(produced + 12 * pieces);
    unsigned char* out = band.chunks.data();
    static const Bytef type[4] = {'I', 'D', 'A', 'T'};
    const uLong typeCrc = crc32(0, type, 4);
    for (size_t at = 0; at < produced; at += ImageDataChunkBytes)
    {
        const size_t take = std::min(ImageDataChunkBytes, produced - at);
        const unsigned char* piece = worker.deflated.data() + at;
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
    band.bytes = static_cast<size_t>(out - band.chunks.data());
    return true;
}

bool PngWriter::MayTakeBand() const
{
    const Shared& s = *shared;
    const int count = static_cast<int>(s.bands.size());
    if (s.nextBand >= count)
        return false;
    const size_t end = std::min<size_t>((static_cast<size_t>(s.nextBand) + 1) * s.rowsPerBand, height);
    if (end > static_cast<size_t>(s.readyRows))
        return false;
    // Writing, finished bands wait for their turn; before, they go to the spill
    // file, or a few of them wait in memory.
    if (s.writing)
        return s.nextBand < s.written + static_cast<int>(2 * threads);
    return (s.spill >= 0 && !s.spillFailed) || s.heldAhead < HeldAheadBytes;
}

void PngWriter::Work(bool early)
{
    Shared& s = *shared;
    // Before the file is written the image is still being made: these threads take
    // only the time that it leaves, and leave when the file is begun.
    if (early)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
    // The buffers of a thread that left serve the next one.
    std::unique_ptr<Worker> own;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.idle.empty())
        {
            own = std::move(s.idle.back());
            s.idle.pop_back();
        }
    }
    if (!own)
        own = std::make_unique<Worker>();
    Worker& worker = *own;
    struct GiveBack
    {
        Shared& s;
        std::unique_ptr<Worker>& worker;
        ~GiveBack()
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.idle.push_back(std::move(worker));
        }
    } giveBack{s, own};
    for (;;)
    {
        int index;
        Band band;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.mayTake.wait(lock, [&] {
                return s.stop || (early && s.writing) || MayTakeBand() || s.nextBand >= static_cast<int>(s.bands.size());
            });
            if (s.stop || (early && s.writing) || s.nextBand >= static_cast<int>(s.bands.size()))
                return;
            index = s.nextBand++;
            if (!s.spare.empty())
            {
                band.chunks = std::move(s.spare.back());
                s.spare.pop_back();
            }
        }

        bool ok;
        try
        {
            ok = ProcessBand(worker, index, band);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
            band.error = "out of memory";
        }
        if (!ok && band.error.empty())
            band.error = "the image data cannot be read";

        // Done before the file is begun: into the spill file, where there is one.
        bool spill;
        off_t offset = 0;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            spill = ok && !s.writing && s.spill >= 0 && !s.spillFailed;
            if (spill)
            {
                offset = s.spillSize;
                s.spillSize += static_cast<off_t>(band.bytes);
            }
        }
        if (spill)
        {
            size_t done = 0;
            while (done < band.bytes)
            {
                const ssize_t n = ::pwrite(s.spill, band.chunks.data() + done, band.bytes - done, offset + static_cast<off_t>(done));
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            // A band that does not fit into the spill file stays in memory.
            band.spilled = done == band.bytes;
            band.spillOffset = offset;
        }

        std::lock_guard<std::mutex> lock(s.mutex);
        if (spill && !band.spilled)
            s.spillFailed = true;
        if (band.spilled)
            s.spare.push_back(std::move(band.chunks));
        else if (ok && !s.writing)
        {
            band.heldAhead = true;
            s.heldAhead += band.bytes;
        }
        band.done = true;
        s.stop = s.stop || !ok;
        s.bands[static_cast<size_t>(index)] = std::move(band);
        s.bandDone.notify_all();
        s.mayTake.notify_all();
    }
}

void PngWriter::Start(const RowSource& source, int readyRows, const std::string& spillFolder)
{
    StopThreads();
    shared = std::make_unique<Shared>();
    Shared& s = *shared;
    s.source = source;
    s.readyRows = std::min(readyRows, height);
    if (width <= 0 || height <= 0)
        return;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    s.rowsPerBand = std::max<size_t>(1, bandBytes / (rowBytes + 1));
    const size_t bandCount = (static_cast<size_t>(height) + s.rowsPerBand - 1) / s.rowsPerBand;
    s.bands.resize(bandCount);
    // A file without a name, in the output's folder: nothing is left behind, even
    // when the program is stopped.
    if (!spillFolder.empty())
        s.spill = ::open(spillFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Bands that can be done before the file is begun are done by threads that
    // give way to everything else.
    if (s.readyRows < height)
    {
        const unsigned count = std::min<unsigned>(threads, static_cast<unsigned>(bandCount));
        for (unsigned i = 0; i < count; ++i)
            s.pool.emplace_back(&PngWriter::Work, this, true);
    }
}

void PngWriter::RowsReady(int rows)
{
    if (!shared)
        return;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->readyRows = std::max(shared->readyRows, std::min(rows, height));
    }
    shared->mayTake.notify_all();
}

bool PngWriter::Write(const std::string& path, const RowSource& source)
{
    Start(source, height);
    return Finish(path);
}

bool PngWriter::Finish(const std::string& path)
{
    const wxString name = wxString::FromUTF8(path.c_str());
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return SetError("Unable to write %s (the image has no pixels)", name);
    // zlib takes at most 4 GiB at once; a band holds one row at least.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(channels) >= (uint64_t(1) << 31))
        return SetError("Unable to write %s (the rows are too long)", name);
    if (!shared)
        return SetError("Unable to write %s (nothing was started)", name);
    Shared& s = *shared;
    if (s.writing)
        return SetError("Unable to write %s (it was written before)", name);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.writing = true;
        s.readyRows = height;
    }
    s.mayTake.notify_all();
    const unsigned count = std::min<unsigned>(threads, static_cast<unsigned>(s.bands.size()));
    for (unsigned i = 0; i < count; ++i)
        s.pool.emplace_back(&PngWriter::Work, this, false);

    OutputFile file;
    if (!file.Open(path))
    {
        StopThreads();
        return SetError("Unable to write %s", name + " (" + SystemError(file.Error()) + ")");
    }

    // Signature, header chunk and the chunks that go before the image data.
    std::string ihdr;
    PutUint32(ihdr, static_cast<uint32_t>(width));
    PutUint32(ihdr, static_cast<uint32_t>(height));
    ihdr += static_cast<char>(8);
    ihdr += static_cast<char>(channels == 4 ? 6 : 2);
    ihdr += std::string(3, '\0');
    const std::string head = std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", ihdr) + before;
    file.Put(head.data(), head.size());

    // The bands in order, as they are done; the first failing one ends the file.
    std::string error;
    uLong adler = adler32(0, nullptr, 0);
    const int bandCount = static_cast<int>(s.bands.size());
    int written = 0;
    for (int index = 0; index < bandCount && file.Error() == 0; ++index)
    {
        Band band;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            Band& slot = s.bands[static_cast<size_t>(index)];
            s.bandDone.wait(lock, [&] { return slot.done || (s.stop && index >= s.nextBand); });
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
        if (band.spilled)
            file.CopyFrom(s.spill, band.spillOffset, band.bytes);
        else
            file.Put(band.chunks.data(), band.bytes);
        ++written;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (band.heldAhead)
            s.heldAhead -= band.bytes;
        if (!band.spilled)
            s.spare.push_back(std::move(band.chunks));
        s.written = written;
        s.mayTake.notify_all();
    }
    StopThreads();

    if (error.empty() && written == bandCount)
    {
        // The stream's checksum in a chunk of its own, then the rest.
        std::string trailer;
        PutUint32(trailer, static_cast<uint32_t>(adler));
        const std::string tail = Chunk("IDAT", trailer) + after + Chunk("IEND", std::string());
        file.Put(tail.data(), tail.size());
    }
    const int writeError = file.Close();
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
