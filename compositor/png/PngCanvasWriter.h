#pragma once

#include <memory>
#include <string>
#include <Magick++.h>

#include "png/PngSettings.h"
#include "png/PngWriter.h"

namespace Engine
{

class CanvasRows;

// The compound image (or the image of -convert) written as PNG by this program's own
// writer, which encodes on all cores, wherever it writes the file that the library's
// writer would write (same pixels, colour type, settings and chunks).
namespace PngCanvasWriter
{

// A PNG being compressed while the canvas is still drawn: rows that are final are
// handed over with RowsReady. Its threads read the canvas, so it must go before
// the canvas does.
struct Started
{
    Started();
    ~Started();
    void RowsReady(int rows);

    PngSettings settings;
    std::unique_ptr<CanvasRows> rows;
    std::unique_ptr<PngWriter> writer;
};

// Starts compressing for an output file while the canvas is drawn, where this
// program's writer is likely to write it (see Write); null otherwise.
std::unique_ptr<Started> Start(const Magick::Image& canvas, const std::string& outputPath);

// False, with nothing left to rely on in the file, when the library's writer must
// write this image; throws the library's exception when writing fails. A started
// PNG is used (or dropped) here.
bool Write(Magick::Image& canvas, const std::string& path, Started* started = nullptr);

} // namespace PngCanvasWriter

} // namespace Engine
