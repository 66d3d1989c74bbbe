/*
 * Checks Engine::CanvasFill::Fill against ImageMagick's own erase on two identical canvases whose
 * pixels were never written. Each FillCase gives a size, a colour, a thread count and whether the
 * pixels lie on disk. One canvas goes through Fill and the other through erase, then settings and
 * raw pixels are compared. The resource limits are shared by the whole process, so the test saves
 * them first and puts them back before it checks anything.
 */
#include <gtest/gtest.h>

#include <Magick++.h>
#include <cstring>
#include <memory>

#include "engine/CanvasFill.h"

namespace
{

class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

// Registered during static initialisation, so that SetUp runs before the first test. GoogleTest
// owns the object and deletes it.
const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A new image of the size whose pixels were never written, as a canvas starts.
std::unique_ptr<Magick::Image> Unfilled(size_t width, size_t height)
{
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    MagickCore::Image* image = MagickCore::AcquireImage(info);
    MagickCore::DestroyImageInfo(info);
    // The wrapper takes over this same image instead of copying it, so the raw pointer stays
    // usable below and must not be destroyed here.
    auto made = std::make_unique<Magick::Image>(image);
    EXPECT_EQ(MagickCore::SetImageExtent(image, width, height), MagickCore::MagickTrue);
    return made;
}

struct FillCase
{
    // Ends the test's name, so it must be unique in the list and hold only letters, digits and
    // underscores.
    const char* name;
    size_t width;
    size_t height;
    double red, green, blue, alpha;
    unsigned threads;
    // The canvas is held on disk, where the library fills it.
    bool onDisk;
};

void PrintTo(const FillCase& c, std::ostream* os)
{
    *os << c.name;
}

class CanvasFillLikeTheLibrary : public ::testing::TestWithParam<FillCase>
{
};

// Every pixel and the image's settings come out as the library's own fill leaves them.
TEST_P(CanvasFillLikeTheLibrary, SamePixelsAndSettings)
{
    const FillCase& c = GetParam();
    const MagickCore::MagickSizeType memory = MagickCore::GetMagickResourceLimit(MagickCore::MemoryResource);
    const MagickCore::MagickSizeType map = MagickCore::GetMagickResourceLimit(MagickCore::MapResource);
    if (c.onDisk)
    {
        // 1024 bytes is far less than the 600 x 500 canvas needs, which forces its pixels to disk.
        // The limits must be lowered before Unfilled sets the extent, as that is when the storage
        // is chosen.
        MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, 1024);
        MagickCore::SetMagickResourceLimit(MagickCore::MapResource, 1024);
    }
    const Magick::ColorRGB color(c.red, c.green, c.blue);
    Magick::ColorRGB shaded = color;
    shaded.alpha(c.alpha);

    auto ours = Unfilled(c.width, c.height);
    auto theirs = Unfilled(c.width, c.height);
    const Magick::Color background = ours->backgroundColor();
    Engine::CanvasFill::Fill(*ours, shaded, c.threads);
    theirs->backgroundColor(shaded);
    theirs->erase();
    // Restored ahead of the checks, because a failing ASSERT returns at once and would leave later
    // tests with the tiny limits.
    MagickCore::SetMagickResourceLimit(MagickCore::MemoryResource, memory);
    MagickCore::SetMagickResourceLimit(MagickCore::MapResource, map);

    // Also guards the other cases: a canvas that landed on disk unnoticed would not exercise the
    // fill in memory.
    EXPECT_EQ(MagickCore::GetImagePixelCacheType(ours->image()) == MagickCore::DiskCache, c.onDisk);
    EXPECT_EQ(ours->matte(), theirs->matte());
    EXPECT_EQ(ours->colorSpace(), theirs->colorSpace());
    EXPECT_TRUE(ours->backgroundColor() == background) << "the background colour setting is kept";
    const MagickCore::PixelPacket* a = ours->getConstPixels(0, 0, c.width, c.height);
    ASSERT_NE(a, nullptr);
    std::vector<MagickCore::PixelPacket> copy(a, a + c.width * c.height);
    const MagickCore::PixelPacket* b = theirs->getConstPixels(0, 0, c.width, c.height);
    ASSERT_NE(b, nullptr);
    // Compares bytes without tolerance, so a level such as 0.1 must be rounded exactly as the
    // library rounds it.
    EXPECT_EQ(std::memcmp(copy.data(), b, copy.size() * sizeof(MagickCore::PixelPacket)), 0);
}

// A band is 4 MiB of pixels (262,144): 600 x 1000 is three bands and a short one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasFillLikeTheLibrary,
    ::testing::Values(FillCase{"OnePixel", 1, 1, 0, 0, 0, 1, 8, false},
                      FillCase{"BlackOnOneThread", 7, 3, 0, 0, 0, 1, 1, false},
                      FillCase{"ProjectColourInBandsOnEightThreads", 600, 1000, 9 / 255.0, 9 / 255.0, 9 / 255.0, 1, 8, false},
                      FillCase{"ColourBetweenLevelsOnThreeThreads", 600, 1000, 0.1, 0.5, 0.9, 1, 3, false},
                      FillCase{"MoreThreadsThanBands", 3, 2, 1, 1, 1, 1, 16, false},
                      FillCase{"HalfTransparentGainsAlpha", 600, 1000, 1, 0, 0, 0.5, 8, false},
                      FillCase{"Transparent", 300, 200, 0, 0, 0, 0, 8, false},
                      FillCase{"OnDisk", 600, 500, 0.2, 0.4, 0.6, 1, 8, true}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

} // namespace
