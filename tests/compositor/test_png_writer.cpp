#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MosrTestSupport.h"
#include "PngTestSupport.h"
#include "data/DataSet.h"
#include "engine/CanvasWriter.h"
#include "engine/ImageGrid.h"
#include "process/ThreadStarter.h"
#include "png/PngWriter.h"

namespace
{

using MosrTest::ScratchFolder;

// Pixels that compress like a photograph in places and like a drawing in others:
// noise, a gradient, flat stripes; with alpha, transparent and partly transparent
// areas as well. The same for the same arguments.
std::vector<unsigned char> TestPixels(int width, int height, int channels, unsigned seed)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    uint32_t state = seed * 2654435761u + 1;
    auto noise = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 24);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            unsigned char* p = pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
            const bool flat = (y / 7) % 3 == 0;
            p[0] = static_cast<unsigned char>(flat ? 40 : x * 3 + y + noise() % 16);
            p[1] = static_cast<unsigned char>(flat ? 200 : y * 5 + noise() % 32);
            p[2] = static_cast<unsigned char>(flat ? 90 : (x ^ y) + noise() % 8);
            if (channels == 4)
                p[3] = static_cast<unsigned char>(x % 11 == 0 ? 0 : x % 5 == 0 ? 128 + noise() % 64 : 255);
        }
    return pixels;
}

// A row source over pixels in memory.
Engine::PngWriter::RowSource SourceOf(const std::vector<unsigned char>& pixels, int width, int channels)
{
    return [&pixels, width, channels](int y, int count, unsigned char* rows, std::string&) {
        const size_t rowBytes = static_cast<size_t>(width) * channels;
        std::memcpy(rows, pixels.data() + y * rowBytes, count * rowBytes);
        return true;
    };
}

struct EncoderCase
{
    const char* name;
    int width;
    int height;
    int channels;
    // Rows per band, so that bands start where the case needs them (0: one band).
    int rowsPerBand;
};

class PngEncoding : public ::testing::TestWithParam<EncoderCase>
{
};

