// Grid sizes, tile sizes and offsets at the ends of their ranges, through the real mosr:
// no allocation per grid position, no overflow, and a canvas that cannot be held is
// refused with its size before any pixel cache is made.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <Magick++.h>
#include <zlib.h>

#include "MosrTestSupport.h"
#include "PngBuildSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOSR_TESTS_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSR_TESTS_WITH_ASAN 1
#endif
#endif

namespace
{

using MosrTest::RunMosr;
using MosrTest::RunResult;
using PngBuild::Chunk;
using PngBuild::Uint32;

class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A run that allocated per grid position would need gigabytes: the limit turns that into
// a quick failure. The address sanitizer cannot run under such a limit.
#ifdef MOSR_TESTS_WITH_ASAN
constexpr unsigned long long AddressSpace = 0;
#else
constexpr unsigned long long AddressSpace = 2ULL << 30;
#endif

// A black PNG of width x height pixels of one bit each: a few hundred kilobytes that
// ping at that size without holding any of the pixels.
std::string DeclaredSizePng(uint32_t width, uint32_t height)
{
    // Bit depth 1; colour type 0, grey.
    const std::string header = Uint32(width) + Uint32(height) + std::string("\x01\x00\x00\x00\x00", 5);
    const std::string row((width + 7) / 8 + 1, '\0');
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::string data;
    std::vector<unsigned char> out(1 << 16);
    for (uint32_t y = 0; y <= height; ++y)
    {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
        stream.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
        do
        {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
            data.append(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", data) + Chunk("IEND", "");
}

// A GIF of many 400 x 400 frames (10 MiB each when decoded), made of one frame that
// the image library wrote, repeated.
std::string GifOfFrames(int frames)
{
    Magick::Image frame(Magick::Geometry(400, 400), Magick::ColorRGB(0, 0.5, 1));
    Magick::Blob blob;
    frame.magick("GIF");
    frame.write(&blob);
    const std::string bytes(static_cast<const char*>(blob.data()), blob.length());
    // Header and screen descriptor, then the global colour table when the flag says so.
    size_t at = 13;
    if (static_cast<unsigned char>(bytes[10]) & 0x80)
        at += 3u << ((static_cast<unsigned char>(bytes[10]) & 7) + 1);
    // Extensions before the frame belong to the whole file: loop count, comments.
    while (bytes[at] == '!')
    {
        at += 2;
        while (bytes[at] != 0)
            at += static_cast<unsigned char>(bytes[at]) + 1;
        ++at;
    }
    const std::string one = bytes.substr(at, bytes.size() - 1 - at);
    std::string gif = bytes.substr(0, at);
    for (int i = 0; i < frames; ++i)
        gif += one;
    return gif + ";";
}

class HostileSizes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "mosr-sizes-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        Magick::Image tile(Magick::Geometry(10, 8), Magick::ColorRGB(0, 0.5, 1));
        tile.write(dir + "/t.png");
        for (int i = 1; i <= 3; ++i)
            tile.write(dir + "/f" + std::to_string(i) + ".png");
    }

    void TearDown() override
    {
        if (std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir;
    }

    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }

    // Replaces "{dir}" in every argument by the test folder.
    std::vector<std::string> Arguments(std::vector<std::string> arguments) const
    {
        for (std::string& argument : arguments)
        {
            const size_t at = argument.find("{dir}");
            if (at != std::string::npos)
                argument.replace(at, 5, dir);
        }
        return arguments;
    }

    std::string dir;
};

struct SizeCase
{
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string expected; // a piece of the output; "{dir}" stands for the test folder
    size_t width = 0;     // of the compound image, when the run succeeds
    size_t height = 0;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileSizeRun : public HostileSizes, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(HostileSizeRun, EndsSoundlyWithoutAllocatingPerCell)
{
    const SizeCase& c = GetParam();
    std::vector<std::string> arguments = Arguments(c.arguments);
    arguments.insert(arguments.end(), {"-out", dir + "/out.png"});
    const RunResult run = RunMosr(arguments, dir, 120, AddressSpace);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_NE(run.output.find(Arguments({c.expected})[0]), std::string::npos) << run.output;
    if (c.exitCode == 0)
    {
        Magick::Image out(dir + "/out.png");
        EXPECT_EQ(out.columns(), c.width);
        EXPECT_EQ(out.rows(), c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileSizeRun,
    ::testing::Values(
        SizeCase{"HugeGrid", {"-row", "t.png", "t.png", "-grid", "30000", "30000"}, 0,
                 "Grid dimensions: 30000 row(s), 30000 column(s)", 20, 8},
        SizeCase{"FarCornerOfAHugeGrid",
                 {"-row", "t.png", "t.png", "-grid", "30000", "30000", "-startpos", "bottom-right"}, 0,
                 "Operation finished", 20, 8},
        SizeCase{"LargestColumnCount", {"-sources", "{dir}/f{index}.png", "-grid", "2", "2147483647"}, 0,
                 "Grid dimensions: 2 row(s), 2147483647 column(s)", 30, 8},
        SizeCase{"LargestRowCountWorksOutTheColumns",
                 {"-sources", "{dir}/f{index}.png", "-grid", "2147483647", "0"}, 0,
                 "Grid dimensions: 2147483647 row(s), 1 column(s)", 10, 24},
        SizeCase{"LargestColumnCountColumnFirst",
                 {"-sources", "{dir}/f{index}.png", "-grid", "0", "2147483647", "-order", "col-first"}, 0,
                 "Grid dimensions: 1 row(s), 2147483647 column(s)", 30, 8},
        SizeCase{"LargestOverlap", {"-row", "t.png", "t.png", "-overlap", "2147483647"}, 5,
                 "\nAn error occurred while creating the compound image:\n"
                 "    The overlap is larger than the image {dir}/t.png\n"},
        SizeCase{"RegionOffsetBeyondInt",
                 {"-row", "t.png", "t.png", "-regionsize", "5", "5", "-grid", "1", "2147483647", "-startpos",
                  "top-right"},
                 5, "    The region lies outside the image {dir}/t.png\n"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(HostileSizes, OnlyTheFirstFrameOfAFileOfManyIsRead)
{
    // 1000 frames: 10 GiB when all are decoded, far more than the run may map.
    WriteFile("frames.gif", GifOfFrames(1000));
    const RunResult run = RunMosr({"-row", "frames.gif", "frames.gif", "-out", dir + "/out.png"}, dir, 120, AddressSpace);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Magick::Image out(dir + "/out.png");
    EXPECT_EQ(out.columns(), 800u);
    EXPECT_EQ(out.rows(), 400u);
}

TEST_F(HostileSizes, CanvasWiderThanTheLibraryTakesIsRefusedWithItsSize)
{
    // 8600 tiles of 250000 pixels: the sum of the column widths does not fit an int.
    WriteFile("wide.png", DeclaredSizePng(250000, 1));
    std::vector<std::string> arguments = {"-row"};
    arguments.insert(arguments.end(), 8600, "wide.png");
    arguments.insert(arguments.end(), {"-out", dir + "/out.png"});
    // The bound catches a hang only: 8600 tiles take minutes under the sanitizers on a busy machine.
    const RunResult run = RunMosr(arguments, dir, 480, AddressSpace);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.output.find("\nAn error occurred while creating the compound image:\n"
                              "    The compound image is too large (2150000000x1 pixels; the image library "
                              "takes at most 256000x256000)\n"),
              std::string::npos)
        << run.output.substr(run.output.size() > 2000 ? run.output.size() - 2000 : 0);
}

TEST_F(HostileSizes, CanvasBeyondMemoryAndDiskIsRefusedBeforeItsPixelCache)
{
    // Two black PNGs of 60000 x 30000 pixels (220 KB each): a canvas of 53.6 GiB.
    WriteFile("a.png", DeclaredSizePng(60000, 30000));
    WriteFile("b.png", DeclaredSizePng(60000, 30000));
    // In a folder whose name is not UTF-8, shown as the console shows such names.
    const std::string temporary = dir + "/tmp\xff";
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    // The limits that the program finds stand in for a small machine.
    setenv("MAGICK_MEMORY_LIMIT", "64MiB", 1);
    setenv("MAGICK_DISK_LIMIT", "128MiB", 1);
    setenv("MAGICK_TEMPORARY_PATH", temporary.c_str(), 1);
    const RunResult run = RunMosr({"-row", "a.png", "b.png", "-out", dir + "/out.png"}, dir, 60, AddressSpace);
    unsetenv("MAGICK_MEMORY_LIMIT");
    unsetenv("MAGICK_DISK_LIMIT");
    unsetenv("MAGICK_TEMPORARY_PATH");

    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.output.find("\nAn error occurred while creating the compound image:\n"
                              "    The compound image (120000x30000 pixels) needs 53.6 GiB, more than the memory "
                              "(64.0 MiB) and the temporary disk space in " +
                              dir + "/tmp\\xFF (128.0 MiB) that are available\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Combining images"), std::string::npos) << "refused before the canvas";
    DIR* folder = opendir(temporary.c_str());
    ASSERT_NE(folder, nullptr);
    int entries = 0;
    while (readdir(folder))
        ++entries;
    closedir(folder);
    EXPECT_EQ(entries, 2) << "no pixel cache file was made";
}

#ifndef MOSR_TESTS_WITH_ASAN
TEST_F(HostileSizes, RunningOutOfMemoryEndsWithAMessageAndExitCodeFive)
{
    // Loading a 60 MiB text takes several hundred megabytes more than the run may map.
    std::string project = "<Project type=\"MosaroProject\" version=\"1\"><Rows><Row><File>t.png</File></Row>"
                          "</Rows><Settings><Note>";
    project += std::string(60 << 20, 'a');
    project += "</Note></Settings></Project>";
    WriteFile("big.mosrp", project);
    const RunResult run = RunMosr({"-project", "big.mosrp", "-out", dir + "/out.png"}, dir, 60, 320ULL << 20);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.output.find("Loading project big.mosrp...\n"
                              "\nThe run was stopped by an unexpected error:\n    Not enough memory\n"),
              std::string::npos)
        << run.output;
}
#endif

} // namespace
