#pragma once

#include <string>
#include <utility>
#include <vector>
#include <Magick++.h>

#include "png/PngWriter.h"

namespace Engine
{

// The PNG settings of an image as the image library's PNG writer (6.9.11) takes
// them, where this program's writer can follow: zlib level and strategy, row
// filters and colour type.
//
// -quality q (0 or unset: 75): zlib level q / 10 (at most 9), filter by the ones
// digit: 1 to 4 give no filter on any row (not Sub, Up, Average or Paeth: that is
// what this library version does), 0 and 5 to 9 the adaptive choice. The strategy
// is "filtered"; Huffman only below 10, run-length for the digits 8 and 9.
// -extradata png compression-level (0-9), compression-strategy (0-4) and
// compression-filter (0-5) replace the level, strategy and filter that quality
// gave. bit-depth 8 and color-type 2 or 6 are what this writer writes;
// exclude-chunk(s) and include-chunk(s) only choose the chunks around the pixels.
// -compression does nothing to PNG on this library version.
struct PngSettings
{
    PngCompression compression;
    int colorType = 6;
    // Whether a definition asked for the colour type; otherwise the library takes
    // RGBA for an image of the canvas's type and keeps the RGB of a PNG it read.
    bool colorTypeAsked = false;
    // How the library's writer rounds alpha to 8 bits: by default it rounds the
    // opacity and takes 255 less it; with color-type 6 asked for, it rounds the
    // alpha itself. The two differ for values halfway between two steps.
    bool alphaFromOpacity = true;

    // From the quality and the "png:" definitions (key without "png:", value).
    // False when one of them asks for something that only the library's writer
    // does (another bit depth or colour type, a palette, an unknown key, a value
    // that the library would refuse with a warning).
    static bool FromValues(size_t quality, const std::vector<std::pair<std::string, std::string>>& definitions,
                           PngSettings& settings);

    // The same from the quality and definitions that an image is written with.
    static bool FromImage(const Magick::Image& image, PngSettings& settings);
};

} // namespace Engine
