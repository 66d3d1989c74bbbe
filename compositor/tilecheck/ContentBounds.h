#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine
{

// What a tile's data may cost before the image library reads it.
struct ImageDataBounds
{
    // What all compressed text and profile chunks (zTXt, iTXt, iCCP) of a file may
    // expand to together, before and after the pixel data: far more than real text,
    // XMP or colour profiles take. The library expands and keeps every one of them,
    // at the ping and again at the read.
    uint64_t metadataBytes = uint64_t(16) << 20;
    // Chunks besides the header, the pixel data and the end: each costs the library
    // time at the ping and at the read, and real files have a few dozen (an animation
    // two a frame).
    uint64_t otherChunks = 10000;
    // The start of the pixel data that is inflated, and its rows' filter bytes checked,
    // before the image is laid out for the file's declared size: bytes that are no
    // pixel data fail within a few hundred, and a tile costs a small part of its decoding.
    size_t pixelCheckBytes = size_t(16) << 10;
    // What the content of a compressed file may hold beyond what its images declare, once
    // for the whole file.
    uint64_t wrappedSlackBytes = uint64_t(1) << 20;
    // The most that the content of a compressed file may expand to, whatever its images
    // declare: it is unpacked onto the temporary disk before the library reads it.
    uint64_t contentCeiling = uint64_t(4) << 30;
    // Content whose bound is at most this is written as it is read, and removed where it passes
    // the bound; content of a larger bound is read to its end before a byte is written. So no
    // more than this is ever written for content that is refused.
    uint64_t writtenWhileReadBytes = uint64_t(64) << 20;
};

// The buffers through which compressed metadata is expanded: the compressed bytes read
// at once, and the room for what they expand to at once. A zlib stream must be read to its
// end however its blocks fall across them.
constexpr size_t ImageDataPieceBytes = size_t(64) << 10;
constexpr size_t ImageDataExpandBytes = size_t(256) << 10;

// What the content of a compressed file may hold, from what its image declares: never more
// than the ceiling, and the metadata and the slack once for the whole file, however many
// images it holds.
namespace ContentBounds
{

// The product and sums of declared numbers, without overflow.
using Wide = unsigned __int128;

// Bits of one pixel of a PNG of this header (its 13 bytes of data); 0 for a colour type and
// bit depth that libpng refuses.
unsigned PngBitsPerPixel(const unsigned char* header);

// The fewest bytes that the rows declared by a PNG header (its 13 bytes of data) take before
// compression: each row starts with its filter byte; the passes of an interlaced image hold at
// least the pixels' bits. 0 for a header that libpng refuses.
Wide PngRowBytes(const unsigned char* header);

// What one PNG of this header can take when sound, besides the metadata and the chunks that
// every file shares: its pixel data twice over (deflate, chunks and flushes add far less), its
// signature, header and end.
Wide PngImageBytes(const unsigned char* header);

// What one bitmap image of an icon can take, from its header (40 bytes or more, of which
// `count` are given): the header, the colour table and the colour and mask rows, twice over.
// 0 for bytes that are no bitmap header.
Wide IconBitmapBytes(const unsigned char* header, size_t count);

// What an image of another format that declares `width` x `height` pixels can take: 64 bytes
// a pixel (four samples of 64 bits, twice over) hold every coding of the allowed formats,
// plain-text PNM included.
Wide DeclaredImageBytes(uint64_t width, uint64_t height);

// The whole content's bound for images that take `images` bytes together: the metadata, a
// 12-byte record per allowed chunk and the slack are added once, and the ceiling caps it.
uint64_t ContentBound(Wide images, const ImageDataBounds& bounds);

} // namespace ContentBounds

} // namespace Engine