// Files of the writer decode to exactly the pixels it was given, in every shape,
// with bands joined at any row; libpng's strict reader and pngcheck accept them.
TEST_P(PngEncoding, DecodesToTheSamePixels)
{
    const EncoderCase& c = GetParam();
    ScratchFolder folder;
    const std::vector<unsigned char> pixels = TestPixels(c.width, c.height, c.channels, c.width * 31 + c.height);
    Engine::PngWriter writer(c.width, c.height, c.channels, Engine::PngCompression());
    writer.SetThreadCount(3);
    if (c.rowsPerBand > 0)
        writer.SetBandBytes(static_cast<size_t>(c.rowsPerBand) * (c.width * c.channels + 1));
    const std::string path = folder.File("out.png");
    ASSERT_TRUE(writer.Write(path, SourceOf(pixels, c.width, c.channels))) << writer.GetLastError();

    const PngTest::Decoded decoded = PngTest::ReadStrictly(path);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(decoded.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(decoded.bitDepth, 8);
    EXPECT_EQ(decoded.colorType, c.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB);
    EXPECT_TRUE(decoded.pixels == pixels) << "the pixels differ";

    if (std::system("command -v pngcheck > /dev/null 2>&1") == 0)
    {
        EXPECT_EQ(std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PngEncoding,
    ::testing::Values(EncoderCase{"OnePixel", 1, 1, 4, 0}, EncoderCase{"OneRow", 777, 1, 4, 0},
                      EncoderCase{"OneColumn", 1, 777, 4, 5}, EncoderCase{"OneBandEachRow", 19, 12, 4, 1},
                      EncoderCase{"BandOfSevenMinusOne", 101, 6, 4, 7}, EncoderCase{"BandOfSeven", 101, 7, 4, 7},
                      EncoderCase{"BandOfSevenPlusOne", 101, 8, 4, 7}, EncoderCase{"TwoBandsMinusOne", 101, 13, 4, 7},
                      EncoderCase{"TwoBandsPlusOne", 101, 15, 4, 7}, EncoderCase{"WidthOfOddBytes", 13, 300, 3, 9},
                      EncoderCase{"WideRowsPrimeEachOther", 9001, 40, 4, 3},
                      EncoderCase{"NarrowRowsPrimeManyRows", 5, 4000, 4, 500}, EncoderCase{"OpaqueRgb", 333, 222, 3, 50},
                      EncoderCase{"RgbaWithTransparency", 333, 222, 4, 50}),
    [](const ::testing::TestParamInfo<EncoderCase>& info) { return std::string(info.param.name); });

// Cut into bands, the image data is the very filtered data of one band, and the
// file grows by little: each band costs a flush marker and a fresh start.
TEST(PngEncodingBands, CostLittleAndChangeNoFilteredByte)
{
    ScratchFolder folder;
    const int width = 640;
    const int height = 480;
    const std::vector<unsigned char> pixels = TestPixels(width, height, 4, 7);
    auto write = [&](size_t bandBytes, const std::string& name) {
        Engine::PngWriter writer(width, height, 4, Engine::PngCompression());
        writer.SetBandBytes(bandBytes);
        EXPECT_TRUE(writer.Write(folder.File(name), SourceOf(pixels, width, 4))) << writer.GetLastError();
        return PngTest::Chunks(folder.File(name));
    };
    const std::string whole = PngTest::ImageDataStream(write(size_t(1) << 30, "whole.png"));
    const std::string banded = PngTest::ImageDataStream(write(120 * (width * 4 + 1), "banded.png"));
    EXPECT_EQ(PngTest::Inflate(banded), PngTest::Inflate(whole));
    EXPECT_FALSE(PngTest::Inflate(whole).empty());
    EXPECT_LT(static_cast<double>(banded.size()), whole.size() * 1.005);
}

// Started while the image is still made, with rows handed over as they become
// final, the writer gives the very file that it writes at once, whether the bands
// done ahead wait in a spill file or in memory; the spill file leaves no trace.
TEST(PngEncodingStartedEarly, GivesTheSameFileAndLeavesNothingBehind)
{
    ScratchFolder folder;
    const int width = 300;
    const int height = 400;
    const std::vector<unsigned char> pixels = TestPixels(width, height, 4, 11);
    const size_t bandBytes = 16 * (width * 4 + 1);
    Engine::PngWriter direct(width, height, 4, Engine::PngCompression());
    direct.SetBandBytes(bandBytes);
    ASSERT_TRUE(direct.Write(folder.File("direct.png"), SourceOf(pixels, width, 4))) << direct.GetLastError();
    const std::string expected = PngTest::FileBytes(folder.File("direct.png"));

    for (const bool spill : {true, false})
    {
        SCOPED_TRACE(spill ? "spill file" : "memory");
        // Rows may be read only once they are handed over.
        std::atomic<int> ready{0};
        std::atomic<bool> tooEarly{false};
        std::atomic<int> readAhead{0};
        std::mutex readAheadMutex;
        std::condition_variable readAheadSeen;
        auto source = [&](int y, int count, unsigned char* rows, std::string& error) {
            if (y + count > ready)
            {
                tooEarly = true;
                error = "row " + std::to_string(y + count - 1) + " was read before it was ready";
                return false;
            }
            if (ready < height)
            {
                std::lock_guard<std::mutex> lock(readAheadMutex);
                ++readAhead;
                readAheadSeen.notify_all();
            }
            std::memcpy(rows, pixels.data() + y * width * 4, count * width * 4);
            return true;
        };
        Engine::PngWriter writer(width, height, 4, Engine::PngCompression());
        writer.SetBandBytes(bandBytes);
        writer.Start(source, 0, spill ? folder.path : std::string());
        for (int rows = 7; rows < height; rows += 37)
        {
            ready = rows;
            writer.RowsReady(rows);
        }
        {
            // However busy the machine, the bands handed over are read before the rest
            // is; the bound only catches a writer that never reads them.
            std::unique_lock<std::mutex> lock(readAheadMutex);
            readAheadSeen.wait_for(lock, std::chrono::minutes(5), [&] { return readAhead > 0; });
        }
        EXPECT_GT(readAhead, 0) << "nothing was done ahead";
        ready = height;
        ASSERT_TRUE(writer.Finish(folder.File("started.png"))) << writer.GetLastError();
        EXPECT_FALSE(tooEarly);
        EXPECT_TRUE(PngTest::FileBytes(folder.File("started.png")) == expected);
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"direct.png", "started.png"}));
        unlink((folder.File("started.png")).c_str());
    }
}

