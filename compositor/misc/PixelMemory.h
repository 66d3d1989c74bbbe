#pragma once

#include <cstddef>

// Where the image library gets the memory of its pixel caches.
//
// A compound image of hundreds of megapixels lives in one pixel cache of
// gigabytes. Large blocks are aligned to 2 MiB, so that a kernel that gives
// transparent huge pages to every process can place them on huge pages. They
// are not asked for explicitly (madvise): on a virtual machine, memory that has
// not been used for a while is slow to be given in 2 MiB pieces: a new canvas on
// requested huge pages took 5 s at 10240x10240 and 20 s at 20000x20000, where
// it takes under 1 s and 3 to 5 s on ordinary pages (bench/RESULTS.md).
namespace PixelMemory
{

// Blocks of at least this size start on a 2 MiB boundary.
constexpr size_t LargeBlockSize = size_t(32) << 20;

// Installs the allocator in the image library; call before it is initialised.
void Install();

// The library's aligned allocation and release, as installed.
void* Acquire(size_t size, size_t alignment);
void Release(void* memory);

} // namespace PixelMemory
