#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <Magick++.h>

#include "MosrJobSupport.h"
#include "process/FatalError.h"
#include "process/ResourceLimits.h"
#include "process/SignalGuard.h"
#include "process/TemporaryPath.h"

namespace
{

using MagickCore::ResourceType;

class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

uint64_t Limit(ResourceType type)
{
    return static_cast<uint64_t>(MagickCore::GetMagickResourceLimit(type));
}

// Sets limits for one test and puts the old ones back afterwards.
class ScopedLimit
{
public:
    ScopedLimit(ResourceType type, uint64_t value) : type(type), old(Limit(type))
    {
        MagickCore::SetMagickResourceLimit(type, value);
    }
    ~ScopedLimit() { MagickCore::SetMagickResourceLimit(type, old); }

private:
    ResourceType type;
    uint64_t old;
};

TEST(ResourceLimits, FitToMachineLowersTheLimitsToMemoryAndFreeSpace)
{
    ResourceLimits::FitToMachine();
    ASSERT_GT(ResourceLimits::PhysicalMemory(), 0u);
    EXPECT_LE(Limit(MagickCore::MemoryResource), ResourceLimits::PhysicalMemory() / 2);
    EXPECT_LE(Limit(MagickCore::MapResource), ResourceLimits::PhysicalMemory() / 2);
    uint64_t freeSpace = 0;
    ASSERT_TRUE(ResourceLimits::FreeDiskSpace(ResourceLimits::TemporaryFolder(), freeSpace));
    // The free space may only have grown since.
    EXPECT_LE(Limit(MagickCore::DiskResource), freeSpace + (64u << 20));
}

TEST(ResourceLimits, CanvasMustFitIntoMemoryOrOntoDisk)
{
    const ScopedLimit memory(MagickCore::MemoryResource, 1 << 20);
    const ScopedLimit disk(MagickCore::DiskResource, 2 << 20);
    wxString refusal;
    EXPECT_TRUE(ResourceLimits::CanvasFits(256, 256, refusal)) << "1 MiB in memory";
    EXPECT_TRUE(ResourceLimits::CanvasFits(256, 512, refusal)) << "2 MiB on disk";
    EXPECT_FALSE(ResourceLimits::CanvasFits(512, 512, refusal));
    EXPECT_EQ(refusal, "The compound image (512x512 pixels) needs 4.0 MiB, more than the memory (1.0 MiB) and "
                       "the temporary disk space in " +
                           wxString::FromUTF8(ResourceLimits::TemporaryFolder().c_str()) +
                           " (2.0 MiB) that are available");
}

// Past the library's area limit a canvas can only go to disk, whatever memory is free: the
// refusal names that limit, not a memory of 0 bytes.
TEST(ResourceLimits, CanvasPastTheAreaLimitNamesIt)
{
    const ScopedLimit memory(MagickCore::MemoryResource, uint64_t(1) << 30);
    const ScopedLimit disk(MagickCore::DiskResource, 2 << 20);
    const ScopedLimit area(MagickCore::AreaResource, 65536);
    wxString refusal;
    EXPECT_TRUE(ResourceLimits::CanvasFits(256, 256, refusal)) << "1 MiB in memory";
    EXPECT_TRUE(ResourceLimits::CanvasFits(256, 512, refusal)) << "2 MiB on disk";
    EXPECT_FALSE(ResourceLimits::CanvasFits(512, 512, refusal));
    EXPECT_EQ(refusal, "The compound image (512x512 pixels) needs 4.0 MiB, more than the temporary disk space in " +
                           wxString::FromUTF8(ResourceLimits::TemporaryFolder().c_str()) +
                           " (2.0 MiB) that is available; the image library holds an image in memory only up to its "
                           "area limit of 65536 pixels");
}

} // namespace