TEST(PngEncodingErrors, FailuresNameTheFileAndTheReason)
{
    ScratchFolder folder;
    const std::vector<unsigned char> pixels = TestPixels(64, 64, 4, 1);
    Engine::PngWriter writer(64, 64, 4, Engine::PngCompression());

    // A folder that is not there.
    const std::string missing = folder.File("no/such.png");
    EXPECT_FALSE(writer.Write(missing, SourceOf(pixels, 64, 4)));
    EXPECT_EQ(writer.GetLastError(), wxString::FromUTF8(("Unable to write " + missing + " (No such file or directory)").c_str()));

    // A full disk.
    if (access("/dev/full", W_OK) == 0)
    {
        EXPECT_FALSE(writer.Write("/dev/full", SourceOf(pixels, 64, 4)));
        EXPECT_EQ(writer.GetLastError(), "Unable to write /dev/full (No space left on device)");
    }

    // Rows from 12 on cannot be had: of the bands of 4 rows that fail, on several
    // threads at once, the first in order is the one reported.
    writer.SetBandBytes(4 * (64 * 4 + 1));
    writer.SetThreadCount(4);
    auto failing = [&](int y, int count, unsigned char* rows, std::string& error) {
        if (y + count > 12)
        {
            error = "rows up to " + std::to_string(y + count);
            return false;
        }
        std::memcpy(rows, pixels.data() + y * 256, count * 256);
        return true;
    };
    const std::string path = folder.File("broken.png");
    EXPECT_FALSE(writer.Write(path, failing));
    EXPECT_EQ(writer.GetLastError(), wxString::FromUTF8(("Unable to write " + path + " (rows up to 16)").c_str()));

    // An exception on one of the threads fails the file with its reason, like an error.
    auto throwing = [&](int y, int count, unsigned char* rows, std::string&) -> bool {
        if (y + count > 12)
            throw std::runtime_error("the disk is gone");
        std::memcpy(rows, pixels.data() + y * 256, count * 256);
        return true;
    };
    EXPECT_FALSE(writer.Write(path, throwing));
    EXPECT_EQ(writer.GetLastError(), wxString::FromUTF8(("Unable to write " + path + " (the disk is gone)").c_str()));
}

// A band that fails while it is compressed early (memory is short while the image is
// drawn) is done again once the file is written: the file is the one written at once.
TEST(PngEncodingStartedEarly, RedoesABandThatFailedEarly)
{
    ScratchFolder folder;
    const int width = 64;
    const int height = 64;
    const std::vector<unsigned char> pixels = TestPixels(width, height, 4, 5);
    const size_t bandBytes = 8 * (width * 4 + 1);
    Engine::PngWriter direct(width, height, 4, Engine::PngCompression());
    direct.SetBandBytes(bandBytes);
    ASSERT_TRUE(direct.Write(folder.File("direct.png"), SourceOf(pixels, width, 4))) << direct.GetLastError();

    std::mutex mutex;
    std::condition_variable failed;
    bool failedOnce = false;
    auto source = [&](int y, int count, unsigned char* rows, std::string&) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (y + count == 32 && !failedOnce)
            {
                failedOnce = true;
                failed.notify_all();
                throw std::bad_alloc();
            }
        }
        std::memcpy(rows, pixels.data() + y * width * 4, count * width * 4);
        return true;
    };
    Engine::PngWriter writer(width, height, 4, Engine::PngCompression());
    writer.SetBandBytes(bandBytes);
    writer.SetThreadCount(2);
    writer.Start(source, height - 1, folder.path);
    {
        // A generous bound: only a freeze takes that long.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(failed.wait_for(lock, std::chrono::seconds(60), [&] { return failedOnce; }));
    }
    ASSERT_TRUE(writer.Finish(folder.File("started.png"))) << writer.GetLastError();
    EXPECT_TRUE(PngTest::FileBytes(folder.File("started.png")) == PngTest::FileBytes(folder.File("direct.png")));
}

