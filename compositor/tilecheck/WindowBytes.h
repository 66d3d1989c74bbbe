#pragma once

#include <string>

#include "tilecheck/ByteSource.h"

namespace Engine
{

// The `size` bytes of another source from `start` on, such as one image of an icon file:
// every offset is counted from `start`, nothing outside is read, and the first bytes may be
// replaced by others, as the icon coder replaces the start of a PNG image.
class WindowBytes : public ByteSource
{
public:
    WindowBytes(ByteSource& outer, uint64_t start, uint64_t size, const std::string& head = std::string());

    size_t Read(uint64_t offset, void* buffer, size_t length) override;
    uint64_t Size() const override;

private:
    ByteSource& outer;
    uint64_t start;
    uint64_t size;
    std::string head;
};

} // namespace Engine
