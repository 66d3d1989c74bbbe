#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <Magick++.h>

#include "MosrJobSupport.h"
#include "misc/ResourceLimits.h"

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

} // namespace

namespace
{

using namespace MosrJob;

class ProcessLimit : public ::testing::TestWithParam<rlim_t> {};

// Under a low process limit (ulimit -u), the run has the threads that it can start. The
// library's thread runtime would end it with exit code 1 when a thread of its own cannot
// start; mosr draws instead, or fails like every other run, with exit code 5 and the
// reason, where not one thread beside the main one can start.
TEST_P(ProcessLimit, RunsOrFailsWithTheReason)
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
    // Only mosr's own process fits under a limit of 1; above it, other processes of the
    // user may take the room.
    if (limit == 1 || run.code != 0)
    {
        EXPECT_EQ(run.code, 5) << run.output;
        EXPECT_NE(run.output.find(limit == 1 ? "\nAn error occurred while creating the compound image:\n    Unable to "
                                               "start a thread to read the images (Resource temporarily unavailable)\n"
                                             : "Resource temporarily unavailable"),
                  std::string::npos)
            << run.output;
        EXPECT_FALSE(Exists(folder.File("o.png")));
    }
    else
        EXPECT_EQ(PngSize(folder.File("o.png")), std::make_pair(600, 400));
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Limits, ProcessLimit, ::testing::Values(1, 2, 3, 4, 6),
    [](const auto& info) { return "Processes" + std::to_string(info.param); });

} // namespace
