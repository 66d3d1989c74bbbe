// The PNG tile reader against the image library's own reader: whatever file the tile
// reader takes, the library must read without a remark into the same pixels and the
// same record; the tile reader must never crash or leak on the files it refuses.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#include <Magick++.h>
#include <zlib.h>

#include "FuzzSupport.h"
#include "ImageDumpSupport.h"
#include "png/PngTileReader.h"

namespace
{

std::string path;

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::Initialize();
    Magick::InitializeMagick(nullptr);
    // Small limits keep a claimed size of a hostile header from taking the machine.
    MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, 4096);
    MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, 4096);
    MagickCore::SetMagickResourceLimit(MagickCore::AreaResource, 4096 * 1024);
    char folder[] = "/tmp/fuzz-png-tile-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    path = std::string(folder) + "/tile.png";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    MendChecksums(bytes);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);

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