// Where no thread can be started for the final work (ulimit -u), the bands are done on
// the thread that writes the file, and so is a band that an early thread still held when
// the writing began and that failed only then: the writing never waits for a band that
// no thread will do. One early thread, held in its first band until the writer waits for
// it, takes the only place for a thread; the writer's waits are observed, so that a wait
// for a band that nobody holds fails the test instead of hanging it.
TEST(PngEncodingStartedEarly, WithoutFinalThreadsTheWriterRedoesABandThatFailedEarly)
{
    ScratchFolder folder;
    const int width = 64;
    const int height = 64;
    const int bandRows = 8;
    const std::vector<unsigned char> pixels = TestPixels(width, height, 4, 13);
    const size_t bandBytes = bandRows * (width * 4 + 1);
    Engine::PngWriter direct(width, height, 4, Engine::PngCompression());
    direct.SetBandBytes(bandBytes);
    ASSERT_TRUE(direct.Write(folder.File("direct.png"), SourceOf(pixels, width, 4))) << direct.GetLastError();

    const std::thread::id writerThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool earlyHolds = false;
    bool released = false;
    bool earlyFailed = false;
    int redoneByTheWriter = 0;
    int waitsForAHeldBand = 0;
    std::set<std::thread::id> readers;
    auto source = [&](int y, int count, unsigned char* rows, std::string&) {
        std::unique_lock<std::mutex> lock(mutex);
        readers.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() != writerThread && !earlyFailed)
        {
            // The early thread's band fails once the writer waits for it; the bound only
            // ends a freeze.
            earlyHolds = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::minutes(5), [&] { return released; });
            earlyFailed = true;
            throw std::bad_alloc();
        }
        // The first band's rows (later bands read rows above theirs as well).
        if (earlyFailed && y == 0 && count == bandRows && std::this_thread::get_id() == writerThread)
            ++redoneByTheWriter;
        std::memcpy(rows, pixels.data() + y * width * 4, count * width * 4);
        return true;
    };

    const unsigned most = ThreadStarter::MostThreads();
    ThreadStarter::SetMostThreads(1);
    Engine::PngWriter writer(width, height, 4, Engine::PngCompression());
    writer.SetBandBytes(bandBytes);
    writer.SetThreadCount(2);
    writer.ObserveWaits([&](bool held) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!held)
            throw std::runtime_error("the writer waits for a band that no thread works on");
        ++waitsForAHeldBand;
        released = true;
        changed.notify_all();
    });
    // Only the first band's rows are ready: the early thread takes it.
    writer.Start(source, bandRows, folder.path);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::minutes(5), [&] { return earlyHolds; });
    }
    bool written = false;
    std::string thrown;
    if (earlyHolds)
    {
        try
        {
            written = writer.Finish(folder.File("started.png"));
        }
        catch (const std::exception& e)
        {
            thrown = e.what();
        }
    }
    ThreadStarter::SetMostThreads(most);
    ASSERT_TRUE(earlyHolds) << "the early thread did not start";
    EXPECT_EQ(thrown, "");
    ASSERT_TRUE(written) << writer.GetLastError();

    EXPECT_TRUE(earlyFailed);
    EXPECT_GE(waitsForAHeldBand, 1) << "the writer never waited for the early thread's band";
    EXPECT_EQ(redoneByTheWriter, 1) << "the failed band was not done again by the writer";
    EXPECT_EQ(readers.size(), 2u) << "a thread besides the early one and the writer read rows";
    EXPECT_TRUE(PngTest::FileBytes(folder.File("started.png")) == PngTest::FileBytes(folder.File("direct.png")));
}

// The threads of this process, as the system lists them.
int ThreadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

// The threads that compress while the image is drawn run at the process's own
// priority (the file waits for their bands, and a lowered priority cannot be raised
// again without privileges), and only half of them, so that the drawing keeps cores.
// They are started when the work starts and each holds a band until the final work
// begins, so the system's list of threads counts them all.
TEST(PngEncodingStartedEarly, RunsHalfTheThreadsAtNormalPriority)
{
    ScratchFolder folder;
    const int width = 64;
    const int height = 64;
    const int bandRows = 4;
    const std::vector<unsigned char> pixels = TestPixels(width, height, 4, 9);
    const int normal = getpriority(PRIO_PROCESS, 0);
    std::mutex mutex;
    std::condition_variable changed;
    bool finishing = false;
    int earlyReading = 0;
    std::vector<int> earlyPriorities;
    auto source = [&](int y, int count, unsigned char* rows, std::string&) {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finishing)
        {
            // Early reads are held until the final work begins.
            earlyPriorities.push_back(getpriority(PRIO_PROCESS, 0));
            ++earlyReading;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return finishing; });
            --earlyReading;
        }
        std::memcpy(rows, pixels.data() + y * width * 4, count * width * 4);
        return true;
    };
    Engine::PngWriter writer(width, height, 4, Engine::PngCompression());
    writer.SetBandBytes(bandRows * (width * 4 + 1));
    writer.SetThreadCount(4);
    const int before = ThreadCount();
    ASSERT_GT(before, 0);
    writer.Start(source, height - 1, folder.path);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return earlyReading >= 2; }));
        EXPECT_EQ(ThreadCount() - before, 2);
        finishing = true;
    }
    changed.notify_all();
    ASSERT_TRUE(writer.Finish(folder.File("out.png"))) << writer.GetLastError();
    for (const int priority : earlyPriorities)
        EXPECT_EQ(priority, normal);
    const PngTest::Decoded decoded = PngTest::ReadStrictly(folder.File("out.png"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.pixels == pixels);
}

// A canvas as the compositor makes it, filled with many colours.
class CanvasFixture
{
public:
    explicit CanvasFixture(int width = 300, int height = 200, bool alpha = true)
        : width(width), height(height), alpha(alpha)
    {
        grid.SetDataSet(&dataSet);
    }

    Magick::Image& Make()
    {
        EXPECT_TRUE(grid.CreateCanvas(width, height, Magick::ColorRGB(0, 0, 0))) << grid.GetLastError();
        Fill(TestPixels(width, height, 4, 3));
        grid.canvas->depth(8);
        return *grid.canvas;
    }

