#include "engine/CanvasWriter.h"

namespace Engine
{

namespace CanvasWriter
{

std::unique_ptr<PngCanvasWriter::Started> StartPng(const Magick::Image& canvas, const std::string& outputPath)
{
    return PngCanvasWriter::Start(canvas, outputPath);
}

void Write(Magick::Image& canvas, const std::string& path, const std::string& format,
           PngCanvasWriter::Started* started)
{
    if (format == "PNG" && PngCanvasWriter::Write(canvas, path, started))
        return;
    // What was started is of no use to the library's writer; its threads stop first.
    if (started)
        started->writer.reset();
    // The format is named, so that nothing in the path can choose another one.
    canvas.write(format + ":" + path);
}

} // namespace CanvasWriter

} // namespace Engine
