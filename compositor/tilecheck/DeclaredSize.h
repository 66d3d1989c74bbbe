#pragma once

#include <cstdint>
#include <string>

#include "tilecheck/DecompressedBytes.h"

namespace Engine
{

// The size in pixels that the image in the content of a compressed file declares, as the
// library's own coder reads it, before the content is written anywhere: a ping of its first MiB
// alone, held in memory, or of its first 16 MiB where large metadata stands before the size.
// Some coders need more than the start: a TIFF's directory usually lies behind its pixels, and
// the headers of BMP and WebP name the file's length. For them the content is read to its end
// (or its bound) once, and the ping goes to a sparse scratch file of the content's length in
// `folder` that holds only the first MiB, the last MiB and the MiB where a TIFF's first
// directory lies: the holes read as zeros and take no disk. A WebP, whose coder reads the whole
// file into memory, may not be longer than its header declares.
//
// Only the first image of a file of many is pinged. False where neither ping tells a size; the
// content may also have passed its bound while it was read.
bool PingDeclaredSize(DecompressedBytes& content, const std::string& coder, const std::string& folder,
                      uint64_t& width, uint64_t& height);

} // namespace Engine
