#include "misc/PixelMemory.h"

#include <cstdlib>
#include <sys/mman.h>
#include <Magick++.h>

namespace PixelMemory
{

namespace
{

constexpr size_t HugePageSize = size_t(2) << 20;

} // namespace

void* Acquire(size_t size, size_t alignment)
{
    if (size == 0)
        size = 1;
    const bool large = size >= LargeBlockSize;
    if (large && alignment < HugePageSize)
        alignment = HugePageSize;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);

    void* memory = nullptr;
    if (posix_memalign(&memory, alignment, size) != 0)
        return nullptr;
#ifdef MADV_HUGEPAGE
    // Only a hint: without huge pages the block is used as it is.
    if (large)
        madvise(memory, (size + 4095) & ~size_t(4095), MADV_HUGEPAGE);
#endif
    return memory;
}

void Release(void* memory)
{
    std::free(memory);
}

void Install()
{
    MagickCore::SetMagickAlignedMemoryMethods(Acquire, Release);
}

} // namespace PixelMemory
