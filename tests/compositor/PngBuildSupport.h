#pragma once

// PNG files put together chunk by chunk, so that a test decides every byte: the kind of
// pixels, interlacing, and which chunks stand before and after the pixel data.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace PngBuild
{

using Chunks = std::vector<std::pair<std::string, std::string>>;

inline std::string Uint32(uint32_t value)
{
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
}

inline std::string Uint16(uint16_t value)
{
    return std::string{static_cast<char>(value >> 8), static_cast<char>(value)};
}

inline std::string Chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Uint32(static_cast<uint32_t>(data.size())) + body + Uint32(static_cast<uint32_t>(crc));
}

inline std::string Deflate(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

inline int Channels(int colorType)
{
    switch (colorType)
    {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
    }
}

struct Image
{
    uint32_t width = 3;
    uint32_t height = 2;
    int colorType = 6;
    int bitDepth = 8;
    bool interlaced = false;
    // Samples of every pixel, row by row; each value fits the bit depth.
    std::vector<uint16_t> samples;
    Chunks before;
    Chunks after;
};

// Row bytes of `samples` for pixels [x0, x0 + step, ...) of one row, filter byte first.
inline std::string Row(const Image& image, uint32_t y, uint32_t x0, uint32_t step)
{
    const int channels = Channels(image.colorType);
    std::string row(1, '\0');
    unsigned bits = 0;
    unsigned accumulator = 0;
    for (uint32_t x = x0; x < image.width; x += step)
    {
        for (int c = 0; c < channels; ++c)
        {
            const uint16_t value = image.samples[(size_t(y) * image.width + x) * channels + c];
            if (image.bitDepth == 16)
                row += Uint16(value);
            else if (image.bitDepth == 8)
                row += static_cast<char>(value);
            else
            {
                accumulator = (accumulator << image.bitDepth) | value;
                bits += image.bitDepth;
                if (bits == 8)
                {
                    row += static_cast<char>(accumulator);
                    bits = accumulator = 0;
                }
            }
        }
    }
    if (bits > 0)
        row += static_cast<char>(accumulator << (8 - bits));
    return row;
}

// The rows of the pixel data before compression, pass by pass for an interlaced image.
inline std::string Rows(const Image& image)
{
    std::string raw;
    if (!image.interlaced)
    {
        for (uint32_t y = 0; y < image.height; ++y)
            raw += Row(image, y, 0, 1);
    }
    else
    {
        // The seven passes of Adam7: start and step in x and y.
        const uint32_t passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                       {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
        for (const auto& pass : passes)
        {
            if (pass[0] >= image.width)
                continue;
            for (uint32_t y = pass[2]; y < image.height; y += pass[3])
                raw += Row(image, y, pass[0], pass[1]);
        }
    }
    return raw;
}

// The file of the image with `rows` as its pixel data before compression.
inline std::string BytesOfRows(const Image& image, const std::string& rows)
{
    std::string header = Uint32(image.width) + Uint32(image.height);
    header += static_cast<char>(image.bitDepth);
    header += static_cast<char>(image.colorType);
    header += std::string("\0\0", 2);
    header += static_cast<char>(image.interlaced ? 1 : 0);

    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += Chunk("IHDR", header);
    for (const auto& chunk : image.before)
        bytes += Chunk(chunk.first, chunk.second);
    bytes += Chunk("IDAT", Deflate(rows));
    for (const auto& chunk : image.after)
        bytes += Chunk(chunk.first, chunk.second);
    bytes += Chunk("IEND", "");
    return bytes;
}

inline std::string Bytes(const Image& image)
{
    return BytesOfRows(image, Rows(image));
}

} // namespace PngBuild
