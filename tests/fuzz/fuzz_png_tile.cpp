// The PNG data check and tile reader. The data check must let a file through exactly
// when its metadata and the start of its pixel data stay within the bounds, as a plain
// model that inflates every stream whole in memory finds them: it refuses every file
// that would cost more, and every file it lets through expands within them. Whatever
// file the tile reader then takes, the library must read without a remark into the
// same pixels and the same record; neither may crash or leak on any file.
//
// An input that starts with "g" or "b" is a PNG (the signature put in place of its first
// eight bytes) that the tile holds compressed with gzip or bzip2, which must also have a header
// that the PNG coder takes; one that starts with "i"
// is the one image of an icon, and "j" the same icon compressed with gzip: the check must
// judge the PNG that the library decodes from it as the model judges it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include <Magick++.h>
#include <bzlib.h>
#include <zlib.h>

#include "FuzzSupport.h"
#include "ImageDumpSupport.h"
#include "tilecheck/ImageDataCheck.h"
#include "png/PngTileReader.h"

namespace
{

// A folder of the run's own in TMPDIR, with the tile of the input at hand.
std::string folder;
std::string path;
std::string iconPath;

void RemoveFolder()
{
    unlink(path.c_str());
    unlink(iconPath.c_str());
    rmdir(folder.c_str());
}

// The tile goes once an input is done, whatever the outcome.
struct TileFile
{
    ~TileFile()
    {
        unlink(path.c_str());
        unlink(iconPath.c_str());
    }
};

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, bytes.size()));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> Bzip2(const std::vector<uint8_t>& bytes)
{
    unsigned int size = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 600);
    std::vector<uint8_t> out(size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                             reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                             static_cast<unsigned int>(bytes.size()), 1, 0, 0);
    out.resize(size);
    return out;
}

