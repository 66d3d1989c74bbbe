#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Magick++.h>

#include "MosrTestSupport.h"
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
