/*
 * Gathers the distinct colours of RGBA pixels up to a limit, along with whether an opaque pixel is
 * not grey and whether all are opaque; Merge joins censuses taken separately.
 */
#include "engine/ColorCensus.h"

namespace Engine
{

void ColorCensus::CountRgba(const unsigned char* pixels, size_t count)
{
    uint32_t previous = 0;
    bool havePrevious = false;
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* p = pixels + 4 * i;
        const uint32_t alpha = p[3];
        if (alpha != 255)
            opaque = false;
        else if (!color && (p[0] != p[1] || p[1] != p[2]))
            color = true;
        if (colors.size() >= Enough)
        {
            // With the set full only the two flags can still change, and each changes just once,
            // so the scan ends when both have.
            if (color && !opaque)
                return;
            continue;
        }
        const uint32_t key = alpha == 0 ? 0 : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | alpha);
        // Runs of one colour are common; look each run up once.
        if (havePrevious && key == previous)
            continue;
        previous = key;
        havePrevious = true;
        colors.insert(key);
    }
}

void ColorCensus::Merge(const ColorCensus& other)
{
    color = color || other.color;
    opaque = opaque && other.opaque;
    for (uint32_t key : other.colors)
    {
        if (colors.size() >= Enough)
            break;
        colors.insert(key);
    }
}

} // namespace Engine
