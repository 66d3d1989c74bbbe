/*
 * Steps through length-prefixed chunks and reports each with its position and how much of it is
 * present. Next fetches an eight-byte header through Read, moves `at` past data and checksum, and
 * sets `stop` when the walk can go no further. Read clips to `size`, then copies from memory, from
 * a small cache or straight from the file. Offsets stay relative to `start`, which is added only
 * for the file read.
 */
#include "png/PngChunkWalker.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "png/PngBytes.h"

namespace Engine
{

namespace
{

size_t ReadFile(int descriptor, void* buffer, size_t length, uint64_t offset)
{
    size_t done = 0;
    // pread may deliver less than asked, so it is repeated; an error or the file's end leaves a
    // short count for the caller to compare.
    while (done < length)
    {
        const ssize_t got = pread(descriptor, static_cast<unsigned char*>(buffer) + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace

bool PngChunk::Is(const char* name) const
{
    return std::memcmp(type, name, 4) == 0;
}

PngChunkWalker::PngChunkWalker(int descriptor, uint64_t size) : descriptor(descriptor), size(size) {}

PngChunkWalker::PngChunkWalker(int descriptor, uint64_t start, uint64_t size)
    : descriptor(descriptor), start(start), size(size)
{
}

PngChunkWalker::PngChunkWalker(const void* bytes, size_t size)
    : bytes(static_cast<const unsigned char*>(bytes)), size(size)
{
}

bool PngChunkWalker::HasSignature() const
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8];
    return Read(0, head, sizeof head) == sizeof head && std::memcmp(head, signature, sizeof head) == 0;
}

size_t PngChunkWalker::Read(uint64_t offset, void* buffer, size_t length) const
{
    if (offset >= size)
        return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    if (bytes)
    {
        std::memcpy(buffer, bytes + offset, length);
        return length;
    }
    constexpr size_t CacheBytes = 4 << 10;
    if (length <= CacheBytes / 2)
    {
        // The window starts at the wanted offset, so a forward walk over short chunks keeps
        // hitting it. Near the end it shrinks to the bytes read, hence the second clip below.
        if (offset < cacheStart || offset + length > cacheStart + cache.size())
        {
            cache.resize(CacheBytes);
            cacheStart = offset;
            cache.resize(ReadFile(descriptor, cache.data(), cache.size(), start + offset));
        }
        length = static_cast<size_t>(std::min<uint64_t>(length, cacheStart + cache.size() - offset));
        std::memcpy(buffer, cache.data() + (offset - cacheStart), length);
        return length;
    }
    return ReadFile(descriptor, buffer, length, start + offset);
}

bool PngChunkWalker::Next(PngChunk& chunk)
{
    if (stop != Stop::Walking)
        return false;
    unsigned char header[8];
    if (at + sizeof header > size || Read(at, header, sizeof header) != sizeof header)
    {
        // One to seven leftover bytes, or a failed read, give Cut without a chunk being handed
        // out.
        stop = at >= size ? Stop::FileEnd : Stop::Cut;
        return false;
    }
    const uint32_t length = PngBytes::ReadUint32(header);
    if (length > MaxLength)
    {
        stop = Stop::BadLength;
        return false;
    }
    chunk = PngChunk();
    std::memcpy(chunk.type, header + 4, 4);
    chunk.length = length;
    chunk.start = at;
    chunk.data = at + 8;
    // The header fitted, so size - chunk.data cannot wrap below zero.
    chunk.available = std::min<uint64_t>(length, size - chunk.data);
    // The data and the four bytes of the checksum.
    chunk.whole = size - chunk.data >= uint64_t(length) + 4;
    // A 13-byte chunk at 8 has its data at 16; the next starts at 16 + 13 + 4 = 33.
    at = chunk.data + length + 4;
    if (!chunk.whole)
        stop = Stop::Cut;
    else if (chunk.Is("IEND"))
        stop = Stop::End;
    return true;
}

} // namespace Engine
