/*
 * Clips each read to the given size, then serves short ones from a single cache refilled at the
 * requested offset, while longer ones go straight to pread and leave the cache untouched.
 */
#include "tilecheck/FileBytes.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace Engine
{

namespace
{

constexpr size_t CacheBytes = 4 << 10;

} // namespace

FileBytes::FileBytes(int descriptor, uint64_t size) : descriptor(descriptor), size(size) {}

size_t FileBytes::Read(uint64_t offset, void* buffer, size_t length)
{
    if (offset >= size)
        return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    if (length > CacheBytes / 2)
        return ReadFile(offset, buffer, length);
    // The whole range must be cached: with bytes 0 to 4095 held, 16 bytes at 4090 refill from
    // 4090.
    if (offset < cacheStart || offset + length > cacheStart + cache.size())
    {
        cache.resize(CacheBytes);
        cacheStart = offset;
        cache.resize(ReadFile(offset, cache.data(), cache.size()));
    }
    // A refill that came up short leaves a smaller cache, so the count shrinks with it.
    length = static_cast<size_t>(std::min<uint64_t>(length, cacheStart + cache.size() - offset));
    std::memcpy(buffer, cache.data() + (offset - cacheStart), length);
    return length;
}

size_t FileBytes::ReadFile(uint64_t offset, void* buffer, size_t length) const
{
    size_t done = 0;
    while (done < length)
    {
        const ssize_t got = pread(descriptor, static_cast<unsigned char*>(buffer) + done, length - done,
                                  static_cast<off_t>(offset + done));
        // End of file and an error both end the loop, keeping what was read.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace Engine
