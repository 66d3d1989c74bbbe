/*
 * Steps through a PNG's chunks from the byte behind its signature, over one ByteSource that is
 * either the caller's or made here. Next reads just the eight header bytes, hands out positions
 * and moves `at` on; the caller fetches the data itself through Read. Once `stop` leaves Walking,
 * further calls to Next return false, and the walk cannot be restarted.
 */
#include "tilecheck/PngChunkWalker.h"

#include <algorithm>
#include <cstring>

#include "tilecheck/FileBytes.h"
#include "tilecheck/MemoryBytes.h"
#include "png/PngBytes.h"

namespace Engine
{

bool PngChunk::Is(const char* name) const
{
    return std::memcmp(type, name, 4) == 0;
}

PngChunkWalker::PngChunkWalker(ByteSource& bytes) : bytes(&bytes) {}

// `owned` is declared before `bytes`, so it is already set when `bytes` takes its pointer.
PngChunkWalker::PngChunkWalker(int descriptor, uint64_t size)
    : owned(new FileBytes(descriptor, size)), bytes(owned.get())
{
}

PngChunkWalker::PngChunkWalker(const void* memory, size_t size)
    : owned(new MemoryBytes(memory, size)), bytes(owned.get())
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
    return bytes->Read(offset, buffer, length);
}

uint64_t PngChunkWalker::Held(const PngChunk& chunk) const
{
    const uint64_t size = bytes->Size();
    if (size == ByteSource::UnknownSize)
        return chunk.length;
    return size <= chunk.data ? 0 : std::min<uint64_t>(chunk.length, size - chunk.data);
}

bool PngChunkWalker::Next(PngChunk& chunk)
{
    if (stop != Stop::Walking)
        return false;
    unsigned char header[8];
    const size_t got = Read(at, header, sizeof header);
    if (got != sizeof header)
    {
        // Nothing at all where the next chunk starts: the file ends there, or within the last
        // chunk, which a stream shows only now.
        stop = got == 0 && bytes->Size() == at ? Stop::FileEnd : Stop::Cut;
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
    const uint64_t size = bytes->Size();
    // The eight header bytes were read, so a known size is at least chunk.data and the subtraction
    // cannot wrap. With size 100, data at 90 and length 50, 10 bytes are available.
    chunk.available = size == ByteSource::UnknownSize ? length : std::min<uint64_t>(length, size - chunk.data);
    // The data and the four bytes of the checksum.
    chunk.whole = size == ByteSource::UnknownSize || size - chunk.data >= uint64_t(length) + 4;
    // An IHDR at 8 with 13 bytes of data has them at 16, and the next chunk starts at 33.
    at = chunk.data + length + 4;
    if (!chunk.whole)
        stop = Stop::Cut;
    else if (chunk.Is("IEND"))
        stop = Stop::End;
    return true;
}

} // namespace Engine
