#pragma once

#include <cstdint>
#include <vector>

#include "tilecheck/ContentBounds.h"
#include "tilecheck/Inflater.h"
#include "tilecheck/PngChunkWalker.h"

namespace Engine
{

// Expands the compressed text and profile chunks of a PNG (zTXt, iTXt, iCCP) as the image
// library will, to learn what they take: every stream is read to its end, however its blocks
// fall across the buffers, but never further than just beyond the room that is left. One
// expander serves every chunk of a file: a file may have thousands of small ones.
class MetadataExpander
{
public:
    // What the chunk's compressed stream expands to, up to just beyond `room`; 0 for a chunk
    // that holds none (an uncompressed iTXt, another chunk).
    uint64_t Expand(const PngChunkWalker& file, const PngChunk& chunk, uint64_t room);

private:
    uint64_t CompressedStart(const PngChunkWalker& file, const PngChunk& chunk);
    uint64_t Inflate(const PngChunkWalker& file, uint64_t offset, uint64_t length, uint64_t room);

    Inflater inflater;
    std::vector<unsigned char> input = std::vector<unsigned char>(ImageDataPieceBytes);
    std::vector<unsigned char> output = std::vector<unsigned char>(ImageDataExpandBytes);
};

} // namespace Engine
