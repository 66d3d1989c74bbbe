#pragma once

#include <string>
#include <Magick++.h>

namespace Engine
{

// Writes the compound image to its file.
namespace CanvasWriter
{

// PNG goes through this program's own writer, which encodes on all cores, wherever
// it writes the file that the library's writer would write (same pixels, colour
// type, settings and chunks); everything else, and PNG that it cannot follow, is
// written by the library as before. Errors arrive as the library's exceptions.
void Write(Magick::Image& canvas, const std::string& path);

// This program's PNG writer alone: false, with nothing left to rely on in the file,
// when the library's writer must write this image; throws when writing fails.
bool WritePng(Magick::Image& canvas, const std::string& path);

} // namespace CanvasWriter

} // namespace Engine
