#pragma once

#include <string>
#include <Magick++.h>

#include "png/PngWriter.h"

namespace Engine
{

// Rows of the canvas as 8-bit RGBA, rounded exactly as the library's writer rounds
// them. A canvas in memory (or mapped into it) is read in place, which is safe for
// rows that are no longer drawn on while other rows are; one on disk is read through
// the library, on each thread through a cache view of its own: the image's own view
// gives every thread that is not the library's the same buffer.
class CanvasRows
{
public:
    CanvasRows(const MagickCore::Image* image, bool alphaFromOpacity);

    bool InMemory() const { return pixels != nullptr; }

    // Rows y to y + count - 1 into `rgba`; false with the library's reason.
    bool Read(int y, int count, unsigned char* rgba, std::string& error) const;

    // The rows as the writer takes them: RGBA, or RGB without the alpha.
    PngWriter::RowSource Source(int channels) const;

private:
    void Convert(const MagickCore::PixelPacket* p, size_t count, unsigned char* rgba) const;

    const MagickCore::Image* image;
    bool alphaFromOpacity;
    const MagickCore::PixelPacket* pixels = nullptr;
};

} // namespace Engine