// An icon file of one image.
std::vector<uint8_t> Icon(const std::vector<uint8_t>& image)
{
    const uint32_t size = static_cast<uint32_t>(image.size());
    std::vector<uint8_t> bytes = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    for (uint32_t value : {size, uint32_t(6 + 16)})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Mutations would almost always break a chunk's checksum, and libpng refuses such a
// file at once: every whole chunk gets its right checksum, so that the chunks' contents
// are what is explored.
void MendChecksums(std::vector<uint8_t>& bytes)
{
    size_t at = 8;
    while (at + 12 <= bytes.size())
    {
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12)
            break;
        const uLong crc = crc32(0, bytes.data() + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i)
            bytes[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += length + 12;
    }
}

// Bounds small enough for the fuzzer's inputs to go beyond them.
Engine::ImageDataBounds SmallBounds()
{
    Engine::ImageDataBounds bounds;
    bounds.metadataBytes = 64 << 10;
    bounds.otherChunks = 16;
    bounds.pixelCheckBytes = 4 << 10;
    return bounds;
}

uint32_t Number(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// What a file costs, found the plain way: every chunk in memory, every stream inflated
// whole into one buffer.
struct Model
{
    bool png = false;
    uint64_t metadata = 0;
    uint64_t others = 0;
    bool pixelsSound = false;
    bool enoughData = false;
};

// Bytes that inflating `input` gives, at most `limit`; `status` is zlib's last answer.
size_t Inflated(const std::string& input, size_t limit, std::string& output, int& status)
{
    output.assign(limit, '\0');
    z_stream stream{};
    status = inflateInit(&stream);
    if (status != Z_OK)
        return 0;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = reinterpret_cast<Bytef*>(&output[0]);
    stream.avail_out = static_cast<uInt>(limit);
    status = inflate(&stream, Z_FINISH);
    const size_t made = limit - stream.avail_out;
    inflateEnd(&stream);
    output.resize(made);
    return made;
}

Model Measure(const std::vector<uint8_t>& file, const Engine::ImageDataBounds& bounds)
{
    Model model;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (file.size() < 29 || std::memcmp(file.data(), signature, 8) != 0 || Number(&file[8]) != 13 ||
        std::memcmp(&file[12], "IHDR", 4) != 0)
        return model;
    const uint64_t width = Number(&file[16]);
    const uint64_t height = Number(&file[20]);
    const unsigned depth = file[24];
    const unsigned channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned colorType = file[25];
    const unsigned bits = colorType < 7 ? channels[colorType] * depth : 0;
    const bool interlaced = file[28] != 0;
    if (bits == 0 || width == 0 || height == 0)
        return model;
    model.png = true;

    std::string pixelData;
    for (size_t at = 33; at + 8 <= file.size();)
    {
        const uint32_t length = Number(&file[at]);
        if (length > 0x7fffffff)
            break;
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const size_t start = at + 8;
        const std::string data(reinterpret_cast<const char*>(&file[start]),
                               std::min<size_t>(length, file.size() - start));
        if (type == "IEND")
            break;
        if (type == "IDAT")
            pixelData += data;
        else
        {
            ++model.others;
            // Where the stream starts: behind name and method, or behind the iTXt's
            // keyword, flag, method, language and translated keyword.
            size_t stream = std::string::npos;
            const size_t name = data.find('\0');
            if (name != std::string::npos && (type == "zTXt" || type == "iCCP"))
                stream = name + 2;
            else if (name != std::string::npos && type == "iTXt" && name + 1 < data.size() && data[name + 1] != 0)
            {
                const size_t language = data.find('\0', name + 3);
                const size_t translated = language == std::string::npos ? language : data.find('\0', language + 1);
                if (translated != std::string::npos)
                    stream = translated + 1;
            }
            if (stream < data.size())
            {
                std::string text;
                int status = 0;
                model.metadata += Inflated(data.substr(stream), bounds.metadataBytes + 1, text, status);
            }
        }
        if (file.size() - start < uint64_t(length) + 4)
            break;
        at = start + length + 4;
    }

    using Wide = unsigned __int128;
    const Wide needed = interlaced ? Wide(width) * height * bits / 8 : Wide(height) * ((width * bits + 7) / 8 + 1);
    model.enoughData = Wide(pixelData.size()) * 1032 >= needed;
    const size_t wanted = static_cast<size_t>(std::min<Wide>(needed, bounds.pixelCheckBytes));
    std::string rows;
    int status = 0;
    model.pixelsSound = wanted == 0 || Inflated(pixelData, wanted, rows, status) == wanted;
    // Every row that starts within them begins with a filter type of PNG, pass by pass.
    static const unsigned passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                          {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    uint64_t row = 0;
    for (int pass = 0; model.pixelsSound && pass < (interlaced ? 7 : 1); ++pass)
    {
        const unsigned* p = passes[pass];
        const uint64_t columns = !interlaced ? width : width > p[0] ? (width - p[0] + p[1] - 1) / p[1] : 0;
        const uint64_t count = !interlaced ? height : height > p[2] ? (height - p[2] + p[3] - 1) / p[3] : 0;
        if (columns == 0)
            continue;
        for (uint64_t y = 0; y < count && row < wanted; ++y, row += (columns * bits + 7) / 8 + 1)
            model.pixelsSound = model.pixelsSound && static_cast<uint8_t>(rows[row]) <= 4;
    }
    return model;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::Initialize();
    Magick::InitializeMagick(nullptr);
    // Small limits keep a claimed size of a hostile header from taking the machine.
    MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, 4096);
    MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, 4096);
    MagickCore::SetMagickResourceLimit(MagickCore::AreaResource, 4096 * 1024);
    folder = FuzzSupport::MakeScratchFolder("png-tile");
    path = folder + "/tile.png";
    iconPath = folder + "/tile.ico";
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const char mode = size > 0 && std::strchr("gbij", static_cast<char>(data[0])) ? static_cast<char>(data[0]) : 0;
    std::vector<uint8_t> bytes(data + (mode ? 1 : 0), data + size);
    // A plain file that starts like gzip or bzip2 is read by the library as one; the modes
    // above make those.
    if (!mode && bytes.size() >= 3 &&
        ((bytes[0] == 0x1f && bytes[1] == 0x8b && bytes[2] == 0x08) || std::memcmp(bytes.data(), "BZh", 3) == 0))
        return 0;
    if (mode == 'g' || mode == 'b')
    {
        bytes.resize(std::max<size_t>(bytes.size(), 8));
        std::copy(signature, signature + 8, bytes.begin());
    }
    // The icon coder takes its image as PNG by its bytes 0-3 or 12-15, with the signature and
    // a header length of 13 in front: the model judges those bytes.
    const bool icon = mode == 'i' || mode == 'j';
    const bool iconPng = icon && bytes.size() >= 16 &&
                         (std::memcmp(bytes.data(), signature, 4) == 0 || std::memcmp(bytes.data() + 12, "IHDR", 4) == 0);
    std::vector<uint8_t> decoded = bytes;
    if (iconPng)
    {
        std::copy(signature, signature + 8, decoded.begin());
        std::copy_n("\0\0\0\x0d", 4, decoded.begin() + 8);
    }
    MendChecksums(decoded);
    std::copy(decoded.begin() + (iconPng ? 12 : 0), decoded.end(), bytes.begin() + (iconPng ? 12 : 0));
    const TileFile tile;
    if (mode == 'g' || mode == 'b')
        WriteFile(path, mode == 'g' ? Gzip(bytes) : Bzip2(bytes));
    else if (icon)
        WriteFile(iconPath, mode == 'j' ? Gzip(Icon(bytes)) : Icon(bytes));
    else
        WriteFile(path, bytes);

    const Engine::ImageDataBounds bounds = SmallBounds();
    wxString error;
    Engine::TileFile file;
    Engine::UnpackedTile unpacked;
    const bool passed = file.Open(icon ? iconPath : path, wxString(), error) &&
                        Engine::CheckImageData(file, wxString(), error, unpacked, folder, bounds);
    const Model model = icon && !iconPng ? Model() : Measure(decoded, bounds);
    const bool fits = model.metadata <= bounds.metadataBytes && model.others <= bounds.otherChunks &&
                      model.pixelsSound && model.enoughData;
    // Nothing bounds compressed content but a PNG header that the coder takes.
    const bool compressed = mode == 'g' || mode == 'b';
    const bool within = compressed ? model.png && fits : !model.png || fits;
    if (passed != within)
    {
        std::fprintf(stderr, "the data check %s a file of metadata %llu, %llu other chunks, pixel data %s, %s\n%s\n",
                     passed ? "let through" : "refused", static_cast<unsigned long long>(model.metadata),
                     static_cast<unsigned long long>(model.others), model.pixelsSound ? "sound" : "unsound",
                     model.enoughData ? "enough of it" : "too little", static_cast<const char*>(error.utf8_str()));
        std::abort();
    }
    if (!passed || mode)
        return 0;

    Magick::Image image;
    if (!Engine::PngTileReader::Read(path, image))
        return 0;

    Magick::Image expected;
    try
    {
        expected.read(path);
    }
    catch (const Magick::Exception& error)
    {
        std::fprintf(stderr, "the tile reader took a file that the library reads with: %s\n", error.what());
        std::abort();
    }
    const std::string got = ImageDump::Attributes(image);
    const std::string want = ImageDump::Attributes(expected);
    if (got != want)
    {
        std::fprintf(stderr, "records differ:\n%s\nagainst the library's:\n%s\n", got.c_str(), want.c_str());
        std::abort();
    }
    const std::string difference = ImageDump::PixelDifference(image, expected);
    if (!difference.empty())
    {
        std::fprintf(stderr, "pixels differ: %s\n", difference.c_str());
        std::abort();
    }
    return 0;
}
