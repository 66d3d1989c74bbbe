#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine
{

// One chunk as the walker finds it.
struct PngChunk
{
    char type[5] = {};       // four letters and a NUL
    uint32_t length = 0;     // the length that it declares
    uint64_t start = 0;      // where its length field stands
    uint64_t data = 0;       // where its data starts
    uint64_t available = 0;  // the bytes of its data that the file holds
    bool whole = false;      // its data and its checksum are all in the file

    bool Is(const char* name) const;
};

// Walks the chunks of a PNG file, in a file (read where they lie) or in memory, for
// every part of this program that looks at a PNG's bytes, so that they all keep the
// same bounds: no read beyond the file's end whatever a length declares, no length
// that PNG does not allow (above 2^31 - 1), at least 12 bytes a step, and nothing
// after the end chunk.
class PngChunkWalker
{
public:
    // Why the walk stopped.
    enum class Stop
    {
        Walking,   // not yet
        End,       // at the end chunk (IEND), which was handed out
        FileEnd,   // the file ends between two chunks, without an end chunk
        Cut,       // the file ends within a chunk, which was handed out with what it holds
        BadLength  // a chunk declares a length that PNG does not allow; not handed out
    };

    // A file of `size` bytes, read with pread; the descriptor stays the caller's.
    PngChunkWalker(int descriptor, uint64_t size);
    // The `size` bytes of a file from `start` on, a PNG embedded in another file: every
    // offset of the walk is counted from `start`, and nothing outside is read.
    PngChunkWalker(int descriptor, uint64_t start, uint64_t size);
    // Bytes in memory, which must outlive the walker.
    PngChunkWalker(const void* bytes, size_t size);

    // Whether the file starts with the PNG signature. The walk starts behind it.
    bool HasSignature() const;

    // The next chunk; false once the walk has stopped (see Stopped).
    bool Next(PngChunk& chunk);
    Stop Stopped() const { return stop; }

    // Reads up to `length` bytes from `offset`, never beyond the file's end; the count read.
    size_t Read(uint64_t offset, void* buffer, size_t length) const;
    uint64_t Size() const { return size; }

    static constexpr uint32_t MaxLength = 0x7fffffff;

private:
    int descriptor = -1;
    uint64_t start = 0;
    // A file's bytes around the last small read: a walk over many short chunks then
    // costs one system call per 4 KiB, not one per chunk, and one over long chunks
    // reads little more than their headers.
    mutable std::vector<unsigned char> cache;
    mutable uint64_t cacheStart = 0;
    const unsigned char* bytes = nullptr;
    uint64_t size = 0;
    uint64_t at = 8;
    Stop stop = Stop::Walking;
};

} // namespace Engine
