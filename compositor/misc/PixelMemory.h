#pragma once

#include <cstddef>

// Where the image library gets the memory of its pixel caches.
//
// A compound image of hundreds of megapixels lives in one pixel cache of
// gigabytes. Filled for the first time, it touches every 4 KiB page of it, and
// on a virtual machine each of those page faults is expensive: a 10240x10240
// canvas took seconds just to be cleared. Large blocks are therefore aligned to
// 2 MiB and offered to the kernel for transparent huge pages, which cuts the
// faults by a factor of 512 wherever the kernel allows it (and changes nothing
// where it does not).
namespace PixelMemory
{

// Blocks of at least this size are placed on huge pages.
constexpr size_t LargeBlockSize = size_t(32) << 20;

// Installs the allocator in the image library; call before it is initialised.
void Install();

// The library's aligned allocation and release, as installed.
void* Acquire(size_t size, size_t alignment);
void Release(void* memory);

} // namespace PixelMemory
