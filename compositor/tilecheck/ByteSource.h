#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace Engine
{

// The bytes of a file as the checks read them: a file where it lies, a window of another
// source, or a decompressed stream. Every read is bounded by the bytes there are, whatever a
// length in them declares.
class ByteSource
{
public:
    static constexpr uint64_t UnknownSize = std::numeric_limits<uint64_t>::max();

    virtual ~ByteSource() = default;

    // Reads up to `length` bytes from `offset`; fewer only where the bytes end. A stream is
    // read forward: a read before the start of the previous one starts it again.
    virtual size_t Read(uint64_t offset, void* buffer, size_t length) = 0;

    // How many bytes there are; UnknownSize for a stream that has not yet been read to its end.
    virtual uint64_t Size() const = 0;
};

} // namespace Engine
