#pragma once

#include "tilecheck/ByteSource.h"

namespace Engine
{

// Bytes in memory, which must outlive the source.
class MemoryBytes : public ByteSource
{
public:
    MemoryBytes(const void* bytes, size_t size) : bytes(static_cast<const unsigned char*>(bytes)), size(size) {}

    size_t Read(uint64_t offset, void* buffer, size_t length) override;
    uint64_t Size() const override { return size; }

private:
    const unsigned char* bytes;
    size_t size;
};

} // namespace Engine
