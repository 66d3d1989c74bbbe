// Tiles that are no plain image files or whose pixel data is damaged: each fails with a
// reason that names it, without hanging; a harmless remark of the library stays a remark,
// on a line of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <Magick++.h>
#include <bzlib.h>
#include <zlib.h>

#include "MosrJobSupport.h"
#include "PngBuildSupport.h"
#include "tilecheck/ImageDataCheck.h"

namespace
{

using namespace MosrJob;
using PngBuild::Chunk;
using PngBuild::Deflate;
using PngBuild::Uint32;

// A real image file of the format, written by the image library in this process; the
// picture has detail, so that its pixel data is most of the file.
std::string ImageBytes(const std::string& format, int width, int height)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            pixels.push_back(static_cast<unsigned char>(x * 7 + y * y));
            pixels.push_back(static_cast<unsigned char>(y * 5 + x * x));
            pixels.push_back(static_cast<unsigned char>(x * y));
        }
    Magick::Image image;
    image.read(width, height, "RGB", Magick::CharPixel, pixels.data());
    image.attribute("comment", "a remark");
    Magick::Blob blob;
    image.magick(format);
    image.write(&blob);
    return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// The text chunk's checksum broken: the picture itself is whole.
std::string PngWithBadTextChecksum()
{
    std::string bytes = ImageBytes("PNG", 20, 10);
    const size_t chunk = bytes.find("tEXt");
    const size_t length = (static_cast<unsigned char>(bytes[chunk - 2]) << 8) | static_cast<unsigned char>(bytes[chunk - 1]);
    bytes[chunk + 4 + length] = static_cast<char>(bytes[chunk + 4 + length] ^ 0xff);
    return bytes;
}

// An RGB PNG whose header declares width x height pixels over the data of one red
// pixel, with an optional chunk before the pixel data.
std::string PngOfOnePixel(uint32_t width, uint32_t height, const std::string& extra = "")
{
    const std::string header = Uint32(width) + Uint32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + extra +
           Chunk("IDAT", Deflate(std::string("\x00\xff\x00\x00", 4))) + Chunk("IEND", "");
}

// A comment of 64 MiB of zeros in a compressed text chunk of 65 KB.
std::string PngWithHugeText()
{
    return PngOfOnePixel(1, 1, Chunk("zTXt", std::string("Comment\0\0", 9) + Deflate(std::string(64 << 20, '\0'))));
}

std::string CompressedText(const std::string& deflated)
{
    return Chunk("zTXt", std::string("Comment\0\0", 9) + deflated);
}

// Two comments of 9 MiB each, one on either side of the pixel data: each is small
// enough, together they are not.
std::string PngWithTextsAddingUp()
{
    const std::string text = CompressedText(Deflate(std::string(9 << 20, '\0')));
    std::string bytes = PngOfOnePixel(1, 1, text);
    bytes.insert(bytes.size() - 12, text);  // before IEND
    return bytes;
}

// Raw deflate data of `size` zero bytes; byte-aligned at its end (an empty stored block)
// unless it is the stream's last.
std::string RawDeflated(size_t size, bool last)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const std::string zeros(size, '\0');
    std::string out(deflateBound(&stream, size) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// A zlib stream of 20 MiB of zeros whose first piece of input, as the check reads it,
// expands to exactly one output buffer of it, the last of them empty stored blocks: the
// input then ends just as the output fills, and the rest of the stream follows in the
// next input.
std::string StreamPaddedWithEmptyBlocks()
{
    const size_t input = Engine::ImageDataPieceBytes;
    const size_t firstOutput = Engine::ImageDataExpandBytes;
    // Deflated zeros and a stored block of n zeros, n chosen so that the padding below
    // comes out even.
    std::string stream;
    size_t n = 0;
    for (; n < 5; ++n)
    {
        stream = "\x78\x9c" + RawDeflated(firstOutput - n, false);
        if ((input - stream.size() - 5 - n) % 5 == 0)
            break;
    }
    stream += std::string("\x00", 1) + static_cast<char>(n) + std::string("\x00", 1) + static_cast<char>(~n) +
              std::string("\xff", 1) + std::string(n, '\0');
    const std::string emptyBlock("\x00\x00\x00\xff\xff", 5);
    while (stream.size() < input)
        stream += emptyBlock;
    // The edge is reached only when the padding fills the piece exactly.
    if (stream.size() != input)
        ADD_FAILURE() << "the stream's first " << input << " bytes end within a block";
    const size_t rest = 20 << 20;
    stream += RawDeflated(rest, true);
    const std::string zeros(firstOutput + rest, '\0');
    stream += Uint32(static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size())));
    return stream;
}

// An international text whose translated keyword is 5000 bytes long, before 20 MiB of text.
std::string PngWithLongTranslatedKeyword()
{
    const std::string prefix = std::string("Comment\0\x01\x00\0", 11) + std::string(5000, 'k') + std::string(1, '\0');
    return PngOfOnePixel(1, 1, Chunk("iTXt", prefix + Deflate(std::string(20 << 20, '\0'))));
}

std::string PngWithManyTexts()
{
    std::string texts;
    for (int i = 0; i < 10001; ++i)
        texts += Chunk("tEXt", std::string("Comment\0x", 9));
    return PngOfOnePixel(1, 1, texts);
}

