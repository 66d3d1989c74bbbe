#pragma once

#include <string>
#include <Magick++.h>

namespace Engine
{

// Reads PNG tiles with libpng on the calling thread.
//
// The image library's PNG reader decodes one image at a time in the whole process, so
// tile workers that read PNG only wait for each other. This reader decodes the pixels
// itself and takes the image's record (size, class, colour map, gamma, chromaticities,
// background, resolution, profiles, dates) from the library's ping, which stops before
// the pixel data and so holds the library's lock only briefly; it then adds what the
// library's full read adds after the ping. It accepts only files of the kinds for which
// both readers were compared: any other chunk, kind, warning or error of libpng leaves
// the file to the library's reader, which then reports it as it always did.
class PngTileReader
{
public:
    // Reads the file at `path` (absolute, naming a regular file) into `image`: true when
    // the image holds exactly what the library's reader would give, false when the
    // file must be read by the library instead (image then unchanged).
    static bool Read(const std::string& path, Magick::Image& image);

    // Bytes of decoded rows above which a file is left to the library, whose pixel
    // cache may live on disk.
    static constexpr size_t MaxDecodedBytes = size_t(1) << 30;

private:
    static bool Decode(const std::string& path, Magick::Image& image);
};

} // namespace Engine
