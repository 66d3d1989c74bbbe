// A PNG holds the compound image's very pixels wherever the image library keeps them:
// in memory, in a file mapped into memory, or in a file read piece by piece. The
// library's limits choose the place; the library's own writer (MIFF) is the reference.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MosrJobSupport.h"
#include "MosrTestSupport.h"
#include "PngTestSupport.h"

namespace
{

using namespace MosrJob;

struct CacheCase
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> limits;
};

void PrintTo(const CacheCase& c, std::ostream* os)
{
    *os << c.name;
}

class PngFromTheCanvasCache : public ::testing::TestWithParam<CacheCase>
{
};

// Noise of all colours, so that mosr's own writer takes the image.
std::string NoiseTile(int width, int height, unsigned seed)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    unsigned state = seed * 2654435761u + 7;
    for (int i = 0; i < width * height * 3; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<unsigned char> Rgba(const std::string& path)
{
    Magick::Image image(path);
    std::vector<unsigned char> pixels(image.columns() * image.rows() * 4);
    image.write(0, 0, image.columns(), image.rows(), "RGBA", Magick::CharPixel, pixels.data());
    return pixels;
}

// The canvas is cut into bands of about a megabyte that several threads read at once;
// each of them must get its own rows.
TEST_P(PngFromTheCanvasCache, HoldsTheLibrarysPixels)
{
    JobFolder folder;
    std::vector<std::string> arguments;
    for (int row = 0; row < 3; ++row)
    {
        arguments.push_back("-row");
        for (int column = 0; column < 3; ++column)
        {
            const std::string name = "t" + std::to_string(row) + std::to_string(column) + ".ppm";
            folder.Write(name, NoiseTile(300, 300, static_cast<unsigned>(row * 3 + column)));
            arguments.push_back(name);
        }
    }
    for (const char* output : {"out.png", "out.miff"})
    {
        std::vector<std::string> job = arguments;
        job.insert(job.end(), {"-out", output});
        const JobResult result = RunJob(folder, job, GetParam().limits);
        ASSERT_EQ(result.code, 0) << result.output;
    }

    // The zlib stream and its checksum hold, and every pixel is the library's.
    const PngTest::Decoded decoded = PngTest::ReadStrictly(folder.File("out.png"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.colorType, PNG_COLOR_TYPE_RGBA) << "mosr's own writer was expected";
    const std::vector<unsigned char> reference = Rgba(folder.File("out.miff"));
    ASSERT_EQ(decoded.pixels.size(), reference.size());
    size_t wrong = 0;
    for (size_t i = 0; i < reference.size(); i += 4)
        wrong += decoded.pixels[i] != reference[i] || decoded.pixels[i + 1] != reference[i + 1] ||
                 decoded.pixels[i + 2] != reference[i + 2] || decoded.pixels[i + 3] != reference[i + 3];
    EXPECT_EQ(wrong, 0u) << "pixels differ from the library's";
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Caches, PngFromTheCanvasCache,
    ::testing::Values(CacheCase{"InMemory", {}},
                      CacheCase{"MappedFile", {{"MAGICK_MEMORY_LIMIT", "1MiB"}}},
                      CacheCase{"FileOnDisk", {{"MAGICK_MEMORY_LIMIT", "1MiB"}, {"MAGICK_MAP_LIMIT", "1MiB"}}}),
    [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

} // namespace
