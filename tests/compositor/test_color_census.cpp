#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "png/ColorCensus.h"

namespace
{

// 64 pixels a row: a band of the census (256 KiB) holds 1024 rows.
constexpr size_t Width = 64;
constexpr size_t BandRows = 1024;

struct CensusCase
{
    const char* name;
    size_t bands;
    // The band that cannot be read; the others hold many colours from this band on.
    size_t failing;
    size_t colorfulFrom;
    bool wholeImage;
    // The band that fails is read only once this band was read.
    size_t failsAfter;
    bool counted;
};

void PrintTo(const CensusCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColorCensusOnThreads : public ::testing::TestWithParam<CensusCase>
{
};

// The census decides as one thread that counts the bands in order and stops once it
// knows enough: a band that cannot be read counts where that thread would read it,
// whichever band another thread finishes first.
TEST_P(ColorCensusOnThreads, DecidesAsOneThreadInOrder)
{
    const CensusCase& c = GetParam();
    std::mutex mutex;
    std::condition_variable changed;
    std::set<size_t> read;
    auto reader = [&](int y, int count, unsigned char* rgba, std::string& error) {
        const size_t band = static_cast<size_t>(y) / BandRows;
        if (band == c.failing)
        {
            // A generous bound: only a freeze takes that long.
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return read.count(c.failsAfter) > 0; });
            error = "the pixels cannot be read";
            return false;
        }
        for (size_t i = 0; i < Width * static_cast<size_t>(count); ++i)
        {
            const size_t n = band >= c.colorfulFrom ? i : 0;
            rgba[4 * i] = static_cast<unsigned char>(n);
            rgba[4 * i + 1] = static_cast<unsigned char>(n >> 8);
            rgba[4 * i + 2] = 7;
            rgba[4 * i + 3] = 255;
        }
        std::lock_guard<std::mutex> lock(mutex);
        read.insert(band);
        changed.notify_all();
        return true;
    };
    Engine::ColorCensus census;
    EXPECT_EQ(Engine::ColorCensus::Take(reader, Width, c.bands * BandRows, c.wholeImage, 2, census), c.counted);
    if (c.counted)
    {
        EXPECT_TRUE(census.HasEnoughColors());
        EXPECT_TRUE(census.HasColor());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorCensusOnThreads,
    ::testing::Values(
        // The first band fails after a later one already showed many colours.
        CensusCase{"FirstBandFailsLate", 3, 0, 0, false, 1, false},
        CensusCase{"BandBeforeTheColorsFails", 4, 1, 2, false, 2, false},
        // Enough is known from the first band: what comes later is not looked at.
        CensusCase{"BandAfterTheDecisionFails", 3, 2, 0, false, 0, true},
        // Opacity needs every band.
        CensusCase{"WholeImageNeedsEveryBand", 3, 2, 0, true, 0, false}),
    [](const ::testing::TestParamInfo<CensusCase>& info) { return std::string(info.param.name); });

} // namespace
