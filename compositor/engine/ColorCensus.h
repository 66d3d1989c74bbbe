#pragma once

#include <cstddef>
#include <cstdint>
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
    // Colours beyond this number are not counted.
    static constexpr size_t Enough = 512;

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
