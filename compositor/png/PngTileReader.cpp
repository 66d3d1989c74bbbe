#include "png/PngTileReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tilecheck/PngChunkWalker.h"

namespace Engine
{

namespace
{

// Chunks whose effect on the library's image is known; any other chunk, also one
// that libpng keeps as unknown, leaves the file to the library.
constexpr png_uint_32 KnownChunks = PNG_INFO_gAMA | PNG_INFO_sBIT | PNG_INFO_cHRM | PNG_INFO_PLTE | PNG_INFO_tRNS |
                                    PNG_INFO_bKGD | PNG_INFO_pHYs | PNG_INFO_tIME | PNG_INFO_iCCP | PNG_INFO_sRGB |
                                    PNG_INFO_IDAT;

// Bounds for the ancillary chunks of a hostile file (texts, profiles, unknown chunks),
// decompressed: at most 64 MiB in all. libpng stops with an error at these, and the
// library then reads the file with its own bounds.
constexpr png_uint_32 MaxCachedChunks = 64;
constexpr png_alloc_size_t MaxChunkBytes = png_alloc_size_t(1) << 20;

// What the libpng callbacks report back; plain data, since libpng jumps over frames.
struct Outcome
{
    bool warned = false;
};

void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// A warning means libpng repaired or dropped something; the library may report it.
void OnWarning(png_structp png, png_const_charp)
{
    static_cast<Outcome*>(png_get_error_ptr(png))->warned = true;
}

// libpng returns to the setjmp of the function that called it when it fails: these
// functions hold nothing that needs a destructor.
bool ReadInfo(png_structp png, png_infop info, FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    return true;
}

bool ReadPixels(png_structp png, png_infop info, png_infop end, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, end);
    (void)info;
    return true;
}

bool SetTransforms(png_structp png, png_infop info, int bitDepth, int colorType)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // One byte per palette index; 16-bit samples in the machine's order.
    if (colorType == PNG_COLOR_TYPE_PALETTE && bitDepth < 8)
        png_set_packing(png);
    if (bitDepth == 16)
        png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

// Walks the chunks behind the signature up to IEND: each must lie within the file, and
// only pixel data may be larger than the bound of ancillary chunks. libpng allocates and
// clears a chunk's claimed size before it finds the file too short.
bool ChunksFit(FILE* file)
{
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
        return false;
    PngChunkWalker chunks(fileno(file), static_cast<uint64_t>(info.st_size));
    PngChunk chunk;
    while (chunks.Next(chunk))
    {
        if (!chunk.whole || (!chunk.Is("IDAT") && chunk.length > MaxChunkBytes))
            return false;
    }
    return chunks.Stopped() == PngChunkWalker::Stop::End;
}

struct PngReadDeleter
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    ~PngReadDeleter()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    }
};

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

// Text keys that the library's property store turns into settings of the image, or
// that it sets itself: such chunks are left to the library.
bool IsPlainTextKey(const char* key)
{
    static const char* const special[] = {
        "background", "bias",   "colorspace",       "compose",   "compress",  "compression",   "delay",
        "density",    "dispose", "gamma",           "gravity",   "intensity", "intent",        "interlace",
        "interpolate", "iterations", "loop",        "page",      "pixel-intensity", "rendering-intent",
        "resolution", "tile-offset", "type",        "units",     "version",
        "exif",       "icc",     "iptc",            "xmp",       "8bim",      "filename",      "magick",
        "signature",  "profile", "date",            "png",       "raw profile type"};
    std::string lower;
    for (const char* c = key; *c; ++c)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (lower.empty())
        return false;
    for (const char* name : special)
    {
        const size_t length = std::strlen(name);
        if (lower.compare(0, length, name) == 0)
            return false;
    }
    for (char c : lower)
    {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '_' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Text values the library stores as they are: printable ASCII, tabs and line breaks.
bool IsPlainText(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || c == 0 || (c < 0x20 && c != '\n' && c != '\t' && c != '\r'))
            return false;
    }
    return true;
}

// The library's name of a PNG rendering intent.
const char* IntentText(MagickCore::RenderingIntent intent, int& number)
{
    switch (intent)
    {
    case MagickCore::PerceptualIntent: number = 0; return "Perceptual Intent";
    case MagickCore::RelativeIntent: number = 1; return "Relative Intent";
    case MagickCore::SaturationIntent: number = 2; return "Saturation Intent";
    case MagickCore::AbsoluteIntent: number = 3; return "Absolute Intent";
    default: return nullptr;
    }
}