namespace
{

using namespace MosrJob;

class ProcessLimit : public ::testing::TestWithParam<rlim_t> {};

// Under a low process limit (ulimit -u), the run has the threads that it can start, and
// where it can start none, the main thread does all of the work. The library's thread
// runtime would end the run with exit code 1 when a thread of its own cannot start.
TEST_P(ProcessLimit, GivesThePicture)
{
    // The limit counts every process of the user, and the kernel does not apply it to root:
    // mosr runs as "nobody", which only root can arrange.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run mosr as another user under a process limit";
    const rlim_t limit = GetParam();
    JobFolder folder;
    folder.Write("a.ppm", Ppm(300, 200, 1));
    for (const std::string& open : {folder.root, folder.work, folder.temp})
        ASSERT_EQ(chmod(open.c_str(), 0777), 0);

    // A leak checker needs a thread of its own at the end, which the limit may not allow.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
    const JobResult run = RunJob(folder, {"-row", "a.ppm", "a.ppm", "-row", "a.ppm", "a.ppm", "-out", "o.png"},
                                 {{"ASAN_OPTIONS", options}}, true, {{RLIMIT_NPROC, limit}});
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(PngSize(folder.File("o.png")), std::make_pair(600, 400));
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, ProcessLimit, ::testing::Values(1, 2, 3, 4, 6),
    [](const auto& info) { return "Processes" + std::to_string(info.param); });

} // namespace

