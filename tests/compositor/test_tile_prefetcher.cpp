#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <cstdlib>
#include <unistd.h>
#include <utility>

#include "MosrTestSupport.h"
#include "PngTestSupport.h"
#include "data/DataSet.h"
#include "engine/ImageGrid.h"
#include "engine/TilePrefetcher.h"
#include "process/ThreadStarter.h"

namespace
{

using MosrTest::PixelAt;
using MosrTest::Rgba;

class TilePrefetching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path.empty());
        grid.SetDataSet(&dataSet);
        dataSet.outputFile = wxFileName(wxString::FromUTF8((scratch.path + "/out.png").c_str()));
        dataSet.flags |= Data::DataSetFlag::OutputFile;
    }

    void TearDown() override { grid.Clear(); }

    // One grid row of square tiles in one flat colour each: tile i is `size(i)`
    // pixels wide and has the colour (10 * i, 255 - 10 * i, 7). With `manyColors`, the
    // blue of each pixel is ManyColorsBlue instead: together the tiles hold far more
    // colours than a palette does, so that this program's PNG writer takes the image.
    std::vector<std::string> MakeTiles(int count, const std::function<int(int)>& size, bool manyColors = false)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = scratch.path + "/t" + std::to_string(i) + ".png";
            const int side = size(i);
            std::vector<unsigned char> pixels;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    pixels.insert(pixels.end(), {static_cast<unsigned char>(10 * i),
                                                 static_cast<unsigned char>(255 - 10 * i),
                                                 static_cast<unsigned char>(manyColors ? ManyColorsBlue(i, x, y) : 7)});
            Magick::Image tile;
            tile.read(side, side, "RGB", Magick::CharPixel, pixels.data());
            tile.write(name);
            names.push_back(name);
        }
        return names;
    }

    static int ManyColorsBlue(int tile, int x, int y) { return (16 * x + 5 * y + tile) % 256; }

    void SetRow(const std::vector<std::string>& names)
    {
        for (size_t c = 0; c < names.size(); ++c)
        {
            Data::InputFile input;
            input.row = 0;
            input.column = static_cast<int>(c);
            input.isEmptyCell = false;
            input.fileName = wxFileName(wxString::FromUTF8(names[c].c_str()));
            dataSet.inputFiles.files.push_back(input);
        }
        dataSet.flags |= Data::DataSetFlag::InputFiles;
        grid.Resize(1, static_cast<int>(names.size()));
        grid.CreateCells();
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(grid.PreloadImages()) << grid.GetLastError();
        ::testing::internal::GetCapturedStdout();
    }

    std::vector<Engine::ImageGridCell*> Tiles()
    {
        std::vector<Engine::ImageGridCell*> tiles;
        for (Cell* cell : grid.rows[0]->cells)
            tiles.push_back(cell->value);
        return tiles;
    }

    using Cell = Engine::ImageGrid::Cell;
    MosrTest::ScratchFolder scratch{"mosr-prefetch"};
    Data::DataSet dataSet;
    Engine::ImageGrid grid;
};

// What the workers report as they start tiles; the main thread waits on it.
class StartLog
{
public:
    Engine::TilePrefetcher::StartObserver Observer()
    {
        return [this](size_t tiles, size_t bytes) {
            std::lock_guard<std::mutex> lock(mutex);
            mostTiles = std::max(mostTiles, tiles);
            mostBytes = std::max(mostBytes, bytes);
            held = tiles;
            changed.notify_all();
        };
    }

    // Waits until the workers hold this many tiles; the bound only catches a freeze.
    bool WaitForHeld(size_t tiles)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120), [&] { return held == tiles; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    size_t held = 0;
    size_t mostTiles = 0;
    size_t mostBytes = 0;
};

struct Bound
{
    const char* name;
    unsigned workers;
    size_t budgetTiles;
    size_t held;
};

class TilePrefetchingBounds : public TilePrefetching, public ::testing::WithParamInterface<Bound>
{
};

// Workers read ahead only as far as they may: the tiles held, the one being drawn
// included, are one more than the workers and take no more than the budget of
// bytes; a tile above the budget is read when no other is held.
TEST_P(TilePrefetchingBounds, HoldsABoundedNumberOfTiles)
{
    const Bound& bound = GetParam();
    SetRow(MakeTiles(12, [](int) { return 64; }));
    const size_t tileBytes = Engine::TilePrefetcher::ReadingCost(64, 64, false);
    StartLog log;
    Engine::TilePrefetcher prefetcher(grid, Tiles(), bound.workers, std::max<size_t>(1, bound.budgetTiles * tileBytes),
                                      log.Observer());
    // The workers go as far as they may before the first tile is taken...
    ASSERT_TRUE(log.WaitForHeld(bound.held));

    // ...and no further while each tile handed out is drawn and released, as the grid does it.
    wxString error;
    for (size_t i = 0; i < 12; ++i)
    {
        ASSERT_TRUE(prefetcher.Next(error)) << error;
        Tiles()[i]->image.reset();
    }
    EXPECT_FALSE(prefetcher.Next(error)) << "no tile is left";
    std::lock_guard<std::mutex> lock(log.mutex);
    EXPECT_EQ(log.mostTiles, bound.held);
    EXPECT_LE(log.mostBytes, std::max<size_t>(tileBytes, bound.budgetTiles * tileBytes));
}

