/*
 * Copies bytes out of a memory block, shortening reads that cross its end.
 */
#include "tilecheck/MemoryBytes.h"

#include <algorithm>
#include <cstring>

namespace Engine
{

size_t MemoryBytes::Read(uint64_t offset, void* buffer, size_t length)
{
    if (offset >= size)
        return 0;
    // The subtraction cannot wrap after the test above.
    length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    std::memcpy(buffer, bytes + offset, length);
    return length;
}

} // namespace Engine
