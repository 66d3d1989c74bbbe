#pragma once

#include <memory>
#include <string>
#include <Magick++.h>

#include "engine/PngSettings.h"
#include "engine/PngWriter.h"

namespace Engine
{

class CanvasRows;

// Writes the compound image to its file.
namespace CanvasWriter
{

// A PNG being compressed while the canvas is still drawn: rows that are final are
// handed over with RowsReady. Its threads read the canvas, so it must go before
// the canvas does.
struct StartedPng
{
    StartedPng();
    ~StartedPng();
    void RowsReady(int rows);

    PngSettings settings;
    std::unique_ptr<CanvasRows> rows;
    std::unique_ptr<PngWriter> writer;
};

// Starts compressing for an output file while the canvas is drawn, where this
// program's writer is likely to write it (see WritePng); null otherwise.
std::unique_ptr<StartedPng> StartPng(const Magick::Image& canvas, const std::string& outputPath);

// PNG goes through this program's own writer, which encodes on all cores, wherever
// it writes the file that the library's writer would write (same pixels, colour
// type, settings and chunks); everything else, and PNG that it cannot follow, is
// written by the library as before. Errors arrive as the library's exceptions.
// The format is the output's, as the library names it ("PNG", "JPG", ...); the path
// is only a place. A started PNG is used (or dropped) here.
void Write(Magick::Image& canvas, const std::string& path, const std::string& format,
           StartedPng* started = nullptr);

// This program's PNG writer alone: false, with nothing left to rely on in the file,
// when the library's writer must write this image; throws when writing fails.
bool WritePng(Magick::Image& canvas, const std::string& path, StartedPng* started = nullptr);

} // namespace CanvasWriter

} // namespace Engine
