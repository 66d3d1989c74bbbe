#pragma once

#include <memory>
#include <vector>

#include "tilecheck/ByteSource.h"
#include "tilecheck/CoderRules.h"
#include "tilecheck/DecompressedBytes.h"

namespace Engine
{

// The content of a file compressed with gzip or bzip2 once every layer is taken off: where
// what one layer holds starts with gzip's or bzip2's bytes again, it is decompressed too, as the
// image library would open its own expanded copy of a bzip2 file again. Each layer is read as a
// stream (see DecompressedBytes); the innermost one holds the content and its bound, and the
// layers around it give only what it takes.
class CompressedContent
{
public:
    // The most layers that are taken off; content that is still compressed below them is no image.
    static constexpr int MostLayers = 8;

    // The file, which must outlive the content, and how its bytes are compressed.
    CompressedContent(ByteSource& file, CoderRules::Wrapping outer, uint64_t bound);

    DecompressedBytes& Content() { return *layers.back(); }
    // Whether any layer ended at damaged compressed data, as far as it was read.
    bool Damaged() const;
    // Whether the content is still compressed below the most layers.
    bool TooDeep() const { return tooDeep; }

private:
    std::vector<std::unique_ptr<DecompressedBytes>> layers;
    bool tooDeep = false;
};

} // namespace Engine
