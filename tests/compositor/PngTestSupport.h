#pragma once

// Reading PNG files in tests: their chunks as they are, and their pixels through
// libpng's own reader with every check on.

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace PngTest
{

struct Chunk
{
    std::string type;
    std::string data;
};

inline std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline uint32_t Uint32At(const std::string& bytes, size_t at)
{
    return uint32_t(static_cast<unsigned char>(bytes[at])) << 24 | uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8 | uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}

// The chunks of a PNG file in order; empty when it is no PNG file.
inline std::vector<Chunk> Chunks(const std::string& path)
{
    const std::string bytes = FileBytes(path);
    std::vector<Chunk> chunks;
    if (bytes.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0)
        return chunks;
    for (size_t at = 8; at + 12 <= bytes.size();)
    {
        const size_t length = Uint32At(bytes, at);
        chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
        at += length + 12;
    }
    return chunks;
}

// The zlib stream of the image data: every IDAT chunk's data joined.
inline std::string ImageDataStream(const std::vector<Chunk>& chunks)
{
    std::string stream;
    for (const Chunk& chunk : chunks)
        if (chunk.type == "IDAT")
            stream += chunk.data;
    return stream;
}

// The filtered rows that the zlib stream holds; empty when it does not inflate.
inline std::string Inflate(const std::string& stream)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::string();
    std::string out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK)
    {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END ? out : std::string();
}

struct Decoded
{
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = -1;
    int interlace = -1;
    // Rows as stored: 3 or 4 bytes per pixel for RGB and RGBA.
    std::vector<unsigned char> pixels;
};

namespace Detail
{

struct Failure
{
    std::jmp_buf jump;
    std::string message;
};

inline void OnError(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
    failure->message = message;
    std::longjmp(failure->jump, 1);
}

// Warnings count as errors here: a writer's file must give none.
inline void OnWarning(png_structp png, png_const_charp message)
{
    OnError(png, message);
}

} // namespace Detail

// Reads a PNG with libpng: checksums of every chunk and of the zlib stream are
// checked, benign errors and warnings fail, and the file is read to its end.
inline Decoded ReadStrictly(const std::string& path)
{
    Decoded result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        result.error = "cannot open " + path;
        return result;
    }
    Detail::Failure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, Detail::OnError, Detail::OnWarning);
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(failure.jump) == 0)
    {
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_set_benign_errors(png, 0);
        png_init_io(png, file);
        png_read_info(png, info);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.bitDepth = png_get_bit_depth(png, info);
        result.colorType = png_get_color_type(png, info);
        result.interlace = png_get_interlace_type(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        result.pixels.resize(rowBytes * result.height);
        for (uint32_t y = 0; y < result.height; ++y)
            rows.push_back(result.pixels.data() + y * rowBytes);
        png_read_image(png, rows.data());
        png_read_end(png, endInfo);
        result.ok = true;
    }
    else
        result.error = failure.message;
    png_destroy_read_struct(&png, &info, &endInfo);
    std::fclose(file);
    return result;
}

} // namespace PngTest
