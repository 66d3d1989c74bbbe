#pragma once

#include <vector>

#include "tilecheck/ByteSource.h"

namespace Engine
{

// The bytes of an open file of a known size, read where they lie (pread): the descriptor stays
// the caller's. The bytes around the last small read are kept, so that a walk over many short
// pieces costs one system call per 4 KiB, and one over long pieces reads little more than
// their headers.
class FileBytes : public ByteSource
{
public:
    FileBytes(int descriptor, uint64_t size);

    size_t Read(uint64_t offset, void* buffer, size_t length) override;
    uint64_t Size() const override { return size; }

private:
    size_t ReadFile(uint64_t offset, void* buffer, size_t length) const;

    int descriptor;
    uint64_t size;
    std::vector<unsigned char> cache;
    uint64_t cacheStart = 0;
};

} // namespace Engine
