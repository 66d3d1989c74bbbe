#include "png/PngSettings.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <zlib.h>

namespace Engine
{

bool PngSettings::FromValues(size_t quality, const std::vector<std::pair<std::string, std::string>>& definitions,
                             PngSettings& settings)
{
    settings = PngSettings();
    if (quality == 0)
        quality = 75;
    const int level = static_cast<int>(std::min<size_t>(quality / 10, 9));
    const int filter = static_cast<int>(quality % 10);
    PngCompression& compression = settings.compression;
    // Below 10 the library compresses with Huffman codes only, at any level above 0.
    compression.level = level == 0 ? 1 : level;
    compression.strategy = level == 0 ? Z_HUFFMAN_ONLY : (filter == 8 || filter == 9) ? Z_RLE : Z_FILTERED;
    compression.adaptiveFilters = filter < 1 || filter > 4;

    for (const auto& [key, value] : definitions)
    {
        // A digit from 0 to `highest`, as the library accepts it; anything else it
        // refuses with a warning of its own.
        int digit = -1;
        auto takeDigit = [&value = value, &digit](int highest) {
            digit = value.size() == 1 && value[0] >= '0' && value[0] <= '0' + highest ? value[0] - '0' : -1;
            return digit >= 0;
        };
        if (key == "compression-level")
        {
            if (!takeDigit(9))
                return false;
            compression.level = digit;
        }
        else if (key == "compression-strategy")
        {
            if (!takeDigit(4))
                return false;
            compression.strategy = digit;
        }
        else if (key == "compression-filter")
        {
            if (!takeDigit(5))
                return false;
            compression.adaptiveFilters = digit == 0 || digit == 5;
        }
        else if (key == "bit-depth")
        {
            if (value != "8")
                return false;
        }
        else if (key == "color-type")
        {
            if (value != "2" && value != "6")
                return false;
            settings.colorType = value[0] - '0';
            settings.colorTypeAsked = true;
            settings.alphaFromOpacity = settings.colorType != 6;
        }
        else if (key != "exclude-chunk" && key != "exclude-chunks" && key != "include-chunk" &&
                 key != "include-chunks")
            return false;
    }
    return true;
}

bool PngSettings::FromImage(const Magick::Image& image, PngSettings& settings)
{
    // The library looks the definitions up in the image's options; walk a copy of them.
    MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(image.constImageInfo());
    std::vector<std::pair<std::string, std::string>> definitions;
    MagickCore::ResetImageOptionIterator(info);
    while (const char* option = MagickCore::GetNextImageOption(info))
    {
        if (strncasecmp(option, "png:", 4) != 0)
            continue;
        const char* value = MagickCore::GetImageOption(info, option);
        definitions.emplace_back(option + 4, value ? value : "");
        // Keys written in another case are left to the library to judge.
        if (std::strncmp(option, "png:", 4) != 0)
            definitions.back().first = std::string("?") + option;
    }
    // The writer takes the quality that the image is written with, not the one that a
    // reader found (a JPEG's): Magick++ sets both, a reader only the image's.
    const size_t quality = info->quality;
    MagickCore::DestroyImageInfo(info);
    return FromValues(quality, definitions, settings);
}

} // namespace Engine
