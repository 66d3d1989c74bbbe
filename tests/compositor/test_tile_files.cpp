// Tiles that are no plain image files or whose pixel data is damaged: each fails with a
// reason that names it, without hanging; a harmless remark of the library stays a remark,
// on a line of its own.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>
#include <Magick++.h>
#include <zlib.h>

#include "MosrJobSupport.h"

namespace
{

using namespace MosrJob;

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

std::string BigEndian(uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    return BigEndian(static_cast<uint32_t>(data.size())) + body +
           BigEndian(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

std::string Deflated(const std::string& raw)
{
    uLongf length = compressBound(raw.size());
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &length, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    out.resize(length);
    return out;
}

// An RGB PNG whose header declares width x height pixels over the data of one red
// pixel, with an optional chunk before the pixel data.
std::string PngOfOnePixel(uint32_t width, uint32_t height, const std::string& extra = "")
{
    const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + extra +
           Chunk("IDAT", Deflated(std::string("\x00\xff\x00\x00", 4))) + Chunk("IEND", "");
}

// A comment of 64 MiB of zeros in a compressed text chunk of 65 KB.
std::string PngWithHugeText()
{
    return PngOfOnePixel(1, 1, Chunk("zTXt", std::string("Comment\0\0", 9) + Deflated(std::string(64 << 20, '\0'))));
}

std::string CompressedText(const std::string& deflated)
{
    return Chunk("zTXt", std::string("Comment\0\0", 9) + deflated);
}

// Two comments of 9 MiB each, one on either side of the pixel data: each is small
// enough, together they are not.
std::string PngWithTextsAddingUp()
{
    const std::string text = CompressedText(Deflated(std::string(9 << 20, '\0')));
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

// A zlib stream of 20 MiB of zeros whose first 64 KiB expand to exactly 256 KiB, the
// last of them empty stored blocks: an input buffer of 64 KiB then ends just as an
// output buffer of 256 KiB fills, and the rest of the stream follows in the next input.
std::string StreamPaddedWithEmptyBlocks()
{
    const size_t firstOutput = 256 << 10;
    // Deflated zeros and a stored block of n zeros, n chosen so that the padding below
    // comes out even.
    std::string stream;
    size_t n = 0;
    for (; n < 5; ++n)
    {
        stream = "\x78\x9c" + RawDeflated(firstOutput - n, false);
        if ((65536 - stream.size() - 5 - n) % 5 == 0)
            break;
    }
    stream += std::string("\x00", 1) + static_cast<char>(n) + std::string("\x00", 1) + static_cast<char>(~n) +
              std::string("\xff", 1) + std::string(n, '\0');
    const std::string emptyBlock("\x00\x00\x00\xff\xff", 5);
    while (stream.size() < 65536)
        stream += emptyBlock;
    const size_t rest = 20 << 20;
    stream += RawDeflated(rest, true);
    const std::string zeros(firstOutput + rest, '\0');
    stream += BigEndian(static_cast<uint32_t>(adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size())));
    return stream;
}

// An international text whose translated keyword is 5000 bytes long, before 20 MiB of text.
std::string PngWithLongTranslatedKeyword()
{
    const std::string prefix = std::string("Comment\0\x01\x00\0", 11) + std::string(5000, 'k') + std::string(1, '\0');
    return PngOfOnePixel(1, 1, Chunk("iTXt", prefix + Deflated(std::string(20 << 20, '\0'))));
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
    const std::string header = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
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
    return Deflated(rows);
}

std::string FirstHalf(const std::string& bytes)
{
    return bytes.substr(0, bytes.size() / 2);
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

TEST_P(TileFiles, FailWithTheirReason)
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
             [] { return PngWithImageData(2000, 2000, Deflated(std::string(8001, '\0')) + Noise(NoiseForTwoThousandRows)); },
             Stage::Ping, "The image file @ declares 2000x2000 pixels, more than its ", "bytes of pixel data can hold"},
    TileCase{"PixelStreamOfEmptyBlocks", "empty.png", Kind::Bytes,
             [] {
                 std::string stream = "\x78\x9c";
                 while (stream.size() < NoiseForTwoThousandRows)
                     stream += std::string("\x00\x00\x00\xff\xff", 5);
                 return PngWithImageData(2000, 2000, stream);
             },
             Stage::Ping, "The image file @ declares 2000x2000 pixels, more than its ", "bytes of pixel data can hold"},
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
