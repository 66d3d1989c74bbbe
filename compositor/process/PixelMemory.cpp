#include "process/PixelMemory.h"

#include <cstdlib>
#include <malloc.h>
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
    // Tiles are decoded into blocks of a few MiB, one after the other, and each is
    // released once drawn. By default the allocator gives such blocks back to the
    // system and asks for fresh ones, so every tile paid its page faults again (a
    // quarter of the time of drawing 400 tiles of 512x512). Blocks below the largest
    // threshold the allocator takes come from its heaps and stay there for the next
    // tile; larger ones, such as the canvas, are still returned when released.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(ReusedBlockSize));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * ReusedBlockSize));
    MagickCore::SetMagickAlignedMemoryMethods(Acquire, Release);
}

} // namespace PixelMemory
