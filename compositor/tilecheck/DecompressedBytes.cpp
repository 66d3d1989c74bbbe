#include "tilecheck/DecompressedBytes.h"

#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <zlib.h>

namespace Engine
{

namespace
{

constexpr size_t ContentWindowBytes = size_t(256) << 10;
constexpr size_t InputBytes = size_t(64) << 10;

} // namespace

// One pass of decompression over the compressed file, from its start.
class DecompressedBytes::Decoder
{
public:
    Decoder(ByteSource& compressed, CoderRules::Wrapping wrapping)
        : compressed(compressed), gzip(wrapping == CoderRules::Wrapping::Gzip), input(InputBytes)
    {
        // 15 + 16: a zlib window of 32 KiB behind a gzip header.
        ready = gzip ? inflateInit2(&zlib, 15 + 16) == Z_OK : BZ2_bzDecompressInit(&bzip, 0, 0) == BZ_OK;
    }

    ~Decoder()
    {
        if (ready && gzip)
            inflateEnd(&zlib);
        else if (ready)
            BZ2_bzDecompressEnd(&bzip);
    }

    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Decompresses up to `room` bytes into `out`; `end` is set once the content has ended.
    size_t Decode(unsigned char* out, size_t room, bool& end)
    {
        end = !ready;
        damaged = damaged || !ready;
        size_t made = 0;
        while (!end && made < room)
        {
            if (pending == 0 && !Fill())
            {
                end = damaged = true;  // the compressed bytes end within a member: the content ends there
                break;
            }
            const size_t before = pending;
            size_t step = 0;
            int status = 0;
            if (gzip)
            {
                zlib.next_in = input.data() + next;
                zlib.avail_in = static_cast<uInt>(pending);
                zlib.next_out = out + made;
                zlib.avail_out = static_cast<uInt>(room - made);
                status = inflate(&zlib, Z_NO_FLUSH);
                step = room - made - zlib.avail_out;
                pending = zlib.avail_in;
            }
            else
            {
                bzip.next_in = reinterpret_cast<char*>(input.data() + next);
                bzip.avail_in = static_cast<unsigned>(pending);
                bzip.next_out = reinterpret_cast<char*>(out + made);
                bzip.avail_out = static_cast<unsigned>(room - made);
                status = BZ2_bzDecompress(&bzip);
                step = room - made - bzip.avail_out;
                pending = bzip.avail_in;
            }
            next += before - pending;
            made += step;
            if (gzip && status == Z_STREAM_END)
                end = !NextMember();
            else if (!gzip && status == BZ_STREAM_END)
                end = true;  // only the first stream is read
            else if (gzip ? status != Z_OK && status != Z_BUF_ERROR : status != BZ_OK)
                end = damaged = true;  // the content ends where the damage starts
        }
        return made;
    }

    // Whether the compressed bytes were damaged or cut short where the content ended.
    bool damaged = false;

private:
    // More compressed bytes behind those not yet taken; false at the file's end.
    bool Fill()
    {
        std::memmove(input.data(), input.data() + next, pending);
        next = 0;
        const size_t got = compressed.Read(offset, input.data() + pending, input.size() - pending);
        offset += got;
        pending += got;
        return got > 0;
    }

    // Whether another gzip member follows (its first two bytes); bytes that start none end the
    // content, as they do for the library's reader.
    bool NextMember()
    {
        if (pending < 2)
            Fill();
        if (pending < 2 || input[next] != 0x1f || input[next + 1] != 0x8b)
            return false;
        return inflateReset(&zlib) == Z_OK;
    }

    ByteSource& compressed;
    bool gzip;
    bool ready = false;
    z_stream zlib{};
    bz_stream bzip{};
    std::vector<unsigned char> input;
    size_t next = 0;     // the first byte of `input` not yet taken
    size_t pending = 0;  // the bytes from there on
    uint64_t offset = 0;
};

DecompressedBytes::DecompressedBytes(ByteSource& compressed, CoderRules::Wrapping wrapping, uint64_t bound)
    : compressed(compressed), wrapping(wrapping), bound(bound), window(ContentWindowBytes)
{
    Restart();
}

DecompressedBytes::~DecompressedBytes() = default;

void DecompressedBytes::Restart()
{
    decoder.reset();
    decoder.reset(new Decoder(compressed, wrapping));
    windowStart = 0;
    windowFill = 0;
    readStart = 0;
    ended = false;
    passed = false;
    damaged = false;
}

void DecompressedBytes::SetBound(uint64_t value)
{
    if (passed)
        return;
    bound = value;
    if (windowStart + windowFill > bound)
    {
        windowFill = bound > windowStart ? static_cast<size_t>(bound - windowStart) : 0;
        ended = passed = true;
    }
}

uint64_t DecompressedBytes::Size() const
{
    return ended ? windowStart + windowFill : UnknownSize;
}

void DecompressedBytes::Produce()
{
    // One byte beyond the bound tells that the content goes on.
    const uint64_t left = bound - (windowStart + windowFill);
    const size_t free = window.size() - windowFill;
    const size_t room = left < free ? static_cast<size_t>(left) + 1 : free;
    bool end = false;
    windowFill += decoder->Decode(window.data() + windowFill, room, end);
    if (windowStart + windowFill > bound)
    {
        windowFill = static_cast<size_t>(bound - windowStart);
        end = passed = true;
    }
    ended = end;
    damaged = damaged || decoder->damaged;
}

size_t DecompressedBytes::Read(uint64_t offset, void* buffer, size_t length)
{
    if (offset < readStart || offset < windowStart)
        Restart();
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < length)
    {
        const uint64_t at = offset + done;
        const uint64_t windowEnd = windowStart + windowFill;
        if (at < windowEnd)
        {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(length - done, windowEnd - at));
            std::memcpy(out + done, window.data() + (at - windowStart), count);
            done += count;
            continue;
        }
        if (ended)
            break;
        // Room for more: what lies before this read goes first, then what this read has taken.
        if (windowFill == window.size() || at > windowEnd)
        {
            const uint64_t keep = offset > windowStart && at == windowEnd ? offset : at;
            const size_t drop = static_cast<size_t>(std::min<uint64_t>(keep - windowStart, windowFill));
            std::memmove(window.data(), window.data() + drop, windowFill - drop);
            windowStart += drop;
            windowFill -= drop;
        }
        Produce();
    }
    readStart = offset;
    return done;
}

uint64_t DecompressedBytes::ReadToEnd()
{
    unsigned char byte;
    while (!ended)
    {
        const uint64_t end = windowStart + windowFill;
        Read(end, &byte, 1);
    }
    return windowStart + windowFill;
}

} // namespace Engine
