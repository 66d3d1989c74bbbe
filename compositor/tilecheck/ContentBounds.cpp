/*
 * Turns the sizes that image headers declare into a limit on the bytes their content may hold. The
 * PNG functions build on one another, from bits per pixel to rows to whole image, while icon
 * bitmaps and other formats have their own estimates. ContentBound takes the sum of such estimates
 * and keeps it under the ceiling.
 */
#include "tilecheck/ContentBounds.h"

#include <algorithm>

#include "png/PngBytes.h"
#include "tilecheck/LittleEndian.h"

namespace Engine
{

namespace ContentBounds
{

unsigned PngBitsPerPixel(const unsigned char* header)
{
    const unsigned depth = header[8];
    switch (header[9])
    {
    case 0: return depth;      // grey
    case 2: return 3 * depth;  // RGB
    case 3: return depth;      // palette
    case 4: return 2 * depth;  // grey and alpha
    case 6: return 4 * depth;  // RGBA
    default: return 0;
    }
}

Wide PngRowBytes(const unsigned char* header)
{
    const uint64_t width = PngBytes::ReadUint32(header);
    const uint64_t height = PngBytes::ReadUint32(header + 4);
    const unsigned bits = PngBitsPerPixel(header);
    if (bits == 0 || width == 0 || height == 0)
        return 0;
    // Without interlacing each row is rounded up to whole bytes: 10 pixels of 1 bit take 2, plus
    // the filter byte.
    return header[12] != 0 ? Wide(width) * height * bits / 8 : Wide(height) * ((width * bits + 7) / 8 + 1);
}

// A header with zero row bytes still gives 57 here, not 0.
Wide PngImageBytes(const unsigned char* header)
{
    // Signature, header chunk, one pixel data chunk and the end chunk.
    return 2 * PngRowBytes(header) + 8 + 25 + 12 + 12;
}

Wide IconBitmapBytes(const unsigned char* header, size_t count)
{
    if (count < 16)
        return 0;
    const uint32_t headerBytes = LittleEndian::Read32(header);
    const uint64_t width = LittleEndian::Read32(header + 4);
    // The height counts the colour rows and the mask rows.
    const uint64_t height = LittleEndian::Read32(header + 8);
    const unsigned bits = LittleEndian::Read16(header + 14);
    // These limits also keep width * bits below within 64 bits.
    if (headerBytes < 12 || width == 0 || width > 0x7fffffff || height == 0 || height > 0x7fffffff || bits == 0 ||
        bits > 32)
        return 0;
    const Wide colours = bits <= 8 ? Wide(4) << bits : 0;
    // Rows are padded to four bytes: 17 pixels of 24 bits take 52, their mask 4.
    const Wide colourRows = Wide(height) * ((width * bits + 31) / 32 * 4);
    const Wide maskRows = Wide(height) * ((width + 31) / 32 * 4);
    return 2 * (headerBytes + colours + colourRows + maskRows);
}

Wide DeclaredImageBytes(uint64_t width, uint64_t height)
{
    return Wide(64) * width * height;
}

uint64_t ContentBound(Wide images, const ImageDataBounds& bounds)
{
    const Wide bound = images + bounds.metadataBytes + 12 * Wide(bounds.otherChunks) + bounds.wrappedSlackBytes;
    // The cap comes before the cast, so the narrowing loses nothing.
    return static_cast<uint64_t>(std::min<Wide>(bound, bounds.contentCeiling));
}

} // namespace ContentBounds

} // namespace Engine