namespace
{

using namespace MosrJob;

// What a run must do under a limit: give the picture, be refused at start, or either
// (near the least that the run needs).
enum class Outcome
{
    Drawn,
    Refused,
    Either
};

// A limit of the process's memory (RLIMIT_AS as `ulimit -v`, or RLIMIT_DATA) in MiB.
struct MemoryCase
{
    const char* name;
    int resource;
    rlim_t mebibytes;
    Outcome outcome;
};

class MemoryLimit : public ::testing::TestWithParam<MemoryCase> {};

// 8 x 8 tiles of 256 x 256 pixels of noise, which compresses badly: a canvas of 64 MiB in
// the library's pixel cache, threads for the tiles, the output's bands and the library's
// teams. Under a memory limit of the process every run gives the right picture, or is
// refused at start with the limit named (exit code 5); it never ends with the library's
// raw text (exit code 1), an abort or a fault, and leaves nothing behind.
TEST_P(MemoryLimit, DrawsOrIsRefusedWithTheLimit)
{
    const MemoryCase limit = GetParam();
#if defined(__SANITIZE_ADDRESS__)
#define MOSR_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSR_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef MOSR_TEST_ADDRESS_SANITIZER
    // Its shadow memory counts in the address space and in the data size alike.
    GTEST_SKIP() << "the address sanitizer reserves more memory than any such limit";
#endif
    constexpr int Tiles = 8;
    constexpr int Side = 256;
    JobFolder folder;
    std::mt19937 noise(30);
    std::vector<std::string> tiles;
    std::vector<std::string> arguments;
    for (int row = 0; row < Tiles; ++row)
    {
        arguments.push_back("-row");
        for (int column = 0; column < Tiles; ++column)
        {
            std::string pixels(size_t(Side) * Side * 3, '\0');
            for (char& byte : pixels)
                byte = static_cast<char>(noise() & 0xff);
            const std::string name = "t" + std::to_string(row) + "_" + std::to_string(column) + ".ppm";
            folder.Write(name, "P6\n" + std::to_string(Side) + " " + std::to_string(Side) + "\n255\n" + pixels);
            tiles.push_back(pixels);
            arguments.push_back(name);
        }
    }
    arguments.insert(arguments.end(), {"-out", "o.png"});

    const JobResult run = RunJob(folder, arguments, {}, false, {{limit.resource, limit.mebibytes << 20}});
    const std::vector<std::string> expectedFiles = [&] {
        std::vector<std::string> names = Names(folder.work);
        names.erase(std::remove(names.begin(), names.end(), "o.png"), names.end());
        return names;
    }();
    EXPECT_EQ(expectedFiles.size(), size_t(Tiles * Tiles)) << "nothing is left beside the output";
    EXPECT_TRUE(folder.Leftovers().empty());
    if (limit.outcome != Outcome::Either)
    {
        EXPECT_EQ(run.code, limit.outcome == Outcome::Drawn ? 0 : 5) << run.output;
    }
    if (run.code != 0)
    {
        ASSERT_EQ(run.code, 5) << run.output;
        const std::string named = limit.resource == RLIMIT_AS ? "The address-space limit (ulimit -v) of "
                                                              : "The data-size limit (ulimit -d) of ";
        EXPECT_NE(run.output.find("\nAn error occurred while initializing ImageMagick:\n    " + named + std::to_string(limit.mebibytes) +
                                  ".0 MiB is too low for the run, which needs "),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(Exists(folder.File("o.png")));
        return;
    }

    // Every pixel where its tile puts it.
    Magick::Image picture;
    ASSERT_NO_THROW(picture.read(folder.File("o.png"))) << run.output;
    ASSERT_EQ(picture.columns(), size_t(Tiles * Side));
    ASSERT_EQ(picture.rows(), size_t(Tiles * Side));
    const MagickCore::PixelPacket* pixels = picture.getConstPixels(0, 0, picture.columns(), picture.rows());
    ASSERT_NE(pixels, nullptr);
    size_t wrong = 0;
    for (size_t y = 0; y < picture.rows(); ++y)
        for (size_t x = 0; x < picture.columns(); ++x)
        {
            const std::string& tile = tiles[(y / Side) * Tiles + x / Side];
            const size_t at = ((y % Side) * Side + x % Side) * 3;
            const MagickCore::PixelPacket& pixel = pixels[y * picture.columns() + x];
            const auto channel = [](float value) { return static_cast<int>(value / 257.0f + 0.5f); };
            if (channel(pixel.red) != static_cast<unsigned char>(tile[at]) ||
                channel(pixel.green) != static_cast<unsigned char>(tile[at + 1]) ||
                channel(pixel.blue) != static_cast<unsigned char>(tile[at + 2]))
                ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimit,
    ::testing::Values(MemoryCase{"AddressSpace80MiB", RLIMIT_AS, 80, Outcome::Refused},
                      MemoryCase{"AddressSpace130MiB", RLIMIT_AS, 130, Outcome::Either},
                      MemoryCase{"AddressSpace160MiB", RLIMIT_AS, 160, Outcome::Drawn},
                      MemoryCase{"AddressSpace200MiB", RLIMIT_AS, 200, Outcome::Drawn},
                      MemoryCase{"AddressSpace300MiB", RLIMIT_AS, 300, Outcome::Drawn},
                      MemoryCase{"AddressSpace450MiB", RLIMIT_AS, 450, Outcome::Drawn},
                      MemoryCase{"Data20MiB", RLIMIT_DATA, 20, Outcome::Refused},
                      MemoryCase{"Data100MiB", RLIMIT_DATA, 100, Outcome::Drawn}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace
{

using namespace MosrJob;

// A fatal error of the image library (memory that it must have is not there) ends the run
// as an unexpected error does: the reason under the usual heading, exit code 5, and the
// output's temporary file and the run's temporary folder removed. The library's own
// handler printed its raw text and ended with exit code 1, leaving both.
TEST(FatalError, EndsTheRunThroughItsCleanUp)
{
    JobFolder folder;
    const std::string temporaryFile = folder.File(".mosr-fatal");
    folder.Write(".mosr-fatal", "part of an image");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        setenv("TMPDIR", folder.temp.c_str(), 1);
        unsetenv("MAGICK_TEMPORARY_PATH");
        unsetenv("MAGICK_TMPDIR");
        TemporaryPath::Resolve();
        SignalGuard::CreateTemporaryFolder();
        const std::string run = SignalGuard::TemporaryFolder();
        WriteBytes(run + "/magick-cache", "pixels");
        SignalGuard::SetTemporaryFile(temporaryFile);
        FatalError::Install();
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::ThrowMagickException(exception, "test", "test", 1, MagickCore::ResourceLimitFatalError,
                                         "MemoryAllocationFailed", "`%s'", "Cannot allocate memory");
        MagickCore::CatchException(exception);
        _exit(run.empty() ? 126 : 1);
    }
    close(ends[1]);
    const std::string printed = ReadToEnd(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ShellCode(status), 5);
    EXPECT_EQ(printed, "\nThe run was stopped by an unexpected error:\n    Not enough memory\n\n");
    EXPECT_FALSE(Exists(temporaryFile));
    EXPECT_TRUE(folder.Leftovers().empty());
}

} // namespace