const char* IntentName(int number)
{
    static const char* const names[] = {"Perceptual Intent", "Relative Intent", "Saturation Intent", "Absolute Intent"};
    return number >= 0 && number < 4 ? names[number] : nullptr;
}

inline MagickCore::Quantum FromByte(unsigned value)
{
    return static_cast<MagickCore::Quantum>(257.0 * value);
}

} // namespace

bool PngTileReader::Read(const std::string& path, Magick::Image& image)
{
    try
    {
        return Decode(path, image);
    }
    catch (const std::bad_alloc&)
    {
        // The library may still manage with its pixel cache on disk.
        return false;
    }
}

bool PngTileReader::Decode(const std::string& path, Magick::Image& image)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    unsigned char signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0 || !ChunksFit(file.get()))
        return false;

    Outcome outcome;
    PngReadDeleter reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &outcome, OnError, OnWarning);
    if (!reader.png)
        return false;
    reader.info = png_create_info_struct(reader.png);
    reader.end = png_create_info_struct(reader.png);
    if (!reader.info || !reader.end)
        return false;
    png_structp png = reader.png;
    png_set_sig_bytes(png, sizeof signature);

    // The header must fit the library's own limits before anything is allocated.
    const uint64_t maxWidth = std::min<uint64_t>(MagickCore::GetMagickResourceLimit(MagickCore::WidthResource), 0x7fffffff);
    const uint64_t maxHeight = std::min<uint64_t>(MagickCore::GetMagickResourceLimit(MagickCore::HeightResource), 0x7fffffff);
    png_set_user_limits(png, static_cast<png_uint_32>(maxWidth), static_cast<png_uint_32>(maxHeight));
    png_set_chunk_cache_max(png, MaxCachedChunks);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    // Every chunk that libpng does not know is kept, so that it can be seen and refused.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    if (!ReadInfo(png, reader.info, file.get()) || outcome.warned)
        return false;

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, reader.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
    const bool gray = (colorType & PNG_COLOR_MASK_COLOR) == 0;
    // Grey of fewer than 8 bits is scaled by the library in its own way.
    if (bitDepth < 8 && !palette)
        return false;
    if (width == 0 || height == 0 || uint64_t(width) * height > MagickCore::GetMagickResourceLimit(MagickCore::AreaResource))
        return false;
    if (!SetTransforms(png, reader.info, bitDepth, colorType) || outcome.warned)
        return false;
    const size_t rowBytes = png_get_rowbytes(png, reader.info);
    const int channels = png_get_channels(png, reader.info);
    const size_t sampleBytes = bitDepth == 16 ? 2 : 1;
    if (rowBytes != size_t(width) * channels * sampleBytes || rowBytes > MaxDecodedBytes / height)
        return false;

    std::vector<unsigned char> pixels(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    if (!ReadPixels(png, reader.info, reader.end, rows.data()) || outcome.warned)
        return false;

    // Only chunks whose effect is known; behind the pixels only texts, since the
    // library's ping does not see the chunks there.
    for (png_infop info : {reader.info, reader.end})
    {
        if (png_get_valid(png, info, info == reader.end ? ~png_uint_32(PNG_INFO_IDAT) : ~KnownChunks) != 0)
            return false;
        png_unknown_chunkp unknown = nullptr;
        if (png_get_unknown_chunks(png, info, &unknown) != 0)
            return false;
    }

    // The texts of both parts, as the library's reader keeps them.
    std::vector<std::pair<std::string, std::string>> texts;
    for (png_infop info : {reader.info, reader.end})
    {
        png_textp text = nullptr;
        const int count = png_get_text(png, info, &text, nullptr);
        for (int i = 0; i < count; ++i)
        {
            if (text[i].compression != PNG_TEXT_COMPRESSION_NONE && text[i].compression != PNG_TEXT_COMPRESSION_zTXt)
                return false;
            const char* key = text[i].key;
            const bool date = std::strcmp(key, "date:create") == 0 || std::strcmp(key, "date:modify") == 0;
            if (!date && (!IsPlainTextKey(key) || !IsPlainText(text[i].text, text[i].text_length)))
                return false;
            // The library sets the file's own dates over those of the chunks.
            texts.emplace_back(date ? std::string() : std::string(key), std::string(text[i].text, text[i].text_length));
        }
    }

    // Chromaticities other than those of sRGB, or without sRGB's gamma, make the library's
    // reader drop its assumption of sRGB in ways not compared here.
    const png_fixed_point srgbGamma = 45455;
    png_fixed_point fileGamma = 0;
    const bool hasGamma = png_get_gAMA_fixed(png, reader.info, &fileGamma) != 0;
    if (png_get_valid(png, reader.info, PNG_INFO_cHRM) && !png_get_valid(png, reader.info, PNG_INFO_sRGB))
    {
        png_fixed_point c[8];
        if (!hasGamma || fileGamma != srgbGamma ||
            !png_get_cHRM_fixed(png, reader.info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]))
            return false;
        const png_fixed_point srgb[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
        if (!std::equal(c, c + 8, srgb))
            return false;
    }

    // Whether the library's reader keeps assuming sRGB for a gamma other than sRGB's
    // depends on the value in ways not followed here (fuzzing found 0.66368 dropped where
    // others are kept): only sRGB's own gamma, or an sRGB chunk, is taken here.
    if (hasGamma && fileGamma != srgbGamma && !png_get_valid(png, reader.info, PNG_INFO_sRGB))
        return false;

    // The palette with its transparency, or the grey value that is transparent.
    png_colorp colors = nullptr;
    int colorCount = 0;
    if (palette && !png_get_PLTE(png, reader.info, &colors, &colorCount))
        return false;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    const bool transparency = png_get_tRNS(png, reader.info, &alphas, &alphaCount, &key) != 0;

    // The library's record of the file: it reads the chunks before the pixels only.
    Magick::Image pinged;
    try
    {
        pinged.ping(path);
    }
    catch (const Magick::Exception&)
    {
        return false;
    }
    MagickCore::Image* header = pinged.image();
    if (header->columns != width || header->rows != height || header->next != nullptr)
        return false;
    // The library keeps a colour map for palettes, with their own colours, and for 8-bit
    // grey, with all 256 values; the pixels refer to it (as indexes too when colour-mapped).
    const bool mapped = header->storage_class == MagickCore::PseudoClass;
    const bool greyMap = gray && bitDepth == 8 && channels == 1;
    if (header->colormap || mapped)
    {
        if (!header->colormap || !((palette && header->colors == static_cast<size_t>(colorCount)) ||
                                   (greyMap && header->colors == 256)))
            return false;
    }
    else if (palette)
        return false;

    // A copy of the record with a pixel cache of its own: the ping's cache only streams,
    // and a copy of a pinged image gets a cache without pixels.
    header->ping = MagickCore::MagickFalse;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::Image* record = MagickCore::CloneImage(header, width, height, MagickCore::MagickTrue, exception);
    if (!record)
    {
        MagickCore::DestroyExceptionInfo(exception);
        return false;
    }
    Magick::Image result(record);

    // The full read applies the transparency to the colour map.
    if (record->colormap && transparency)
    {
        if (palette)
        {
            for (int i = 0; i < alphaCount && i < colorCount; ++i)
                record->colormap[i].opacity = QuantumRange - FromByte(alphas[i]);
        }
        else if (key && key->gray < 256)
            record->colormap[key->gray].opacity = QuantumRange;
    }

    // The pixels, in the library's scale.
    bool filled = true;
    const bool wide = bitDepth == 16;
    const bool matte = record->matte != MagickCore::MagickFalse;
    for (png_uint_32 y = 0; filled && y < height; ++y)
    {
        MagickCore::PixelPacket* q = MagickCore::QueueAuthenticPixels(record, 0, y, width, 1, exception);
        MagickCore::IndexPacket* indexes = MagickCore::GetAuthenticIndexQueue(record);
        if (!q || (mapped && !indexes))
        {
            filled = false;
            break;
        }
        const unsigned char* row = rows[y];
        for (png_uint_32 x = 0; x < width; ++x)
        {
            unsigned sample[4];
            for (int c = 0; c < channels; ++c)
            {
                if (wide)
                {
                    uint16_t value;
                    std::memcpy(&value, row + (size_t(x) * channels + c) * 2, 2);
                    sample[c] = value;
                }
                else
                    sample[c] = row[size_t(x) * channels + c];
            }
            MagickCore::PixelPacket& p = q[x];
            if (palette || mapped)
            {
                const unsigned index = sample[0];
                if (index >= record->colors)
                {
                    filled = false;
                    break;
                }
                if (mapped)
                    indexes[x] = static_cast<MagickCore::IndexPacket>(index);
                p = record->colormap[index];
                continue;
            }
            auto scale = [&](unsigned v) { return wide ? static_cast<MagickCore::Quantum>(v) : FromByte(v); };
            const unsigned top = wide ? 65535 : 255;
            const int colorChannels = gray ? 1 : 3;
            p.red = scale(sample[0]);
            p.green = gray ? p.red : scale(sample[1]);
            p.blue = gray ? p.red : scale(sample[2]);
            unsigned alpha = top;
            if (channels > colorChannels)
                alpha = sample[colorChannels];
            else if (transparency && key)
            {
                const bool keyed = gray ? sample[0] == key->gray
                                        : sample[0] == key->red && sample[1] == key->green && sample[2] == key->blue;
                if (keyed)
                    alpha = 0;
            }
            p.opacity = matte ? QuantumRange - scale(alpha) : 0;
        }
        if (filled && !MagickCore::SyncAuthenticPixels(record, exception))
            filled = false;
    }
    const bool failed = exception->severity != MagickCore::UndefinedException;
    MagickCore::DestroyExceptionInfo(exception);
    if (!filled || failed)
        return false;
    // Pixels that come from the file do not make the image modified.
    record->taint = MagickCore::MagickFalse;

    // What the full read adds to the record of the ping.
    if (!texts.empty())
    {
        for (const auto& text : texts)
            if (!text.first.empty())
                MagickCore::SetImageProperty(record, text.first.c_str(), text.second.c_str());
        MagickCore::SetImageProperty(record, "png:text",
                                     (std::to_string(texts.size()) + " tEXt/zTXt/iTXt chunks were found").c_str());
    }
    if (png_get_valid(png, reader.info, PNG_INFO_tRNS))
        MagickCore::SetImageProperty(record, "png:tRNS", "chunk was found");
    if (png_get_valid(png, reader.info, PNG_INFO_bKGD))
        MagickCore::SetImageProperty(record, "png:bKGD", "chunk was found (see Background color, above)");
    if (png_get_valid(png, reader.info, PNG_INFO_cHRM))
        MagickCore::SetImageProperty(record, "png:cHRM", "chunk was found (see Chromaticity, above)");
    if (png_get_valid(png, reader.info, PNG_INFO_iCCP))
        MagickCore::SetImageProperty(record, "png:iCCP", "chunk was found");
    double gamma = 0;
    if (png_get_gAMA(png, reader.info, &gamma))
    {
        char text[64];
        std::snprintf(text, sizeof text, "gamma=%.8g (See Gamma, above)", gamma);
        MagickCore::SetImageProperty(record, "png:gAMA", text);
    }
    // The intent of an sRGB chunk as it stands; else the one the library assumes.
    int intent = 0;
    const char* name = IntentText(record->rendering_intent, intent);
    if (png_get_sRGB(png, reader.info, &intent))
        name = IntentName(intent);
    // A colour profile takes the place of the assumed sRGB.
    const bool profiled = png_get_valid(png, reader.info, PNG_INFO_iCCP) ||
                          MagickCore::GetImageProfile(record, "icc") != nullptr;
    if (name && !profiled)
    {
        char text[64];
        std::snprintf(text, sizeof text, "intent=%d (%s)", intent, name);
        MagickCore::SetImageProperty(record, "png:sRGB", text);
    }
    png_uint_32 xResolution = 0;
    png_uint_32 yResolution = 0;
    int units = 0;
    if (png_get_pHYs(png, reader.info, &xResolution, &yResolution, &units))
    {
        char text[96];
        std::snprintf(text, sizeof text, "x_res=%u, y_res=%u, units=%d", static_cast<unsigned>(xResolution),
                      static_cast<unsigned>(yResolution), units);
        MagickCore::SetImageProperty(record, "png:pHYs", text);
    }

    image = result;
    return true;
}

} // namespace Engine