// An RGBA PNG whose header declares width x height pixels and whose one IDAT chunk
// holds `data` as it is.
std::string PngWithImageData(uint32_t width, uint32_t height, const std::string& data)
{
    const std::string header = Uint32(width) + Uint32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", data) + Chunk("IEND", "");
}

// Bytes that no compressor made, as many as the declared rows need to pass the ratio
// of deflate (2000 rows of 8001 bytes, 1032 to 1).
std::string Noise(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes)
    {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

constexpr size_t NoiseForTwoThousandRows = 2000 * 8001 / 1032 + 1;

// Rows whose second one has the filter type 7, which PNG does not have.
std::string RowsWithUnknownFilter()
{
    std::string rows;
    for (int y = 0; y < 64; ++y)
        rows += std::string(1, y == 1 ? '\x07' : '\0') + Noise(64 * 4);
    return Deflate(rows);
}

std::string FirstHalf(const std::string& bytes)
{
    return bytes.substr(0, bytes.size() / 2);
}

// A tile of the size of a.ppm whose every byte has detail: a row's start looked for in the
// wrong place shows as an unknown filter type.
PngBuild::Image Detailed(bool interlaced, int seed)
{
    PngBuild::Image image;
    image.width = 10;
    image.height = 10;
    image.colorType = 2;
    image.interlaced = interlaced;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            for (int c = 0; c < 3; ++c)
                image.samples.push_back(static_cast<uint16_t>((x * 37 + y * 101 + c * 59 + seed) & 0xff));
    return image;
}

std::string DetailedPixels(int seed)
{
    const std::vector<uint16_t> samples = Detailed(false, seed).samples;
    return std::string(samples.begin(), samples.end());
}

// The interlaced tile with the filter type 7 on the first row of its last pass, which
// only a check that follows the passes finds where a row starts (its five rows of 31
// bytes end the data).
std::string InterlacedWithUnknownFilter()
{
    const PngBuild::Image image = Detailed(true, 0);
    std::string rows = PngBuild::Rows(image);
    rows[rows.size() - 5 * 31] = '\x07';
    return PngBuild::BytesOfRows(image, rows);
}

std::string Little16(uint16_t value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

std::string Little32(uint32_t value)
{
    return Little16(static_cast<uint16_t>(value)) + Little16(static_cast<uint16_t>(value >> 16));
}

// An icon (kind 1) or cursor (kind 2) file of the images' data, in their order.
std::string Icon(uint16_t kind, const std::vector<std::string>& images)
{
    std::string directory = Little16(0) + Little16(kind) + Little16(static_cast<uint16_t>(images.size()));
    std::string data;
    for (const std::string& image : images)
    {
        directory += std::string("\x0a\x0a\x00\x00", 4) + Little16(1) + Little16(32) +
                     Little32(static_cast<uint32_t>(image.size())) +
                     Little32(static_cast<uint32_t>(6 + 16 * images.size() + data.size()));
        data += image;
    }
    return directory + data;
}

// The 32-bit bitmap of an icon's image of the detailed tile: its header counts the rows
// of the colours and of the mask, both bottom-up; the mask is clear.
std::string IconBitmap(int seed)
{
    const std::string rgb = DetailedPixels(seed);
    std::string bytes = Little32(40) + Little32(10) + Little32(20) + Little16(1) + Little16(32) + std::string(24, '\0');
    for (int y = 9; y >= 0; --y)
        for (int x = 0; x < 10; ++x)
        {
            const size_t at = static_cast<size_t>(y * 10 + x) * 3;
            bytes += std::string{rgb[at + 2], rgb[at + 1], rgb[at], '\xff'};
        }
    return bytes + std::string(10 * 4, '\0');
}

std::string IconPng(int seed)
{
    return PngBuild::Bytes(Detailed(false, seed));
}

// An icon whose third entry points at the bytes of its first, the PNG, as a copy of its
// entry or one byte shorter.
std::string IconWithPngTwice(bool shorter)
{
    std::string bytes = Icon(1, {IconPng(0), IconBitmap(90), std::string()});
    bytes.replace(6 + 32 + 8, 8, bytes.substr(6 + 8, 8));
    if (shorter)
        bytes.replace(6 + 32 + 8, 4, Little32(static_cast<uint32_t>(IconPng(0).size() - 1)));
    return bytes;
}

// An icon of one PNG image, whose directory entry gives the size and the offset.
std::string IconPointingBeyondItsEnd(size_t sizeField, size_t offsetField)
{
    std::string bytes = Icon(1, {IconPng(0)});
    bytes.replace(14, 4, Little32(static_cast<uint32_t>(sizeField)));
    bytes.replace(18, 4, Little32(static_cast<uint32_t>(offsetField)));
    return bytes;
}


// An icon's PNG image as the icon coder still takes it: twelve bytes of garbage where the
// signature and the header's length stand (its bytes 12-15 say "IHDR"), or the signature's
// first four bytes with a header length that PNG does not have.
std::string WithGarbageHead(const std::string& png)
{
    return "GARBAGEGARBA" + png.substr(12);
}

std::string WithWrongHeaderLength(const std::string& png)
{
    return png.substr(0, 8) + Uint32(0xffffffff) + png.substr(12);
}

// One gzip member of the bytes.
std::string Gzip(const std::string& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

std::string Bzip2(const std::string& bytes)
{
    unsigned int size = static_cast<unsigned int>(bytes.size() + bytes.size() / 100 + 600);
    std::string out(size, '\0');
    BZ2_bzBuffToBuffCompress(&out[0], &size, const_cast<char*>(bytes.data()), static_cast<unsigned int>(bytes.size()), 9,
                             0, 0);
    out.resize(size);
    return out;
}

// 300 comments of 1 MiB of zeros each, in 300 KB.
std::string PngWithTextBomb()
{
    const std::string comment = CompressedText(Deflate(std::string(1 << 20, '\0')));
    std::string texts;
    for (int i = 0; i < 300; ++i)
        texts += comment;
    return PngOfOnePixel(1, 1, texts);
}

// The detailed tile as the image library writes it in the format.
std::string DetailedAs(const std::string& format)
{
    const std::string rgb = DetailedPixels(0);
    Magick::Image image;
    image.read(10, 10, "RGB", Magick::CharPixel, rgb.data());
    Magick::Blob blob;
    image.magick(format);
    image.write(&blob);
    return std::string(static_cast<const char*>(blob.data()), blob.length());
}

// A file of the header's bytes followed by `zeros` zero bytes, compressed with bzip2 as a
// stream: a few hundred bytes that expand to as much as they are asked.
std::string Bzip2WithZeros(const std::string& head, size_t zeros)
{
    bz_stream stream{};
    BZ2_bzCompressInit(&stream, 9, 0, 0);
    std::string out;
    std::vector<char> buffer(1 << 16);
    const std::string block(1 << 20, '\0');
    const auto feed = [&](const std::string& bytes, size_t count, int action) {
        stream.next_in = const_cast<char*>(bytes.data());
        stream.avail_in = static_cast<unsigned>(count);
        int status = BZ_RUN_OK;
        do
        {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<unsigned>(buffer.size());
            status = BZ2_bzCompress(&stream, action);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (action == BZ_FINISH ? status != BZ_STREAM_END : stream.avail_in > 0);
    };
    feed(head, head.size(), BZ_RUN);
    for (size_t left = zeros; left > 0; left -= std::min(left, block.size()))
        feed(block, std::min(left, block.size()), BZ_RUN);
    feed(std::string(), 0, BZ_FINISH);
    BZ2_bzCompressEnd(&stream);
    return out;
}

// The signature and a header of 16 x 16 pixels of colour type 5, which PNG does not have.
std::string PngHeadOfNoColourType()
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", Uint32(16) + Uint32(16) + std::string("\x08\x05\x00\x00\x00", 5));
}

// A GIF's header and first image of 16 x 16 pixels, up to its pixel data.
std::string GifHead()
{
    return std::string("GIF89a", 6) + Little16(16) + Little16(16) + std::string("\x80\x00\x00", 3) +
           std::string("\x00\x00\x00\xff\xff\xff", 6) + "," + Little16(0) + Little16(0) + Little16(16) + Little16(16) +
           std::string(1, '\0');
}

// An icon of 64 PNG images of one pixel.
std::string IconOfManyPngs()
{
    return Icon(1, std::vector<std::string>(64, PngOfOnePixel(1, 1)));
}

// The detailed tile as an uncompressed little-endian TIFF whose directory lies behind 2 MiB of
// bytes that nothing points at, as far from the file's start as a long file puts it.
std::string TiffWithItsDirectoryFarBehind()
{
    const std::string rgb = DetailedPixels(0);
    const uint32_t directory = static_cast<uint32_t>(8 + rgb.size() + (2 << 20));
    const uint16_t count = 10;
    const uint32_t bitsAt = directory + 2 + 12 * count + 4;
    const auto entry = [](uint16_t tag, uint16_t type, uint32_t values, uint32_t value) {
        return Little16(tag) + Little16(type) + Little32(values) +
               (type == 3 && values == 1 ? Little16(static_cast<uint16_t>(value)) + Little16(0) : Little32(value));
    };
    std::string bytes = std::string("II*\0", 4) + Little32(directory) + rgb + std::string(2 << 20, '\0');
    bytes += Little16(count) + entry(256, 3, 1, 10) + entry(257, 3, 1, 10) + entry(258, 3, 3, bitsAt) +
             entry(259, 3, 1, 1) + entry(262, 3, 1, 2) + entry(273, 4, 1, 8) + entry(277, 3, 1, 3) +
             entry(278, 3, 1, 10) + entry(279, 4, 1, static_cast<uint32_t>(rgb.size())) + entry(284, 3, 1, 1) +
             Little32(0);
    return bytes + Little16(8) + Little16(8) + Little16(8);
}

enum class Kind
{
    Bytes,
    Missing,
    Folder,
    Pipe,
    Unreadable,  // no permissions at all; mosr runs without root
};

enum class Stage
{
    Ping,  // "Failed to load a grid image:"
    Read,  // "An error occurred while creating the compound image:"
    None,  // a sound tile, read right
};

struct TileCase
{
    const char* name;
    std::string file;  // "/dev/null" is taken as it is
    Kind kind;
    std::string (*bytes)();  // made when the test runs
    Stage stage;
    // The failure's line begins with the text and holds the reason; "@" stands for the tile's path.
    std::string begin;
    std::string reason = "";
    std::string (*pixels)() = nullptr;  // a sound tile's RGB bytes
};

void PrintTo(const TileCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string NoBytes()
{
    return std::string();
}

class TileFiles : public ::testing::TestWithParam<TileCase> {};

const std::string MetadataRefusal = "The image file @ holds compressed text and profile chunks (zTXt, iTXt, iCCP) that "
                                    "expand to more than 16777216 bytes in all\n";

std::string WithPath(std::string text, const std::string& path)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + path.size()))
        text.replace(at, 1, path);
    return text;
}

TEST_P(TileFiles, AreReadOrFailWithTheirReason)
{
    const TileCase& c = GetParam();
    JobFolder folder;
    const std::string path = c.file[0] == '/' ? c.file : folder.File(c.file);
    if (c.kind == Kind::Folder)
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    else if (c.kind == Kind::Pipe)
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    else if (c.kind == Kind::Bytes || c.kind == Kind::Unreadable)
        folder.Write(c.file, c.bytes());
    folder.Write("a.ppm", Ppm(10, 10, 1));
    const bool withoutRoot = c.kind == Kind::Unreadable;
    if (withoutRoot)
    {
        // Everything but the tile is open to the user that mosr runs as.
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        for (const std::string& open : {folder.root, folder.work, folder.temp})
            ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    }

    // A pipe or a device must not block the run.
    const JobResult run = RunJob(folder, {"-row", "a.ppm", path, "-out", "o.png"}, {}, withoutRoot);
    if (c.stage == Stage::None)
    {
        ASSERT_EQ(run.code, 0) << run.output;
        Magick::Image out(folder.File("o.png"));
        ASSERT_EQ(out.size(), Magick::Geometry(20, 10));
        std::string tile(10 * 10 * 3, '\0');
        out.write(10, 0, 10, 10, "RGB", Magick::CharPixel, &tile[0]);
        EXPECT_EQ(tile, c.pixels());
        EXPECT_TRUE(folder.Leftovers().empty());
        return;
    }
    EXPECT_EQ(run.code, 5);
    const std::string heading =
        c.stage == Stage::Ping
            ? "    " + path + "... failed\n\nFailed to load a grid image:\n    "
            : "    Combining images... [*x] failed\n\nAn error occurred while creating the compound image:\n    ";
    const size_t at = run.output.find(heading + WithPath(c.begin, path));
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string line = run.output.substr(at + heading.size());
    EXPECT_NE(line.substr(0, line.find('\n')).find(WithPath(c.reason, path)), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(folder.File("o.png")));
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TileFiles, ::testing::Values(
    TileCase{"Pipe", "fifo.png", Kind::Pipe, NoBytes, Stage::Ping, "The image file is not a regular file (@)\n"},
    TileCase{"Folder", "dir.png", Kind::Folder, NoBytes, Stage::Ping, "The image file is not a regular file (@)\n"},
    TileCase{"Device", "/dev/null", Kind::Missing, NoBytes, Stage::Ping, "The image file is not a regular file (@)\n"},
    TileCase{"Missing", "missing.png", Kind::Missing, NoBytes, Stage::Ping,
             "Unable to open image @ (No such file or directory)\n"},
    TileCase{"Unreadable", "secret.png", Kind::Unreadable, [] { return ImageBytes("PNG", 8, 8); }, Stage::Ping,
             "Unable to open image @ (Permission denied)\n"},
    // The library fills what is missing with grey and only warns: damaged data fails.
    TileCase{"CutJpeg", "cut.jpg", Kind::Bytes, [] { return FirstHalf(ImageBytes("JPEG", 256, 256)); }, Stage::Read,
             "Failed to load image @: ", "Premature end of JPEG file `@'"},
    TileCase{"CutPng", "cut.png", Kind::Bytes, [] { return FirstHalf(ImageBytes("PNG", 256, 256)); }, Stage::Read,
             "Failed to load image @: The image library read no image from @ and gives no reason; "
             "the file may be damaged or incomplete\n"},
    // Refused before the library makes a pixel cache of the declared size, or expands
    // the text in full.
    TileCase{"DeclaredSizeBeyondItsData", "liar.png", Kind::Bytes, [] { return PngOfOnePixel(16000, 16000); },
             Stage::Ping, "The image file @ declares 16000x16000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"HugeTextChunk", "text.png", Kind::Bytes, PngWithHugeText, Stage::Ping, MetadataRefusal},
    TileCase{"TextsAddingUp", "texts.png", Kind::Bytes, PngWithTextsAddingUp, Stage::Ping, MetadataRefusal},
    TileCase{"StreamPaddedWithEmptyBlocks", "padded.png", Kind::Bytes,
             [] { return PngOfOnePixel(1, 1, CompressedText(StreamPaddedWithEmptyBlocks())); }, Stage::Ping,
             MetadataRefusal},
    TileCase{"LongTranslatedKeyword", "itext.png", Kind::Bytes, PngWithLongTranslatedKeyword, Stage::Ping,
             MetadataRefusal},
    TileCase{"ManyTexts", "texts.png", Kind::Bytes, PngWithManyTexts, Stage::Ping,
             "The image file @ holds more than 10000 chunks besides its pixel data\n"},
    // Pixel data that is no pixel data is refused before the image is laid out for it.
    TileCase{"PixelDataThatIsNoStream", "noise.png", Kind::Bytes,
             [] { return PngWithImageData(2000, 2000, Noise(NoiseForTwoThousandRows)); }, Stage::Ping,
             "The image file @ holds damaged pixel data (incorrect header check)\n"},
    TileCase{"RowWithUnknownFilter", "filter.png", Kind::Bytes,
             [] { return PngWithImageData(64, 64, RowsWithUnknownFilter()); }, Stage::Ping,
             "The image file @ holds damaged pixel data (a row with the unknown filter type 7)\n"},
    TileCase{"PixelStreamEndingEarly", "short.png", Kind::Bytes,
             [] { return PngWithImageData(2000, 2000, Deflate(std::string(8001, '\0')) + Noise(NoiseForTwoThousandRows)); },
             Stage::Ping, "The image file @ declares 2000x2000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"PixelStreamOfEmptyBlocks", "empty.png", Kind::Bytes,
             [] {
                 std::string stream = "\x78\x9c";
                 while (stream.size() < NoiseForTwoThousandRows)
                     stream += std::string("\x00\x00\x00\xff\xff", 5);
                 return PngWithImageData(2000, 2000, stream);
             },
             Stage::Ping, "The image file @ declares 2000x2000 pixels, more than its ", "bytes of pixel data can hold"},
    // The passes of an interlaced tile are followed.
    TileCase{"InterlacedTile", "interlaced.png", Kind::Bytes, [] { return PngBuild::Bytes(Detailed(true, 0)); },
             Stage::None, "", "", [] { return DetailedPixels(0); }},
    TileCase{"InterlacedRowWithUnknownFilter", "filter.png", Kind::Bytes, InterlacedWithUnknownFilter, Stage::Ping,
             "The image file @ holds damaged pixel data (a row with the unknown filter type 7)\n"},
    // Icons and cursors hand their PNG images to the library's PNG coder: each one gets
    // the checks of a PNG file, within the bounds of the file as a whole.
    TileCase{"IconOfPngAndBitmap", "icon.ico", Kind::Bytes, [] { return Icon(1, {IconPng(0), IconBitmap(90)}); },
             Stage::None, "", "", [] { return DetailedPixels(0); }},
    TileCase{"IconOfBitmapAndPng", "icon.ico", Kind::Bytes, [] { return Icon(1, {IconBitmap(90), IconPng(0)}); },
             Stage::None, "", "", [] { return DetailedPixels(90); }},
    TileCase{"CursorOfPngAndBitmap", "pointer.cur", Kind::Bytes, [] { return Icon(2, {IconPng(0), IconBitmap(90)}); },
             Stage::None, "", "", [] { return DetailedPixels(0); }},
    TileCase{"IconOfOnePngTwice", "icon.ico", Kind::Bytes, [] { return IconWithPngTwice(false); }, Stage::None, "",
             "", [] { return DetailedPixels(0); }},
    TileCase{"IconOfOverlappingPngs", "overlap.ico", Kind::Bytes, [] { return IconWithPngTwice(true); }, Stage::Ping,
             "The image file @ holds an icon directory whose PNG images overlap\n"},
    TileCase{"IconDeclaringSizeBeyondItsData", "liar.ico", Kind::Bytes, [] { return Icon(1, {PngOfOnePixel(8000, 8000)}); },
             Stage::Ping, "The image file @ declares 8000x8000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"CursorDeclaringSizeBeyondItsData", "liar.cur", Kind::Bytes,
             [] { return Icon(2, {PngOfOnePixel(16000, 16000)}); }, Stage::Ping,
             "The image file @ declares 16000x16000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"IconWithHugeTextChunk", "text.ico", Kind::Bytes, [] { return Icon(1, {PngWithHugeText()}); },
             Stage::Ping, MetadataRefusal},
    TileCase{"CursorWithHugeTextChunk", "text.cur", Kind::Bytes, [] { return Icon(2, {IconBitmap(0), PngWithHugeText()}); },
             Stage::Ping, MetadataRefusal},
    TileCase{"IconWithTextsAddingUpOverItsImages", "texts.ico", Kind::Bytes,
             [] {
                 const std::string png = PngOfOnePixel(1, 1, CompressedText(Deflate(std::string(9 << 20, '\0'))));
                 return Icon(1, {png, IconBitmap(0), png});
             },
             Stage::Ping, MetadataRefusal},
    TileCase{"CursorWithTextsAddingUp", "texts.cur", Kind::Bytes, [] { return Icon(2, {PngWithTextsAddingUp()}); },
             Stage::Ping, MetadataRefusal},
    TileCase{"IconWithManyTexts", "texts.ico", Kind::Bytes, [] { return Icon(1, {IconBitmap(0), PngWithManyTexts()}); },
             Stage::Ping, "The image file @ holds more than 10000 chunks besides its pixel data\n"},
    TileCase{"CursorWithManyTexts", "texts.cur", Kind::Bytes, [] { return Icon(2, {PngWithManyTexts()}); },
             Stage::Ping, "The image file @ holds more than 10000 chunks besides its pixel data\n"},
    TileCase{"IconWithPixelDataThatIsNoStream", "noise.ico", Kind::Bytes,
             [] { return Icon(1, {IconBitmap(0), PngWithImageData(2000, 2000, Noise(NoiseForTwoThousandRows))}); },
             Stage::Ping, "The image file @ holds damaged pixel data (incorrect header check)\n"},
    TileCase{"CursorWithPixelDataThatIsNoStream", "noise.cur", Kind::Bytes,
             [] { return Icon(2, {PngWithImageData(2000, 2000, Noise(NoiseForTwoThousandRows))}); }, Stage::Ping,
             "The image file @ holds damaged pixel data (incorrect header check)\n"},
    TileCase{"IconWithRowOfUnknownFilter", "filter.ico", Kind::Bytes,
             [] { return Icon(1, {IconPng(0), PngWithImageData(64, 64, RowsWithUnknownFilter())}); }, Stage::Ping,
             "The image file @ holds damaged pixel data (a row with the unknown filter type 7)\n"},
    TileCase{"CursorWithInterlacedRowOfUnknownFilter", "filter.cur", Kind::Bytes,
             [] { return Icon(2, {InterlacedWithUnknownFilter()}); }, Stage::Ping,
             "The image file @ holds damaged pixel data (a row with the unknown filter type 7)\n"},
    // A directory that points beyond the file is refused, whatever its images are.
    TileCase{"IconImageBeyondItsEnd", "beyond.ico", Kind::Bytes,
             [] { return IconPointingBeyondItsEnd(IconPng(0).size(), 5000); }, Stage::Ping,
             "The image file @ holds an icon directory that points beyond its "},
    TileCase{"CursorImageLongerThanTheFile", "beyond.cur", Kind::Bytes,
             [] { return IconPointingBeyondItsEnd(5000, 22); }, Stage::Ping,
             "The image file @ holds an icon directory that points beyond its "},
    TileCase{"IconDirectoryLongerThanTheFile", "beyond.ico", Kind::Bytes,
             [] {
                 std::string bytes = Icon(1, {IconBitmap(0)});
                 return bytes.replace(4, 2, Little16(100));
             },
             Stage::Ping, "The image file @ holds an icon directory that points beyond its "},
    // The icon coder takes an image as PNG by its bytes 0-3 or 12-15, and puts the signature and
    // a header length of 13 in front of it: those are the bytes that are checked.
    TileCase{"IconPngWithGarbageHead", "icon.ico", Kind::Bytes, [] { return Icon(1, {WithGarbageHead(IconPng(0))}); },
             Stage::None, "", "", [] { return DetailedPixels(0); }},
    TileCase{"IconWithGarbageHeadDeclaringSizeBeyondItsData", "liar.ico", Kind::Bytes,
             [] { return Icon(1, {WithGarbageHead(PngOfOnePixel(12000, 12000))}); }, Stage::Ping,
             "The image file @ declares 12000x12000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"IconWithGarbageHeadAndTextBomb", "text.ico", Kind::Bytes,
             [] { return Icon(1, {WithGarbageHead(PngWithTextBomb())}); }, Stage::Ping, MetadataRefusal},
    TileCase{"CursorWithGarbageHeadAndManyTexts", "texts.cur", Kind::Bytes,
             [] { return Icon(2, {IconBitmap(0), WithGarbageHead(PngWithManyTexts())}); }, Stage::Ping,
             "The image file @ holds more than 10000 chunks besides its pixel data\n"},
    TileCase{"IconWithWrongHeaderLengthDeclaringSizeBeyondItsData", "liar.ico", Kind::Bytes,
             [] { return Icon(1, {WithWrongHeaderLength(PngOfOnePixel(12000, 12000))}); }, Stage::Ping,
             "The image file @ declares 12000x12000 pixels, more than its ", "bytes of pixel data can hold"},
    // The library's name rules drop ".gz" whatever the bytes: this icon is not compressed.
    TileCase{"IconNamedLikeGzip", "liar.ico.gz", Kind::Bytes,
             [] { return Icon(1, {WithGarbageHead(PngOfOnePixel(12000, 12000))}); }, Stage::Ping,
             "The image file @ declares 12000x12000 pixels, more than its ", "bytes of pixel data can hold"},
    // A gzip or bzip2 file is judged on its content, whatever its name.
    TileCase{"GzipDeclaringSizeBeyondItsData", "gz.png", Kind::Bytes, [] { return Gzip(PngOfOnePixel(12000, 12000)); },
             Stage::Ping, "The image file @ declares 12000x12000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"Bzip2DeclaringSizeBeyondItsData", "bz.bin", Kind::Bytes, [] { return Bzip2(PngOfOnePixel(12000, 12000)); },
             Stage::Ping, "The image file @ declares 12000x12000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"GzipTextBomb", "text.png", Kind::Bytes, [] { return Gzip(PngWithTextBomb()); }, Stage::Ping,
             MetadataRefusal},
    TileCase{"Bzip2TextBomb", "text.png", Kind::Bytes, [] { return Bzip2(PngWithTextBomb()); }, Stage::Ping,
             MetadataRefusal},
    TileCase{"GzipManyTexts", "texts.png", Kind::Bytes, [] { return Gzip(PngWithManyTexts()); }, Stage::Ping,
             "The image file @ holds more than 10000 chunks besides its pixel data\n"},
    TileCase{"Bzip2ManyTexts", "texts.png", Kind::Bytes, [] { return Bzip2(PngWithManyTexts()); }, Stage::Ping,
             "The image file @ holds more than 10000 chunks besides its pixel data\n"},
    // Members of a gzip file are one content: the texts of the second one count.
    TileCase{"GzipTextBombInSecondMember", "text.png", Kind::Bytes,
             [] {
                 const std::string png = PngWithTextBomb();
                 return Gzip(png.substr(0, 40)) + Gzip(png.substr(40));
             },
             Stage::Ping, MetadataRefusal},
    TileCase{"GzipOfTwoMembers", "two.png", Kind::Bytes,
             [] {
                 const std::string png = IconPng(0);
                 return Gzip(png.substr(0, 40)) + Gzip(png.substr(40));
             },
             Stage::None, "", "", [] { return DetailedPixels(0); }},
    // With its compressed name dropped, the content is an icon.
    TileCase{"GzipIconDeclaringSizeBeyondItsData", "liar.ico.gz", Kind::Bytes,
             [] { return Gzip(Icon(1, {WithGarbageHead(PngOfOnePixel(12000, 12000))})); }, Stage::Ping,
             "The image file @ declares 12000x12000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"Bzip2IconImageBeyondItsEnd", "beyond.cur.bz2", Kind::Bytes,
             [] { return Bzip2(IconPointingBeyondItsEnd(5000, 22)); }, Stage::Ping,
             "The image file @ holds an icon directory that points beyond its "},
    // Content that no allowed format reads is refused before the library expands it whole.
    TileCase{"Bzip2OfZeros", "zeros.png", Kind::Bytes, [] { return Bzip2(std::string(8 << 20, '\0')); }, Stage::Ping,
             "The image file @ holds bzip2-compressed data that is no image of an allowed format\n"},
    TileCase{"Bzip2OfPngAndZeros", "tail.png", Kind::Bytes, [] { return Bzip2(IconPng(0) + std::string(32 << 20, '\0')); },
             Stage::Ping, "The image file @ holds bzip2-compressed data that expands to more than "},
    // The library reads a bzip2 file through a scratch copy, which its messages name.
    TileCase{"Bzip2CutPng", "cut.png.bz2", Kind::Bytes,
             [] {
                 const std::string png = PngOfOnePixel(1, 1);
                 return Bzip2(png.substr(0, png.size() - 20));
             },
             Stage::Ping, "mosr: insufficient image data in file `@'"},
    // Sound compressed tiles draw as their files do.
    TileCase{"GzipPng", "tile.png.gz", Kind::Bytes, [] { return Gzip(IconPng(0)); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    TileCase{"Bzip2Png", "tile.png", Kind::Bytes, [] { return Bzip2(IconPng(0)); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    TileCase{"GzipTiff", "tile.tif.gz", Kind::Bytes, [] { return Gzip(DetailedAs("TIFF")); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    TileCase{"Bzip2Tiff", "tile.tif.bz2", Kind::Bytes, [] { return Bzip2(DetailedAs("TIFF")); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    TileCase{"Bzip2Bmp", "tile.bmp.bz2", Kind::Bytes, [] { return Bzip2(DetailedAs("BMP")); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    TileCase{"GzipIconOfGarbageHeadPng", "icon.ico.gz", Kind::Bytes,
             [] { return Gzip(Icon(1, {WithGarbageHead(IconPng(0))})); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    TileCase{"Bzip2IconOfBitmapAndPng", "icon.ico.bz2", Kind::Bytes,
             [] { return Bzip2(Icon(1, {IconBitmap(90), IconPng(0)})); }, Stage::None, "", "",
             [] { return DetailedPixels(90); }},
    // Nothing is unpacked before its bound is known: content that declares no size that bounds
    // it, or passes what it declares, is refused at the cost of reading it.
    TileCase{"Bzip2OfPngHeadTheCoderRefusesAndZeros", "head.png", Kind::Bytes,
             [] { return Bzip2WithZeros(PngHeadOfNoColourType(), 64 << 20); }, Stage::Ping,
             "The image file @ holds bzip2-compressed data that is no image of an allowed format\n"},
    TileCase{"Bzip2OfGifHeadAndZeros", "head.gif", Kind::Bytes, [] { return Bzip2WithZeros(GifHead(), 64 << 20); },
             Stage::Ping, "The image file @ holds bzip2-compressed data that expands to more than 17962176 bytes"},
    TileCase{"Bzip2OfTiffWhoseDirectoryLiesBehindZeros", "head.tif", Kind::Bytes,
             [] { return Bzip2WithZeros(std::string("II*\0", 4) + Little32((64 << 20) + 8), 64 << 20); }, Stage::Ping,
             "The image file @ holds bzip2-compressed data whose image size cannot be read before it is unpacked\n"},
    TileCase{"Bzip2IconOfManyPngsAndZeros", "many.ico", Kind::Bytes,
             [] { return Bzip2WithZeros(IconOfManyPngs(), 64 << 20); }, Stage::Ping,
             "The image file @ holds bzip2-compressed data that expands to more than "},
    // Every layer is taken off, and the PNG in the last one is checked, whatever the name says.
    TileCase{"Bzip2OfGzipOfPngDeclaringSizeBeyondItsData", "liar.tga", Kind::Bytes,
             [] { return Bzip2(Gzip(PngOfOnePixel(4000, 4000))); }, Stage::Ping,
             "The image file @ declares 4000x4000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"Bzip2OfBzip2OfPngDeclaringSizeBeyondItsData", "liar.icb", Kind::Bytes,
             [] { return Bzip2(Bzip2(PngOfOnePixel(4000, 4000))); }, Stage::Ping,
             "The image file @ declares 4000x4000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"Bzip2OfGzipOfTextBomb", "text.vst", Kind::Bytes, [] { return Bzip2(Gzip(PngWithTextBomb())); },
             Stage::Ping, MetadataRefusal},
    TileCase{"Bzip2OfGzipOfPng", "two.vda", Kind::Bytes, [] { return Bzip2(Gzip(IconPng(0))); }, Stage::None, "", "",
             [] { return DetailedPixels(0); }},
    // A TIFF's size is read from its directory, wherever that lies.
    TileCase{"Bzip2TiffWithItsDirectoryFarBehind", "far.tif", Kind::Bytes,
             [] { return Bzip2(TiffWithItsDirectoryFarBehind()); }, Stage::None, "", "", [] { return DetailedPixels(0); }},
    // Compressed data that is damaged or cut short fails the tile, as damaged pixel data does.
    TileCase{"GzipCutShort", "cut.png.gz", Kind::Bytes, [] { return FirstHalf(Gzip(IconPng(0))); }, Stage::Ping,
             "The image file @ holds damaged gzip-compressed data\n"},
    TileCase{"Bzip2WithAByteChanged", "changed.tif", Kind::Bytes,
             [] {
                 std::string bytes = Bzip2(DetailedAs("TIFF"));
                 bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
                 return bytes;
             },
             Stage::Ping, "The image file @ holds damaged bzip2-compressed data\n"},
    // Only the first frame is read, so the ping stops before the cut.
    TileCase{"CutGif", "cut.gif", Kind::Bytes, [] { return FirstHalf(ImageBytes("GIF", 256, 256)); }, Stage::Read,
             "Failed to load image @: ", "corrupt image `@'"}),
    [](const auto& info) { return std::string(info.param.name); });

class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A remark of the library ends neither the run nor the conversion and stands on a line of
// its own once the progress line is complete.
TEST(TileRemarks, ArePrintedOnTheirOwnLine)
{
    JobFolder folder;
    folder.Write("t.png", PngWithBadTextChecksum());

    const JobResult run = RunJob(folder, {"-row", "t.png", "t.png", "-out", "o.png"});
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string remark = "\n    Warning: ";
    const size_t at = run.output.find(remark);
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_NE(run.output.substr(at, run.output.find('\n', at + 1) - at).find("CRC error"), std::string::npos);
    // Each of the two tiles of the file reports it, also when one shares the other's pixels.
    EXPECT_NE(run.output.find(remark, at + remark.size()), std::string::npos) << run.output;
    // The progress lines stay whole; the same remark about the same file comes once.
    EXPECT_NE(run.output.find("    Combining images... [**] done\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("    Saving to " + folder.File("o.png") + "... done\n"), std::string::npos);
    EXPECT_EQ(PngSize(folder.File("o.png")), std::make_pair(40, 10));

    const JobResult convert = RunJob(folder, {"-convert", "t.png", "c.png"});
    EXPECT_EQ(convert.code, 0);
    EXPECT_NE(convert.output.find("Converting 't.png' to 'c.png'... done\n    Warning: "), std::string::npos)
        << convert.output;
    EXPECT_EQ(PngSize(folder.File("c.png")), std::make_pair(20, 10));
    EXPECT_TRUE(folder.Leftovers().empty());
}

// The library's remark names the file: the name in it is shown as the console shows names,
// and the remark stays on its one line.
TEST(TileRemarks, ShowTheNameAsTheConsoleDoes)
{
    JobFolder folder;
    folder.Write("w\x1b\n.png", PngWithBadTextChecksum());

    const JobResult run = RunJob(folder, {"-row", "w\x1b\n.png", "-out", "o.png"});
    ASSERT_EQ(run.code, 0) << run.output;
    const size_t at = run.output.find("\n    Warning: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string remark = run.output.substr(at + 1, run.output.find('\n', at + 1) - at - 1);
    EXPECT_NE(remark.find("CRC error `" + folder.File("w\\x1B\\x0A.png") + "'"), std::string::npos) << remark;
    EXPECT_TRUE(folder.Leftovers().empty());
}

} // namespace
