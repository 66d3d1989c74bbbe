#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Magick++.h>

#include "MosrTestSupport.h"
#include "PngTestSupport.h"
#include "cmdline/MosaroCmdLine.h"

namespace
{

using MosrTest::RunMosr;
using MosrTest::RunResult;

std::string Banner()
{
    return "Mosaro - Copyright (C) 2010 The Mosaro developers\n"
           "Version: 2.0.0.100 (Build: 28.07.2010)\n" +
           std::string(78, '=') + "\n\n";
}

std::string Usage()
{
    CmdLine::MosaroCmdLine cmdLine;
    cmdLine.InitCmdLine(0, nullptr);
    return std::string(cmdLine.GetUsage().utf8_str());
}

const std::string ParseErrorHint =
    "Use 'mosr -help' to get a description of its supported command-line switches\n";

std::string ParseError(const std::string& message)
{
    return "An error occurred while parsing the command-line:\n    " + message + "\n\n" +
           ParseErrorHint;
}

struct DriverCase
{
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string echo;   // the echo line after "> "
    std::string body;   // what follows the echo and its empty line; "@usage" for the usage text
};

void PrintTo(const DriverCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriverCommandLine : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverCommandLine, PrintsBannerEchoAndResultWithExitCode)
{
    const DriverCase& c = GetParam();
    const RunResult run = RunMosr(c.arguments);
    const std::string body = c.body == "@usage" ? Usage() : c.body;
    EXPECT_EQ(run.output, Banner() + "> " + c.echo + "\n\n" + body + "\n");
    EXPECT_EQ(run.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Runs, DriverCommandLine, ::testing::Values(
    DriverCase{"NoArguments", {}, 3, "", "@usage"},
    DriverCase{"Help", {"-help"}, 0, "-help ", "@usage"},
    DriverCase{"HelpIsTrimmedButEchoedAsTyped", {"  -HELP "}, 0, "\"  -HELP \" ", "@usage"},
    DriverCase{"HelpWithConflict", {"-help", "-row", "a.png", "-col", "b.png"}, 3,
               "-help -row a.png -col b.png ",
               ParseError("-row cannot be used in conjunction with -col")},
    DriverCase{"FirstArgumentNoSwitch", {"a.png"}, 3, "a.png ", "@usage"},
    DriverCase{"UnknownFirstSwitch", {"-bogus", "-help"}, 3, "-bogus -help ", "@usage"},
    DriverCase{"OutWithoutParameter", {"-out"}, 3, "-out ",
               ParseError("Not enough parameters for command-line switch -out")},
    DriverCase{"BlanksQuotedPercentUntouched", {"my file.png", "50%s%d.png", "-x"}, 3,
               "\"my file.png\" 50%s%d.png -x ", "@usage"},
    DriverCase{"Utf8AndPercentInError", {"-row", "\xc3\xa4 \xe2\x82\xac.png", "-quality", "%s%n"}, 3,
               "-row \"\xc3\xa4 \xe2\x82\xac.png\" -quality %s%n ",
               ParseError("Invalid value '%s%n' for command-line switch -quality")}),
    [](const auto& info) { return std::string(info.param.name); });

// A scratch folder for one test, removed at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = ::testing::TempDir() + "mosr_driver_XXXXXX";
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string File(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

void InitMagick()
{
    static bool initialized = false;
    if (!initialized)
    {
        Magick::InitializeMagick(nullptr);
        initialized = true;
    }
}

bool FileExists(const std::string& file)
{
    struct stat info;
    return stat(file.c_str(), &info) == 0;
}

std::string ProgramFolder()
{
    const std::string binary = MOSR_BINARY;
    return binary.substr(0, binary.rfind('/'));
}

TEST(DriverConvert, PrintsLibraryLinesAndConfigurationFolder)
{
    ScratchFolder scratch;
    const RunResult run = RunMosr({"-convert", scratch.File("missing.png"), scratch.File("x.png")});
    const std::string expected = Banner() + "> -convert " + scratch.File("missing.png") + " " +
                                 scratch.File("x.png") + " \n\n" +
                                 "Initializing ImageMagick...\n"
                                 "    Library version: " MagickLibVersionText MagickLibAddendum "\n"
                                 "    Configuration directory: " + ProgramFolder() + "/ImConfig\n\n" +
                                 "Converting '" + scratch.File("missing.png") + "' to '" +
                                 scratch.File("x.png") + "'... failed\n\n";
    EXPECT_EQ(run.output, expected);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_FALSE(FileExists(scratch.File("x.png")));
}

struct ConvertCase
{
    const char* name;
    const char* target;
    const char* format;
    bool lossless;
};

void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.name;
}

class DriverConvertFormats : public ::testing::TestWithParam<ConvertCase> {};

// Two colour areas; the first colour needs 16 bits, so the source is a 16-bit file.
Magick::Image QuadrantImage()
{
    Magick::Image image(Magick::Geometry(8, 6), Magick::ColorRGB(0.3, 0.5, 0.7));
    image.fillColor(Magick::ColorRGB(1.0, 0.0, 0.0));
    image.draw(Magick::DrawableRectangle(4, 0, 7, 2));
    image.depth(16);
    return image;
}

TEST_P(DriverConvertFormats, WritesTheTargetFormatWithEightBits)
{
    const ConvertCase& c = GetParam();
    InitMagick();
    ScratchFolder scratch;
    Magick::Image source = QuadrantImage();
    source.write(scratch.File("source.png"));
    ASSERT_EQ(Magick::Image(scratch.File("source.png")).depth(), 16u);

    // Relative names, run from the scratch folder, as the desktop program does.
    const RunResult run = RunMosr({"-convert", "source.png", c.target}, scratch.path);
    EXPECT_NE(run.output.find("Converting 'source.png' to '" + std::string(c.target) + "'... done\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.exitCode, 0);

    Magick::Image result;
    result.read(scratch.File(c.target));
    EXPECT_EQ(result.magick(), c.format);
    EXPECT_EQ(result.columns(), 8u);
    EXPECT_EQ(result.rows(), 6u);
    if (std::string(c.format) != "EXR")
    {
        EXPECT_LE(result.depth(), 8u);
    }

    // Palette images hand out their colours reliably only as direct colours.
    result.classType(Magick::DirectClass);
    const double tolerance = c.lossless ? 0.003 : 0.06;
    const Magick::ColorRGB background = result.pixelColor(1, 4);
    const Magick::ColorRGB red = result.pixelColor(5, 1);
    EXPECT_NEAR(background.red(), 0.3, tolerance);
    EXPECT_NEAR(background.green(), 0.5, tolerance);
    EXPECT_NEAR(background.blue(), 0.7, tolerance);
    EXPECT_NEAR(red.red(), 1.0, tolerance);
    EXPECT_NEAR(red.green(), 0.0, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Targets, DriverConvertFormats, ::testing::Values(
    ConvertCase{"Png", "result.png", "PNG", true},
    ConvertCase{"Jpeg", "result.jpg", "JPEG", false},
    ConvertCase{"Tiff", "result.tif", "TIFF", true},
    ConvertCase{"Bmp", "result.bmp", "BMP", true},
    ConvertCase{"Gif", "result.gif", "GIF", true},
    ConvertCase{"Exr", "result.exr", "EXR", true},
    ConvertCase{"BlankInName", "my result.png", "PNG", true},
    ConvertCase{"NonAsciiName", "r\xc3\xa9sultat \xe2\x82\xac.tif", "TIFF", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverConvert, FloatFormatKeepsValuesBetweenEightBitSteps)
{
    InitMagick();
    if (!Magick::CoderInfo("EXR").isWritable())
        GTEST_SKIP() << "no EXR coder";
    ScratchFolder scratch;
    Magick::Image source(Magick::Geometry(2, 2), Magick::ColorRGB(0.3, 0.5, 0.7));
    source.write(scratch.File("source.exr"));

    const RunResult run = RunMosr({"-convert", scratch.File("source.exr"), scratch.File("copy.exr")});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    Magick::Image result;
    result.read(scratch.File("copy.exr"));
    const Magick::ColorRGB color = result.pixelColor(0, 0);
    // 0.3 lies between the 8-bit steps 76/255 and 77/255.
    EXPECT_NEAR(color.red(), 0.3, 0.0005);
}

TEST(DriverConvert, UnknownTargetFormatFailsWithoutWriting)
{
    InitMagick();
    ScratchFolder scratch;
    QuadrantImage().write(scratch.File("source.png"));
    const RunResult run = RunMosr({"-convert", scratch.File("source.png"), scratch.File("out.nosuchformat")});
    EXPECT_NE(run.output.find("... failed\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_FALSE(FileExists(scratch.File("out.nosuchformat")));
}

// The program's own policy raises the system's 16000-pixel width limit.
TEST(DriverConvert, ImageWiderThanTheSystemLimitConverts)
{
    ScratchFolder scratch;
    const int width = 20000;
    {
        std::ofstream pgm(scratch.File("wide.pgm"), std::ios::binary);
        pgm << "P5\n" << width << " 1\n255\n" << std::string(width, '\x80');
    }
    const RunResult run = RunMosr({"-convert", scratch.File("wide.pgm"), scratch.File("wide.png")});
    EXPECT_NE(run.output.find("... done\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 0);

    // The PNG header's width, read without the image library (whose limits apply here).
    std::ifstream png(scratch.File("wide.png"), std::ios::binary);
    std::string header(24, '\0');
    png.read(header.data(), 24);
    ASSERT_EQ(header.substr(1, 3), "PNG");
    const unsigned char* w = reinterpret_cast<const unsigned char*>(header.data() + 16);
    EXPECT_EQ((w[0] << 24) | (w[1] << 16) | (w[2] << 8) | w[3], width);
}

// A source image for a conversion to PNG: 64 x 48 pixels of as many colours, written
// in a format and form of its own.
struct PngSourceCase
{
    const char* name;
    const char* file;
    // Pixels: channel values from 0 to 65535 at (x, y); alpha is 65535 without `alpha`.
    bool grey;
    bool alpha;
    bool fewColors;
    bool sixteenBits;
    std::vector<std::pair<std::string, std::string>> pngDefinitions;
    // Whether this program's writer writes it: the library's choice of colour type is
    // then RGB or RGBA of eight bits.
    bool ours;
    // Whether -convert reads it as the image library reads a tile, with an alpha channel
    // set; a PNG that this program's own reader takes keeps the channels of its file.
    bool gainsAlpha;
    // Anything else about the source file.
    std::function<void(Magick::Image&)> adjust = nullptr;
};

void PrintTo(const PngSourceCase& c, std::ostream* os)
{
    *os << c.name;
}

Magick::Image PngSource(const PngSourceCase& c)
{
    const int width = 64;
    const int height = 48;
    Magick::Image image(Magick::Geometry(width, height), Magick::ColorRGB(0, 0, 0));
    image.type(c.alpha ? Magick::TrueColorMatteType : Magick::TrueColorType);
    image.matte(c.alpha);
    image.modifyImage();
    Magick::PixelPacket* p = image.getPixels(0, 0, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, ++p)
        {
            // Values between the 8-bit steps where the source keeps 16 bits.
            const double fine = c.sixteenBits ? 97.0 : 0.0;
            double red = (x * 4 % 256) * 257.0 + fine;
            double green = (y * 5 % 256) * 257.0 + fine;
            double blue = (x * y % 256) * 257.0;
            if (c.fewColors)
                red = (x / 16) * 80 * 257.0, green = (y / 16) * 100 * 257.0, blue = 0;
            if (c.grey)
                green = blue = red;
            p->red = static_cast<Magick::Quantum>(red);
            p->green = static_cast<Magick::Quantum>(green);
            p->blue = static_cast<Magick::Quantum>(blue);
            // Every fourth column transparent in steps, the rest opaque.
            p->opacity = static_cast<Magick::Quantum>(c.alpha && x % 4 == 0 ? ((x + 3 * y) % 256) * 257.0 + fine : 0.0);
        }
    image.syncPixels();
    image.depth(c.sixteenBits ? 16 : 8);
    // A JPEG keeps its quality in the image read, which the PNG writer does not take.
    image.quality(92);
    // Metadata that formats keep and the PNG must carry on.
    image.comment("Harbour, 1910");
    image.resolutionUnits(Magick::PixelsPerInchResolution);
    image.density(Magick::Geometry(300, 300));
    for (const auto& [key, value] : c.pngDefinitions)
        image.defineValue("png", key, value);
    if (c.adjust)
        c.adjust(image);
    return image;
}

class DriverConvertToPng : public ::testing::TestWithParam<PngSourceCase> {};

// -convert writes the PNG that the library's writer writes for the image it read: the
// same colour type, depth, pixels and chunks around them. Where that is RGB or RGBA
// of eight bits, the file is this program's, written on every core.
TEST_P(DriverConvertToPng, GivesTheLibrarysPng)
{
    const PngSourceCase& c = GetParam();
    InitMagick();
    ScratchFolder scratch;
    Magick::Image source = PngSource(c);
    source.write(scratch.File(c.file));

    const RunResult run = RunMosr({"-convert", scratch.File(c.file), scratch.File("ours.png")});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // The library's file, from its own command-line program: the source's first image,
    // with an alpha channel where -convert reads it so, written at 8 bits.
    const std::string convert = IMAGE_LIBRARY_CONVERT;
    ASSERT_FALSE(convert.empty()) << "convert-im6.q16hdri is missing (scripts/install-deps.sh installs it)";
    const std::string command = "'" + convert + "' '" + scratch.File(c.file) + "[0]'" + (c.gainsAlpha ? " -alpha set" : "") +
                                " -depth 8 'PNG:" + scratch.File("library.png") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const PngTest::Decoded ours = PngTest::ReadStrictly(scratch.File("ours.png"));
    const PngTest::Decoded theirs = PngTest::ReadStrictly(scratch.File("library.png"));
    ASSERT_TRUE(ours.ok) << ours.error;
    ASSERT_TRUE(theirs.ok) << theirs.error;
    EXPECT_EQ(ours.width, theirs.width);
    EXPECT_EQ(ours.height, theirs.height);
    EXPECT_EQ(ours.bitDepth, theirs.bitDepth);
    EXPECT_EQ(ours.colorType, theirs.colorType);
    EXPECT_EQ(ours.interlace, theirs.interlace);
    EXPECT_TRUE(ours.pixels == theirs.pixels) << "the pixels differ";
    // The same settings: each row with the library's filter.
    const std::string ourRows = PngTest::Inflate(PngTest::ImageDataStream(PngTest::Chunks(scratch.File("ours.png"))));
    EXPECT_TRUE(ourRows == PngTest::Inflate(PngTest::ImageDataStream(PngTest::Chunks(scratch.File("library.png")))))
        << "the rows are filtered otherwise";

    // Every chunk but the image data is the library's, metadata and palette included
    // (the time of writing aside).
    auto others = [](const std::string& path) {
        std::vector<std::string> chunks;
        for (const PngTest::Chunk& chunk : PngTest::Chunks(path))
            if (chunk.type != "IDAT")
                chunks.push_back(chunk.type + ":" + (chunk.type == "tIME" ? std::string() : chunk.data));
        return chunks;
    };
    EXPECT_EQ(others(scratch.File("ours.png")), others(scratch.File("library.png")));

    // This program's writer ends the image data with a chunk of the stream's checksum alone.
    const std::vector<PngTest::Chunk> chunks = PngTest::Chunks(scratch.File("ours.png"));
    size_t last = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == "IDAT")
            last = i;
    EXPECT_EQ(chunks.at(last).data.size() == 4, c.ours) << "the other writer wrote the file";
    if (std::system("command -v pngcheck > /dev/null 2>&1") == 0)
    {
        EXPECT_EQ(std::system(("pngcheck -q '" + scratch.File("ours.png") + "' > /dev/null").c_str()), 0);
    }
}

const std::vector<std::pair<std::string, std::string>> NoDefinitions;

INSTANTIATE_TEST_SUITE_P(Sources, DriverConvertToPng, ::testing::Values(
    PngSourceCase{"Rgb", "rgb.png", false, false, false, false, {{"color-type", "2"}}, true, false},
    PngSourceCase{"Rgba", "rgba.png", false, true, false, false, {{"color-type", "6"}}, true, false},
    PngSourceCase{"RgbaThatIsOpaque", "opaque.png", false, false, false, false, {{"color-type", "6"}}, true, false},
    PngSourceCase{"SixteenBitRgb", "rgb16.png", false, false, false, true, {{"color-type", "2"}}, true, false},
    PngSourceCase{"SixteenBitRgba", "rgba16.png", false, true, false, true, {{"color-type", "6"}}, true, false},
    PngSourceCase{"Grey", "grey.png", true, false, false, false, {{"color-type", "0"}}, false, false},
    PngSourceCase{"GreyWithAlpha", "greya.png", true, true, false, false, {{"color-type", "4"}}, false, false},
    PngSourceCase{"FewColors", "few.png", false, false, true, false, NoDefinitions, false, false},
    PngSourceCase{"Psd", "rgb.psd", false, false, false, false, NoDefinitions, true, true},
    PngSourceCase{"PsdWithAlpha", "rgba.psd", false, true, false, false, NoDefinitions, true, true},
    PngSourceCase{"SixteenBitPsd", "rgb16.psd", false, false, false, true, NoDefinitions, true, true},
    PngSourceCase{"Tga", "rgb.tga", false, false, false, false, NoDefinitions, true, true},
    PngSourceCase{"TgaWithAlpha", "rgba.tga", false, true, false, false, NoDefinitions, true, true},
    PngSourceCase{"Tiff", "rgb.tif", false, false, false, false, NoDefinitions, true, true},
    PngSourceCase{"Ppm", "rgb.ppm", false, false, false, false, NoDefinitions, true, true},
    PngSourceCase{"Jpeg", "rgb.jpg", false, false, false, false, NoDefinitions, true, true},
    PngSourceCase{"InterlacedPng", "interlaced.png", false, false, false, false, {{"color-type", "2"}}, true, false,
                  [](Magick::Image& image) { image.interlaceType(Magick::PlaneInterlace); }},
    PngSourceCase{"PngWithPageOffset", "offset.png", false, false, false, false, {{"color-type", "2"}}, false, true,
                  [](Magick::Image& image) { image.page(Magick::Geometry(64, 48, 7, 9)); }},
    PngSourceCase{"FloatPfm", "float.pfm", false, false, false, true, NoDefinitions, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverConvert, OnlyTheConversionRuns)
{
    ScratchFolder scratch;
    const RunResult run = RunMosr({"-convert", scratch.File("a.tif"), scratch.File("b.png"),
                                   "-row", "x.png"});
    EXPECT_NE(run.output.find("Converting '"), std::string::npos);
    EXPECT_EQ(run.output.find("Preparing data..."), std::string::npos);
    EXPECT_EQ(run.exitCode, 5);
}

TEST(DriverPipeline, RejectedDataEndsWithExitCodeFour)
{
    const RunResult run = RunMosr({"-out", "a.png"});
    EXPECT_NE(run.output.find("Initializing ImageMagick...\n"), std::string::npos);
    EXPECT_NE(run.output.find("\n\nPreparing data...\n\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Creating image grid..."), std::string::npos);
    EXPECT_EQ(run.exitCode, 4);
}

} // namespace