    void Fill(const std::vector<unsigned char>& rgba)
    {
        Magick::PixelPacket* p = grid.canvas->getPixels(0, 0, width, height);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        {
            p[i].red = rgba[4 * i] * 257.0f;
            p[i].green = rgba[4 * i + 1] * 257.0f;
            p[i].blue = rgba[4 * i + 2] * 257.0f;
            p[i].opacity = alpha ? (255 - rgba[4 * i + 3]) * 257.0f : 0;
        }
        grid.canvas->syncPixels();
    }

    int width;
    int height;
    bool alpha;
    Data::DataSet dataSet;
    Engine::ImageGrid grid;
};

// Chunks are compared by type and content; the time of writing may differ.
bool SameChunksBesideTheImageData(const std::vector<PngTest::Chunk>& ours, const std::vector<PngTest::Chunk>& theirs,
                                  std::string& difference)
{
    auto plain = [](const std::vector<PngTest::Chunk>& chunks) {
        std::vector<std::string> list;
        for (const PngTest::Chunk& chunk : chunks)
        {
            if (chunk.type == "IDAT")
            {
                if (list.empty() || list.back() != "IDAT")
                    list.push_back("IDAT");
                continue;
            }
            if (chunk.type == "tIME")
                list.push_back(chunk.type);
            else if (chunk.type == "tEXt" && chunk.data.compare(0, 5, "date:") == 0)
                list.push_back(chunk.type + ":" + chunk.data.substr(0, chunk.data.find('\0')));
            else
                list.push_back(chunk.type + ":" + chunk.data);
        }
        return list;
    };
    const std::vector<std::string> a = plain(ours);
    const std::vector<std::string> b = plain(theirs);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
        {
            difference = "chunk " + std::to_string(i) + ": ours " + (i < a.size() ? a[i] : "none") + ", the library's " +
                         (i < b.size() ? b[i] : "none");
            return false;
        }
    return !a.empty();
}

struct SettingsCase
{
    const char* name;
    int quality; // -1: not given
    std::vector<std::pair<const char*, const char*>> definitions;
    std::vector<std::pair<const char*, const char*>> attributes;
    bool opaque;
    // Bigger than a band: the file is within 0.5 % of the library's, not the same bytes.
    bool severalBands;
};

class PngSettingsAgainstTheLibrary : public ::testing::TestWithParam<SettingsCase>
{
};