INSTANTIATE_TEST_SUITE_P(Limits, TilePrefetchingBounds,
                         ::testing::Values(Bound{"ByWorkers", 4, 1000, 5}, Bound{"ByBudget", 8, 3, 3},
                                           Bound{"BudgetBelowOneTile", 4, 0, 1}, Bound{"OneWorker", 1, 1000, 2}),
                         [](const ::testing::TestParamInfo<Bound>& info) { return std::string(info.param.name); });

// A failure on a worker's own path, outside any tile (here its report of a started
// tile runs out of memory), reaches the main thread as the run's error instead of
// ending the process; the other workers are stopped and joined.
TEST_F(TilePrefetching, WorkerFailureIsThrownInTheMainThread)
{
    SetRow(MakeTiles(8, [](int) { return 8; }));
    std::atomic<int> started{0};
    auto throwing = [&started](size_t, size_t) {
        if (++started == 3)
            throw std::bad_alloc();
    };
    wxString error;
    {
        Engine::TilePrefetcher prefetcher(grid, Tiles(), 2, Engine::TilePrefetcher::DefaultBudget, throwing);
        EXPECT_THROW(
            {
                for (int i = 0; i < 8; ++i)
                    prefetcher.Next(error);
            },
            std::bad_alloc);
    }
}

// Many stacked tiles read on many threads still land in drawing order: each
// smaller tile covers the larger ones before it.
TEST_F(TilePrefetching, StackingFollowsTheDrawingOrder)
{
    const int count = 16;
    SetRow(MakeTiles(count, [](int i) { return 80 - 4 * i; }));
    dataSet.stack = true;
    dataSet.flags |= Data::DataSetFlag::Stack;
    grid.CalculateLayout();
    ::testing::internal::CaptureStdout();
    const bool created = grid.CreateCompoundImage();
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(created) << grid.GetLastError();
    EXPECT_EQ(output,
              "    Combining images... [" + std::string(count, '*') + "] done\n    Saving to " + scratch.path + "/out.png... done\n");

    Magick::Image out(scratch.path + "/out.png");
    for (int i = 0; i < count; ++i)
    {
        // Inside tile i, outside every later (smaller) one.
        const int at = 80 - 4 * i - 1;
        EXPECT_EQ(PixelAt(out, at, at), (Rgba{10 * i, 255 - 10 * i, 7, 255})) << "tile " << i;
    }
}

// Of several tiles that fail, on whatever thread and in whatever order, the first
// in drawing order fails the run with its own message; tiles after it are not drawn.
TEST_F(TilePrefetching, FirstFailingTileInDrawingOrderIsReported)
{
    const std::vector<std::string> names = MakeTiles(10, [](int) { return 16; });
    SetRow(names);
    for (int broken : {3, 4, 8})
        ASSERT_EQ(unlink(names[broken].c_str()), 0);
    ::testing::internal::CaptureStdout();
    const bool created = grid.CreateCompoundImage();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "    Combining images... [***x] failed\n");
    EXPECT_FALSE(created);
    const wxString missing = wxString::FromUTF8(names[3].c_str());
    EXPECT_EQ(grid.GetLastError(),
              "Failed to load image " + missing + ": Unable to open image " + missing + " (No such file or directory)");
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8((scratch.path + "/out.png").c_str())));
}

// Where the system gives no thread at all (ulimit -u 1), the main thread reads every tile
// when its turn comes and does every band of the PNG in this program's own writer: the
// same picture.
TEST_F(TilePrefetching, WithoutThreadsTheMainThreadDoesAllOfTheWork)
{
    const int count = 12;
    SetRow(MakeTiles(count, [](int i) { return 20 + i; }, true));
    grid.CalculateLayout();
    const unsigned most = ThreadStarter::MostThreads();
    ThreadStarter::SetMostThreads(0);
    ::testing::internal::CaptureStdout();
    const bool created = grid.CreateCompoundImage();
    const std::string output = ::testing::internal::GetCapturedStdout();
    ThreadStarter::SetMostThreads(most);
    ASSERT_TRUE(created) << grid.GetLastError();
    EXPECT_EQ(output,
              "    Combining images... [" + std::string(count, '*') + "] done\n    Saving to " + scratch.path + "/out.png... done\n");

    // Only this program's writer ends the image data with a chunk of the stream's checksum alone.
    const std::vector<PngTest::Chunk> chunks = PngTest::Chunks(scratch.path + "/out.png");
    size_t last = 0;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == "IDAT")
            last = i;
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[last].data.size(), 4u) << "the library's writer wrote the file";

    Magick::Image out(scratch.path + "/out.png");
    int x = 0;
    for (int i = 0; i < count; ++i)
    {
        const int side = 20 + i;
        for (const auto& [px, py] : {std::pair<int, int>{0, 0}, {side - 1, side - 1}, {side / 2, 3}})
            EXPECT_EQ(PixelAt(out, x + px, py), (Rgba{10 * i, 255 - 10 * i, ManyColorsBlue(i, px, py), 255}))
                << "tile " << i << " at " << px << ", " << py;
        x += side;
    }
}

} // namespace
