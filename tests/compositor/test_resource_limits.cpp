#include <gtest/gtest.h>

#include <Magick++.h>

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