// For the same canvas and settings, our file holds the library's header, chunks
// and filtered rows; with one band even its zlib stream byte for byte, so zlib's
// level and strategy are the library's too.
TEST_P(PngSettingsAgainstTheLibrary, GiveTheLibrarysFile)
{
    const SettingsCase& c = GetParam();
    ScratchFolder folder;
    CanvasFixture fixture(c.severalBands ? 700 : 300, c.severalBands ? 500 : 200, !c.opaque);
    if (c.quality >= 0)
        fixture.dataSet.SetQuality(c.quality);
    for (const auto& [key, value] : c.definitions)
        fixture.dataSet.AddExtraData("png", key, value);
    for (const auto& [name, value] : c.attributes)
        fixture.dataSet.AddAttribute(name, value);
    Magick::Image& canvas = fixture.Make();

    const std::string theirs = folder.File("library.png");
    Magick::Image(canvas).write(theirs);
    const std::string ours = folder.File("ours.png");
    ASSERT_TRUE(Engine::PngCanvasWriter::Write(canvas, ours)) << "the library's writer was chosen";

    const PngTest::Decoded decoded = PngTest::ReadStrictly(ours);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    const std::vector<PngTest::Chunk> ourChunks = PngTest::Chunks(ours);
    const std::vector<PngTest::Chunk> theirChunks = PngTest::Chunks(theirs);
    std::string difference;
    EXPECT_TRUE(SameChunksBesideTheImageData(ourChunks, theirChunks, difference)) << difference;

    const std::string ourStream = PngTest::ImageDataStream(ourChunks);
    const std::string theirStream = PngTest::ImageDataStream(theirChunks);
    ASSERT_GE(ourStream.size(), 2u);
    EXPECT_EQ(ourStream.substr(0, 2), theirStream.substr(0, 2)) << "the zlib headers differ";
    const std::string filtered = PngTest::Inflate(ourStream);
    EXPECT_FALSE(filtered.empty());
    EXPECT_TRUE(filtered == PngTest::Inflate(theirStream)) << "the filtered rows differ";
    EXPECT_LE(std::abs(static_cast<double>(ourStream.size()) - theirStream.size()), theirStream.size() * 0.005);
    const bool stored = !c.definitions.empty() && std::string(c.definitions[0].second) == "0" &&
                        std::string(c.definitions[0].first) == "compression-level";
    if (!c.severalBands && !stored)
    {
        EXPECT_TRUE(ourStream == theirStream) << "the zlib streams differ";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PngSettingsAgainstTheLibrary,
    ::testing::Values(
        SettingsCase{"Defaults", -1, {}, {}, false, false},
        SettingsCase{"DefaultsInSeveralBands", -1, {}, {}, false, true},
        SettingsCase{"OpaqueStaysRgba", -1, {}, {}, true, false},
        SettingsCase{"QualityZeroIsTheDefault", 0, {}, {}, false, false},
        SettingsCase{"QualityBelowTenIsHuffmanOnly", 5, {}, {}, false, false},
        SettingsCase{"QualityOneHasNoFilter", 1, {}, {}, false, false},
        SettingsCase{"QualityLevelOne", 15, {}, {}, false, false},
        SettingsCase{"QualityRunLength", 19, {}, {}, false, false},
        SettingsCase{"QualityLevelFive", 50, {}, {}, false, false},
        SettingsCase{"QualityDigitsOneToFourHaveNoFilter", 73, {}, {}, false, false},
        SettingsCase{"QualityDigitSixIsAdaptive", 76, {}, {}, false, false},
        SettingsCase{"QualityDigitEightIsRunLength", 78, {}, {}, false, false},
        SettingsCase{"QualityLevelNine", 90, {}, {}, false, false},
        SettingsCase{"QualityHundredIsLevelNine", 100, {}, {}, false, false},
        SettingsCase{"LevelZeroIsStored", -1, {{"compression-level", "0"}}, {}, false, false},
        SettingsCase{"LevelReplacesTheQualitysLevel", 90, {{"compression-level", "3"}}, {}, false, false},
        SettingsCase{"LevelKeepsHuffmanOnly", 5, {{"compression-level", "6"}}, {}, false, false},
        SettingsCase{"StrategyDefault", -1, {{"compression-strategy", "0"}}, {}, false, false},
        SettingsCase{"StrategyHuffmanOnly", -1, {{"compression-strategy", "2"}}, {}, false, false},
        SettingsCase{"StrategyRunLength", -1, {{"compression-strategy", "3"}}, {}, false, false},
        SettingsCase{"StrategyFixed", -1, {{"compression-strategy", "4"}}, {}, false, false},
        SettingsCase{"StrategyReplacesTheQualitys", 19, {{"compression-strategy", "0"}}, {}, false, false},
        SettingsCase{"FilterNone", -1, {{"compression-filter", "2"}}, {}, false, false},
        SettingsCase{"FilterAdaptiveOverQuality", 71, {{"compression-filter", "5"}}, {}, false, false},
        SettingsCase{"BitDepthEight", -1, {{"bit-depth", "8"}}, {}, false, false},
        SettingsCase{"ColorTypeRgba", -1, {{"color-type", "6"}}, {}, false, false},
        SettingsCase{"ColorTypeRgbaOfEightBits", -1, {{"bit-depth", "8"}, {"color-type", "6"}}, {}, false, false},
        SettingsCase{"ColorTypeRgbWhenOpaque", -1, {{"color-type", "2"}}, {}, true, false},
        SettingsCase{"ExcludedChunks", -1, {{"exclude-chunk", "bKGD,tIME"}}, {}, false, false},
        SettingsCase{"Attributes", -1, {}, {{"comment", "Harbour, 1910"}, {"Title", "Gr\xc3\xbc\xc3\x9f" "e"},
                                             {"density", "72x72"}}, false, false}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

struct FallbackCase
{
    const char* name;
    std::function<void(CanvasFixture&)> setUp;
};

class PngLeftToTheLibrary : public ::testing::TestWithParam<FallbackCase>
{
};

// Where the library writes less than full colour, or a setting asks for what our
// writer does not do, the library writes the file, as before.
TEST_P(PngLeftToTheLibrary, WritesAsBefore)
{
    ScratchFolder library;
    ScratchFolder chosen;
    CanvasFixture fixture;
    GetParam().setUp(fixture);
    Magick::Image& canvas = fixture.grid.canvas ? *fixture.grid.canvas : fixture.Make();
    EXPECT_FALSE(Engine::PngCanvasWriter::Write(canvas, chosen.File("ours.png")));

    // Whatever the library does, failing and warning included, happens as before.
    auto outcome = [](const std::function<void()>& write, const std::string& folder) {
        try
        {
            write();
        }
        catch (const Magick::Exception& error)
        {
            std::string text = error.what();
            const size_t at = text.find(folder);
            return at == std::string::npos ? text : text.replace(at, folder.size(), "FOLDER");
        }
        return std::string();
    };
    const std::string theirs = library.File("out.png");
    const std::string ours = chosen.File("out.png");
    EXPECT_EQ(outcome([&] { Engine::CanvasWriter::Write(canvas, ours, "PNG"); }, chosen.path),
              outcome([&] { Magick::Image(canvas).write(theirs); }, library.path));
    // The header chunk (size, depth, colour type) and the image data are the library's.
    const std::string written = PngTest::FileBytes(ours);
    EXPECT_EQ(written.substr(0, 33), PngTest::FileBytes(theirs).substr(0, 33));
    EXPECT_EQ(PngTest::ImageDataStream(PngTest::Chunks(ours)), PngTest::ImageDataStream(PngTest::Chunks(theirs)));
}

void Define(CanvasFixture& fixture, const char* key, const char* value)
{
    fixture.dataSet.AddExtraData("png", key, value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngLeftToTheLibrary,
    ::testing::Values(
        FallbackCase{"FewColorsGiveAPalette",
                     [](CanvasFixture& f) {
                         f.Make();
                         std::vector<unsigned char> rgba = TestPixels(f.width, f.height, 4, 3);
                         for (size_t i = 0; i < rgba.size(); ++i)
                             rgba[i] = static_cast<unsigned char>(i % 4 == 3 ? 255 : (rgba[i] & 0xc0));
                         f.Fill(rgba);
                     }},
        FallbackCase{"GreyGivesGrey",
                     [](CanvasFixture& f) {
                         f.Make();
                         std::vector<unsigned char> rgba = TestPixels(f.width, f.height, 4, 3);
                         for (size_t i = 0; i < rgba.size(); i += 4)
                             rgba[i + 1] = rgba[i + 2] = rgba[i], rgba[i + 3] = 255;
                         f.Fill(rgba);
                     }},
        FallbackCase{"FewerPixelsThanColorsToCount", [](CanvasFixture& f) { f.width = 20, f.height = 20; }},
        FallbackCase{"RgbOfATransparentImage", [](CanvasFixture& f) { Define(f, "color-type", "2"); }},
        FallbackCase{"Palette", [](CanvasFixture& f) { Define(f, "color-type", "3"); }},
        FallbackCase{"SixteenBits", [](CanvasFixture& f) { Define(f, "bit-depth", "16"); }},
        FallbackCase{"AFormatOfItsOwn", [](CanvasFixture& f) { Define(f, "format", "png24"); }},
        FallbackCase{"ALevelTheLibraryRefuses", [](CanvasFixture& f) { Define(f, "compression-level", "10"); }},
        FallbackCase{"AKeyInAnotherCase", [](CanvasFixture& f) { f.dataSet.AddExtraData("PNG", "Compression-Level", "1"); }},
        FallbackCase{"APageOffset", [](CanvasFixture& f) { f.dataSet.AddAttribute("page", "300x200+5+5"); }}),
    [](const ::testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

// A grid of many-coloured tiles, drawn row by row while its PNG is compressed from
// the rows already drawn, gives the tiles' very pixels in a valid file.
TEST(PngOfTheGrid, HoldsTheTilesPixels)
{
    ScratchFolder folder;
    // Bands of the canvas are about 510 rows high: the first is final after two grid rows.
    const int tileWidth = 256;
    const int tileHeight = 300;
    Data::DataSet dataSet;
    std::vector<std::vector<unsigned char>> tiles;
    for (int i = 0; i < 8; ++i)
    {
        tiles.push_back(TestPixels(tileWidth, tileHeight, 4, 100 + i));
        Magick::Image tile;
        tile.read(tileWidth, tileHeight, "RGBA", Magick::CharPixel, tiles.back().data());
        tile.depth(8);
        const std::string name = folder.File("t" + std::to_string(i) + ".png");
        tile.write(name);
        Data::InputFile input;
        input.row = i / 2;
        input.column = i % 2;
        input.isEmptyCell = false;
        input.fileName = wxFileName(wxString::FromUTF8(name.c_str()));
        dataSet.inputFiles.files.push_back(input);
    }
    dataSet.flags |= Data::DataSetFlag::InputFiles;
    dataSet.outputFile = wxFileName(wxString::FromUTF8((folder.File("out.png")).c_str()));
    dataSet.flags |= Data::DataSetFlag::OutputFile;
    Engine::ImageGrid grid;
    grid.SetDataSet(&dataSet);
    grid.Resize(4, 2);
    grid.CreateCells();
    ::testing::internal::CaptureStdout();
    const bool created = grid.PreloadImages() && grid.CreateCompoundImage();
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(created) << grid.GetLastError();

    const PngTest::Decoded decoded = PngTest::ReadStrictly(folder.File("out.png"));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.colorType, PNG_COLOR_TYPE_RGBA);
    ASSERT_EQ(decoded.width, 2u * tileWidth);
    ASSERT_EQ(decoded.height, 4u * tileHeight);
    int wrong = 0;
    for (int y = 0; y < 4 * tileHeight; ++y)
        for (int x = 0; x < 2 * tileWidth; ++x)
        {
            const unsigned char* tile = tiles[(y / tileHeight) * 2 + x / tileWidth].data() +
                                        4 * ((y % tileHeight) * tileWidth + x % tileWidth);
            wrong += std::memcmp(decoded.pixels.data() + 4 * (y * 2 * tileWidth + x), tile, 4) != 0;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(folder.Names().size(), 9u) << "the tiles and the output, nothing else";
}

class PngCanvasPixels : public ::testing::TestWithParam<const char*>
{
};

// The 8-bit values of our file are those of the library's file for any floating
// point value that a canvas can hold: halves, values just around them, values out
// of range. The library rounds alpha one way by default and another way when
// asked for RGBA: both are followed.
TEST_P(PngCanvasPixels, RoundLikeTheLibrarysWriter)
{
    ScratchFolder folder;
    CanvasFixture fixture(512, 64);
    if (*GetParam())
        fixture.dataSet.AddExtraData("png", "color-type", GetParam());
    Magick::Image& canvas = fixture.Make();
    Magick::PixelPacket* p = canvas.getPixels(0, 0, 512, 64);
    const double specials[] = {-100.0, -0.4, 0.4, 65535.4, 65535.6, 70000.0};
    const double offsets[] = {-1e-3, -1e-6, 0.0, 1e-6, 1e-3, -0.5, 0.5};
    for (size_t i = 0; i < 512 * 64; ++i)
    {
        const double value = i % 97 == 0 ? specials[i / 97 % 6] : 257.0 * static_cast<double>(i % 255) + 128.5 + offsets[i % 7];
        p[i].red = static_cast<float>(value);
        p[i].green = static_cast<float>(65535.0 - value);
        p[i].blue = static_cast<float>((i * 37) % 65536);
        p[i].opacity = static_cast<float>(i % 3 == 0 ? value : 0.0);
    }
    canvas.syncPixels();

    const std::string theirs = folder.File("library.png");
    Magick::Image(canvas).write(theirs);
    const std::string ours = folder.File("ours.png");
    ASSERT_TRUE(Engine::PngCanvasWriter::Write(canvas, ours));
    const PngTest::Decoded a = PngTest::ReadStrictly(ours);
    const PngTest::Decoded b = PngTest::ReadStrictly(theirs);
    ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
    ASSERT_EQ(a.colorType, b.colorType);
    EXPECT_TRUE(a.pixels == b.pixels);
}

INSTANTIATE_TEST_SUITE_P(Alpha, PngCanvasPixels, ::testing::Values("", "6"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "ColorTypeRgba" : "Default");
                         });

struct ThinCase
{
    const char* name;
    int width;
    int height;
};

class PngRowFiltersOfThinImages : public ::testing::TestWithParam<ThinCase>
{
};

// A single row has no row above it and a single column no pixel left of it: libpng
// leaves out the filters that would look there, and so does our writer. The pixels make
// Average the cheapest filter wherever it is allowed.
TEST_P(PngRowFiltersOfThinImages, AreTheLibrarys)
{
    const ThinCase& c = GetParam();
    ScratchFolder folder;
    CanvasFixture fixture(c.width, c.height);
    fixture.Make();
    std::vector<unsigned char> rgba(static_cast<size_t>(c.width) * c.height * 4);
    uint32_t state = 17;
    for (size_t i = 0; i < rgba.size(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        // Every value about half the one before it, alpha too; a few opaque pixels show
        // that the image has colour.
        const bool even = (i / 4) % 2 == 0;
        rgba[i] = static_cast<unsigned char>(i % 200 == 3 ? 255 : (even ? 40 : 20) + (state >> 24) % 8);
    }
    fixture.Fill(rgba);
    Magick::Image& canvas = *fixture.grid.canvas;

    const std::string theirs = folder.File("library.png");
    Magick::Image(canvas).write(theirs);
    const std::string ours = folder.File("ours.png");
    ASSERT_TRUE(Engine::PngCanvasWriter::Write(canvas, ours)) << "the library's writer was chosen";
    const std::string filtered = PngTest::Inflate(PngTest::ImageDataStream(PngTest::Chunks(ours)));
    EXPECT_FALSE(filtered.empty());
    EXPECT_TRUE(filtered == PngTest::Inflate(PngTest::ImageDataStream(PngTest::Chunks(theirs))))
        << "the filtered rows differ";
}

INSTANTIATE_TEST_SUITE_P(Shapes, PngRowFiltersOfThinImages,
                         ::testing::Values(ThinCase{"OneRow", 1000, 1}, ThinCase{"OneColumn", 1, 1000},
                                           ThinCase{"TwoRows", 600, 2}),
                         [](const ::testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.name); });

} // namespace
