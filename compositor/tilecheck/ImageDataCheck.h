#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <wx/string.h>

namespace Engine
{

// What a PNG's data may cost before the image library reads it.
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
    // What the content of a compressed file may hold beyond what its images can take: the
    // library expands a bzip2 file whole onto disk before any coder reads it.
    uint64_t wrappedSlackBytes = uint64_t(1) << 20;
};

// The buffers through which compressed metadata is expanded: the compressed bytes read
// at once, and the room for what they expand to at once. A zlib stream must be read to its
// end however its blocks fall across them.
constexpr size_t ImageDataPieceBytes = size_t(64) << 10;
constexpr size_t ImageDataExpandBytes = size_t(256) << 10;

// Checks an image file's data against what its header and chunks declare, before the
// image library reads it and takes memory or disk for it.
//
// PNG: a header can claim 16000 x 16000 pixels over a few bytes of data, and the library
// would make the whole pixel cache (and the canvas would be laid out for it) before the
// data runs out. The declared rows, compressed, cannot be smaller than 1/1032 of their
// raw size (the most that deflate expands), so the IDAT chunks must hold at least that;
// their start must inflate, as far as the bounds say, into rows that libpng takes.
// Compressed metadata is expanded here to its end, however its blocks fall, until the
// bound of all of it together.
//
// Icon and cursor files (ICO, CUR) may hold PNGs, which the library's PNG coder decodes:
// their directory must lie within the file, and every PNG in it gets the checks of a PNG
// file, within the bounds of the file as a whole.
//
// Which bytes reach which coder is the library's choice (CoderRules): a file compressed with
// gzip or bzip2 is judged on its content, read as a stream that stops at the first bound it
// passes. Its content may hold no more than what its PNG (or the images of its icon) can take
// and the slack, and content that no allowed format reads is refused before the library
// expands it.
//
// Other formats are taken as they are: their coders check the data size themselves
// where they can, and some codings (progressive JPEG, JPEG 2000, run-length and LZW
// variants) give no sound bound from the file's size.
bool CheckImageData(const std::string& path, const wxString& shown, wxString& error,
                    const ImageDataBounds& bounds = ImageDataBounds());

} // namespace Engine
