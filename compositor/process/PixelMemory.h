#pragma once

#include <cstddef>

// Where the image library gets the memory of its pixel caches.
//
// A compound image of hundreds of megapixels lives in one pixel cache of
// gigabytes, and the first write to each of its pages costs a page fault; on a
// virtual machine the host has its part in each. Large blocks are therefore
// aligned to 2 MiB and offered to the kernel for transparent huge pages, 512
// times fewer faults wherever the kernel allows it (and nothing changes where it
// does not). Filled on eight cores, a 20000x20000 canvas (6.4 GB) took 5.5 - 6.7 s
// and 43 - 52 s of processor time on ordinary pages, 2.1 - 3.2 s and 16 - 24 s on
// huge ones; memory that had not been used for a while and memory held by the file
// cache gave the same order (bench/RESULTS.md).
namespace PixelMemory
{

// Blocks of at least this size are placed on huge pages.
constexpr size_t LargeBlockSize = size_t(32) << 20;

// Blocks below this size are kept by the allocator for reuse when released (the
// largest such threshold it accepts on 64-bit systems), and up to twice as much is
// kept free at the end of each of its heaps.
constexpr size_t ReusedBlockSize = size_t(32) << 20;

// Installs the allocator in the image library and sets how the process's allocator
// keeps released blocks; call before the library is initialised.
void Install();

// The library's aligned allocation and release, as installed.
void* Acquire(size_t size, size_t alignment);
void Release(void* memory);

} // namespace PixelMemory
