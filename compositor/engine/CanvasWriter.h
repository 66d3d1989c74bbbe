#pragma once

#include <memory>
#include <string>
#include <Magick++.h>

#include "png/PngCanvasWriter.h"

namespace Engine
{

// Writes the compound image, or the image of -convert, to its file.
namespace CanvasWriter
{

// Starts compressing for an output file while the canvas is drawn, where this
// program's PNG writer is likely to write it; null otherwise.
std::unique_ptr<PngCanvasWriter::Started> StartPng(const Magick::Image& canvas, const std::string& outputPath);

// PNG goes through this program's own writer wherever it writes the file that the
// library's writer would write; everything else, and PNG that it cannot follow, is
// written by the library as before. Errors arrive as the library's exceptions.
// The format is the output's, as the library names it ("PNG", "JPG", ...); the path
// is only a place. A started PNG is used (or dropped) here.
void Write(Magick::Image& canvas, const std::string& path, const std::string& format,
           PngCanvasWriter::Started* started = nullptr);

} // namespace CanvasWriter

} // namespace Engine
