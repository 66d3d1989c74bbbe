/*
 * Shifts reads into a window of another source and lays `head` over its first bytes; both the
 * reads and a known size are cut at the window's end.
 */
#include "tilecheck/WindowBytes.h"

#include <algorithm>
#include <cstring>

namespace Engine
{

WindowBytes::WindowBytes(ByteSource& outer, uint64_t start, uint64_t size, const std::string& head)
    : outer(outer), start(start), size(size), head(head.substr(0, static_cast<size_t>(std::min<uint64_t>(head.size(), size))))
{
}

size_t WindowBytes::Read(uint64_t offset, void* buffer, size_t length)
{
    if (offset >= size)
        return 0;
    length = static_cast<size_t>(std::min<uint64_t>(length, size - offset));
    // The bytes under the replaced head must be there all the same, as for the icon coder.
    const size_t got = outer.Read(start + offset, buffer, length);
    // With a head of 8 bytes, a read of 10 at offset 5 has its first 3 replaced.
    if (offset < head.size())
        std::memcpy(buffer, head.data() + offset, std::min<size_t>(got, head.size() - static_cast<size_t>(offset)));
    return got;
}

uint64_t WindowBytes::Size() const
{
    const uint64_t outerSize = outer.Size();
    if (outerSize == UnknownSize)
        return UnknownSize;
    // A window reaching past the outer end counts only what is there.
    return outerSize <= start ? 0 : std::min(size, outerSize - start);
}

} // namespace Engine
