#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tilecheck/ByteSource.h"

namespace Engine
{

// One chunk as the walker finds it.
struct PngChunk
{
    char type[5] = {};       // four letters and a NUL
    uint32_t length = 0;     // the length that it declares
    uint64_t start = 0;      // where its length field stands
    uint64_t data = 0;       // where its data starts
    uint64_t available = 0;  // the bytes of its data that the file holds, as far as known (see Held)
    bool whole = false;      // its data and its checksum are all in the file, as far as known

    bool Is(const char* name) const;
};

// Walks the chunks of a PNG file, in any source of bytes, for every part of this program
// that looks at a PNG's bytes, so that they all keep the same bounds: no read beyond the
// file's end whatever a length declares, no length that PNG does not allow (above 2^31 - 1),
// at least 12 bytes a step, and nothing after the end chunk. In a stream, whose end is known
// only once it is reached, a chunk is handed out as whole and its data as there; what it
// held shows once the walk has gone beyond it (Held).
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

    // The bytes of the source, which must outlive the walker.
    explicit PngChunkWalker(ByteSource& bytes);
    // A file of `size` bytes, read with pread; the descriptor stays the caller's.
    PngChunkWalker(int descriptor, uint64_t size);
    // Bytes in memory, which must outlive the walker.
    PngChunkWalker(const void* bytes, size_t size);

    // Whether the file starts with the PNG signature. The walk starts behind it.
    bool HasSignature() const;

    // The next chunk; false once the walk has stopped (see Stopped).
    bool Next(PngChunk& chunk);
    Stop Stopped() const { return stop; }

    // The bytes of a chunk's data that the file holds, known for a chunk that the walk has
    // gone beyond.
    uint64_t Held(const PngChunk& chunk) const;

    // Reads up to `length` bytes from `offset`, never beyond the file's end; the count read.
    size_t Read(uint64_t offset, void* buffer, size_t length) const;

    static constexpr uint32_t MaxLength = 0x7fffffff;

private:
    std::unique_ptr<ByteSource> owned;
    ByteSource* bytes;
    uint64_t at = 8;
    Stop stop = Stop::Walking;
};

} // namespace Engine
