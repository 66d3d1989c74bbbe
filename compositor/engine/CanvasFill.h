#pragma once

#include <Magick++.h>

namespace Engine
{

// Fills a new canvas with its background colour on every core.
//
// The library fills an image with one thread, and the first write to each page of a
// new canvas of gigabytes is where its time goes: on a virtual machine every page
// fault costs the host's work too. A 10240x10240 canvas took 5 s to be filled on one
// core, against about 1 s on eight.
namespace CanvasFill
{

// Sets every pixel of `canvas` to `color` exactly as the library's own fill (`erase`
// with `color` as the background colour) does, with the same changes to the image's
// settings; the image's background colour stays as it was. A canvas that is not held
// in memory, or a fill that fails, is left to the library's fill on this thread, which
// throws what it throws.
void Fill(Magick::Image& canvas, const Magick::Color& color, unsigned threads);

} // namespace CanvasFill

} // namespace Engine
