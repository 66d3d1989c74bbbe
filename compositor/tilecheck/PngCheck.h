#pragma once

#include <cstdint>
#include <wx/string.h>

#include "tilecheck/ContentBounds.h"
#include "tilecheck/PngChunkWalker.h"

namespace Engine
{

// What the PNGs of one file have taken of the bounds so far: an icon holds many.
struct PngSpent
{
    uint64_t metadata = 0;
    uint64_t others = 0;
};

// Checks the PNG that `chunks` walks, if it is one, adding what it takes to `spent`.
//
// A header can claim 16000 x 16000 pixels over a few bytes of data, and the library would
// make the whole pixel cache (and the canvas would be laid out for it) before the data runs
// out. The declared rows, compressed, cannot be smaller than 1/1032 of their raw size (the
// most that deflate expands), so the pixel data chunks must hold at least that; their start
// must inflate, as far as the bounds say, into rows that libpng takes. Compressed metadata is
// expanded to its end, however its blocks fall, until the bound of all of it together. A
// header that the library refuses by itself passes: it costs nothing.
bool CheckPng(PngChunkWalker& chunks, const wxString& shown, wxString& error, const ImageDataBounds& bounds,
              PngSpent& spent);

} // namespace Engine
