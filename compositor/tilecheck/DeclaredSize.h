#pragma once

#include <cstdint>
#include <string>

#include "tilecheck/DecompressedBytes.h"

namespace Engine
{

// The size in pixels that the image in the content of a compressed file declares, as the
// library's own coder reads it, before the content is written anywhere: a ping of its first
// bytes alone, held in memory. Some coders need more than the start: a TIFF's directory
// usually lies behind its pixels, and the headers of BMP and WebP name the file's size. For
// them the content is read to its end (or its bound) once, and the ping goes to a sparse
// scratch file of the content's length in `folder` that holds only the first bytes, the last
// bytes and those where a TIFF's first directory lies: the holes read as zeros and take no disk.
//
// Only the first image of a file of many is pinged. False where neither ping tells a size; the
// content may also have passed its bound while it was read.
bool PingDeclaredSize(DecompressedBytes& content, const std::string& coder, const std::string& folder,
                      uint64_t& width, uint64_t& height);

} // namespace Engine
