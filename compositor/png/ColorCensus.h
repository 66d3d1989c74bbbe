#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

namespace Engine
{

// What the image library's PNG writer looks at before it chooses a colour type:
// how many colours an image has (counted up to a limit), whether it has colour
// at all and whether it is opaque. With fewer than about 256 colours the library
// writes a palette, with grey only a grey image; fully transparent pixels count
// as one colour whatever lies under them.
class ColorCensus
{
public:
    // Colours beyond this number are not counted: the library's writer takes a palette
    // for at most 256 colours, and twice as many leave no doubt that it will not.
    static constexpr size_t Enough = 512;

    // Fills `count` rows from row `y` on with 8-bit RGBA; false with a text in `error`
    // when they cannot be had. Called from several threads at once.
    using RowReader = std::function<bool(int y, int count, unsigned char* rgba, std::string& error)>;

    // Counts the image's rows on `threads` threads, band by band, until it is plain
    // that it has enough colours and colour (with `wholeImage`, to the end, so that
    // opacity is known too). The result is the one of a single thread that counts the
    // bands in order and stops there, whichever thread is quicker: false when a band
    // that it would count cannot be read.
    static bool Take(const RowReader& read, size_t width, size_t height, bool wholeImage, unsigned threads,
                     ColorCensus& census);

    // Counts 8-bit RGBA pixels.
    void CountRgba(const unsigned char* pixels, size_t count);
    void Merge(const ColorCensus& other);

    size_t Colors() const { return colors.size(); }
    bool HasEnoughColors() const { return colors.size() >= Enough; }
    // An opaque pixel whose red, green and blue are not all the same.
    bool HasColor() const { return color; }
    bool IsOpaque() const { return opaque; }

private:
    std::unordered_set<uint32_t> colors;
    bool color = false;
    bool opaque = true;
};

} // namespace Engine
