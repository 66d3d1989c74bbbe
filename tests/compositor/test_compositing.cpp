/*
 * Saves small tile images in a scratch folder, runs them through the grid's preload and
 * compositing steps and checks the written image, the console text, the last error and the files
 * left behind. The fixture shares one data set with the grid: a test saves its tiles, sets its
 * options, calls SetRows to create the cells and then calls Run. Tests that need the state between
 * the two steps call them directly instead. Most expected pixels come from tiles that encode their
 * own coordinates, so a wrong offset shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "MosrTestSupport.h"
#include "PngBuildSupport.h"
#include "data/DataSet.h"
#include "engine/ImageFormats.h"
#include "engine/ImageGrid.h"
#include "misc/FileNameBytes.h"

namespace
{

using MosrTest::PixelAt;
using MosrTest::Rgba;

// GoogleTest calls SetUp once before the first test, so the image library is ready before a test
// creates an image.
class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

// Registered during static initialisation, ahead of the test run. GoogleTest takes ownership of
// the object, so it must not be deleted here.
const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A tile whose red and green give the pixel's x and y and whose blue marks the tile.
Magick::Image PatternImage(int width, int height, int mark)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The cast keeps the low eight bits, so a position is unique only in tiles of at most
            // 256 pixels a side.
            pixels.push_back(static_cast<unsigned char>(x));
            pixels.push_back(static_cast<unsigned char>(y));
            pixels.push_back(static_cast<unsigned char>(mark));
        }
    Magick::Image image;
    // The buffer is read row by row with three bytes a pixel, which is the order the loops push
    // them in.
    image.read(width, height, "RGB", Magick::CharPixel, pixels.data());
    return image;
}

Magick::Image FilledImage(int width, int height, int red, int green, int blue)
{
    // ColorRGB expects channels from 0 to 1. Dividing by 255.0 rather than 255 avoids an integer
    // division, which would turn 254 into 0.
    return Magick::Image(Magick::Geometry(width, height), Magick::ColorRGB(red / 255.0, green / 255.0, blue / 255.0));
}

// A new fixture is built for each test, so folder, options and grid start out fresh and a check of
// the whole folder listing sees just that test's files.
class Compositing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test writes without a
        // scratch folder.
        ASSERT_FALSE(scratch.path.empty());
        // The grid gets the address of the data set, so options changed after this call still
        // reach it.
        grid.SetDataSet(&dataSet);
        SetOutput("out.png");
    }

    void TearDown() override { grid.Clear(); }

    std::string Path(const std::string& name) const { return scratch.File(name); }

    // Returns the full path, which is what SetRows takes. The extension of the name selects the
    // format in which the library writes the tile.
    std::string Save(Magick::Image image, const std::string& name)
    {
        image.write(Path(name));
        return Path(name);
    }

    // May be called again between runs to send the next result elsewhere. The flag is set beside
    // the value, as the tests do that fill such fields directly.
    void SetOutput(const std::string& name)
    {
        dataSet.outputFile = wxFileName(wxString::FromUTF8(Path(name).c_str()));
        dataSet.flags |= Data::DataSetFlag::OutputFile;
    }

    // Rows of tile file names (empty text for an empty cell), placed as the grid does.
    void SetRows(const std::vector<std::vector<std::string>>& rows)
    {
        // Ends up as the length of the longest row; rows of two and three names give a grid of
        // three columns.
        int columns = 0;
        for (size_t r = 0; r < rows.size(); ++r)
        {
            columns = std::max(columns, static_cast<int>(rows[r].size()));
            for (size_t c = 0; c < rows[r].size(); ++c)
            {
                Data::InputFile input;
                input.row = static_cast<int>(r);
                input.column = static_cast<int>(c);
                input.isEmptyCell = rows[r][c].empty();
                if (!input.isEmptyCell)
                    input.fileName = wxFileName(wxString::FromUTF8(rows[r][c].c_str()));
                // Records are appended, so a test that calls SetRows a second time has to clear
                // the list first.
                dataSet.inputFiles.files.push_back(input);
            }
        }
        dataSet.flags |= Data::DataSetFlag::InputFiles;
        // The size has to be set before the cells are created for it.
        grid.Resize(static_cast<int>(rows.size()), columns);
        grid.CreateCells();
    }

    // Pre-loads and composites; the console output of both is kept.
    bool Run()
    {
        ::testing::internal::CaptureStdout();
        // If the preload fails, compositing is skipped and the output ends with the preload's
        // lines. The capture is ended in either case, because GoogleTest allows just one capture
        // of stdout at a time.
        bool result = grid.PreloadImages() && grid.CreateCompoundImage();
        output = ::testing::internal::GetCapturedStdout();
        return result;
    }

    // Reads the file back from disk, so the checks cover the encoding as well as the drawing.
    Magick::Image Result(const std::string& name = "out.png") const { return Magick::Image(Path(name)); }

    std::vector<std::string> FilesInDir() const { return scratch.Names(); }

    // Declared before the grid and therefore destroyed after it, so the folder outlives the grid.
    MosrTest::ScratchFolder scratch{"mosr-grid"};
    Data::DataSet dataSet;
    Engine::ImageGrid grid;
    std::string output;
};

TEST_F(Compositing, TilesOfDifferentSizeOnTheBackground)
{
    const std::string a = Save(FilledImage(100, 80, 255, 0, 0), "a.png");
    const std::string b = Save(FilledImage(120, 60, 0, 255, 0), "b.png");
    dataSet.SetBackgroundColor(0, 0, 255);
    SetRows({{a, b}});

    ASSERT_TRUE(Run()) << grid.GetLastError();
    // The progress bar shows one star for each of the two drawn tiles.
    EXPECT_EQ(output, "    " + a + "... done\n    " + b + "... done\n" +
                          "    Combining images... [**] done\n    Saving to " + Path("out.png") + "... done\n");

    Magick::Image out = Result();
    // The widths add up, 100 + 120 = 220, while the row is as high as its tallest tile, 80 rather
    // than 60.
    EXPECT_EQ(out.columns(), 220u);
    EXPECT_EQ(out.rows(), 80u);
    EXPECT_EQ(PixelAt(out, 99, 79), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(out, 100, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(out, 219, 59), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(out, 150, 60), (Rgba{0, 0, 255, 255})) << "below the lower tile";
    EXPECT_FALSE(grid.canvas) << "the canvas is released after saving";
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"a.png", "b.png", "out.png"}));
}

TEST_F(Compositing, NoBackgroundColorGivesOpaqueBlack)
{
    // A tile without an alpha channel is opaque on the canvas too.
    const std::string a = Save(FilledImage(10, 20, 255, 255, 255), "a.jpg");
    const std::string b = Save(FilledImage(10, 10, 255, 255, 255), "b.png");
    SetRows({{a, b}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    // The second tile is 10 high in a row of 20, so this pixel shows the bare canvas.
    EXPECT_EQ(PixelAt(out, 15, 15), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(out, 5, 15).alpha, 255);
    EXPECT_EQ(PixelAt(out, 15, 5).alpha, 255);
}

TEST_F(Compositing, OverlapIsCutAtInnerEdges)
{
    std::vector<std::string> row;
    for (int i = 0; i < 3; ++i)
        row.push_back(Save(PatternImage(100, 80, i + 1), "t" + std::to_string(i) + ".png"));
    dataSet.SetOverlap(10);
    SetRows({row});

    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    // A seam takes 10 pixels from both tiles that meet there, and the outer edges stay whole: 90 +
    // 80 + 90 = 260. With a single row there is no horizontal seam, so the height stays 80.
    ASSERT_EQ(out.columns(), 260u);
    ASSERT_EQ(out.rows(), 80u);
    // Canvas x -> (tile mark, tile x).
    EXPECT_EQ(PixelAt(out, 0, 5), (Rgba{0, 5, 1, 255}));
    EXPECT_EQ(PixelAt(out, 89, 5), (Rgba{89, 5, 1, 255}));
    // The first tile ends at its x = 89 and the second goes on with its own x = 10, since its
    // first ten columns are cut.
    EXPECT_EQ(PixelAt(out, 90, 5), (Rgba{10, 5, 2, 255}));
    EXPECT_EQ(PixelAt(out, 169, 79), (Rgba{89, 79, 2, 255}));
    EXPECT_EQ(PixelAt(out, 170, 0), (Rgba{10, 0, 3, 255}));
    EXPECT_EQ(PixelAt(out, 259, 0), (Rgba{99, 0, 3, 255}));
}

TEST_F(Compositing, OverlapInBothDirections)
{
    std::vector<std::vector<std::string>> rows(2);
    // Integer division puts tiles 0 and 1 in the first row and 2 and 3 in the second, so the marks
    // read 1, 2 above 3, 4.
    for (int i = 0; i < 4; ++i)
        rows[i / 2].push_back(Save(PatternImage(100, 80, i + 1), "t" + std::to_string(i) + ".png"));
    dataSet.SetOverlap(10);
    SetRows(rows);

    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    // There is one seam each way: 200 - 20 = 180 wide and 160 - 20 = 140 high.
    ASSERT_EQ(out.columns(), 180u);
    ASSERT_EQ(out.rows(), 140u);
    EXPECT_EQ(PixelAt(out, 89, 69), (Rgba{89, 69, 1, 255}));
    // The lower right tile loses ten pixels at its left and top, so its first visible pixel is its
    // own 10,10.
    EXPECT_EQ(PixelAt(out, 90, 70), (Rgba{10, 10, 4, 255}));
    EXPECT_EQ(PixelAt(out, 0, 70), (Rgba{0, 10, 3, 255}));
}

TEST_F(Compositing, RegionComesFromTheTilesGridPosition)
{
    // Four copies of one 100 x 80 picture; each tile contributes its own quarter.
    const std::string picture = Save(PatternImage(100, 80, 7), "p.png");
    dataSet.SetRegionSize(50, 40);
    SetRows({{picture, picture}, {picture, picture}});

    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    ASSERT_EQ(out.columns(), 100u);
    ASSERT_EQ(out.rows(), 80u);
    // These positions lie at the outer edges and on both sides of the seams. If every tile takes
    // its own quarter, the four join up to the original picture and the pixel at x,y again reads
    // x,y.
    for (int y : {0, 39, 40, 79})
        for (int x : {0, 49, 50, 99})
            EXPECT_EQ(PixelAt(out, x, y), (Rgba{x, y, 7, 255})) << x << "," << y;
}

TEST_F(Compositing, RegionFollowsTheStartCorner)
{
    // With start Top-Right the first data column lands in the right grid column
    // and so takes the right half of its picture.
    const std::string left = Save(PatternImage(100, 40, 1), "l.png");
    const std::string right = Save(PatternImage(100, 40, 2), "r.png");
    dataSet.SetRegionSize(50, 40);
    // Field and flag are set together here, since this option is filled in directly.
    dataSet.startPosition = 1;
    dataSet.flags |= Data::DataSetFlag::StartPosition;
    SetRows({{left, right}});

    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    ASSERT_EQ(out.columns(), 100u);
    // The second data column, r.png, lies in grid column 0 and gives its left half. The first,
    // l.png, lies in column 1 and gives the half that starts at its x = 50.
    EXPECT_EQ(PixelAt(out, 0, 3), (Rgba{0, 3, 2, 255}));
    EXPECT_EQ(PixelAt(out, 50, 3), (Rgba{50, 3, 1, 255}));
}

TEST_F(Compositing, RegionLargerThanTheTileFails)
{
    const std::string small = Save(FilledImage(30, 30, 1, 2, 3), "s.png");
    dataSet.SetRegionSize(50, 40);
    SetRows({{small, small}});
    EXPECT_FALSE(Run());
    // The region of the second tile would start at x = 50, outside its 30 pixels, so the bar shows
    // one star and then the x of the failure.
    EXPECT_NE(output.find("[*x] failed\n"), std::string::npos) << output;
    EXPECT_FALSE(grid.GetLastError().empty());
    // The run failed while drawing, so neither an output nor a temporary file may be in the
    // folder.
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"s.png"}));
}

TEST_F(Compositing, KeyColorBecomesTransparent)
{
    Magick::Image tile = FilledImage(20, 10, 255, 0, 255);
    tile.fillColor(Magick::ColorRGB(0, 1, 0));
    // The corners are inclusive, so this paints columns 10 to 19 green and leaves the left half in
    // the key colour.
    tile.draw(Magick::DrawableRectangle(10, 0, 19, 9));
    const std::string a = Save(tile, "a.png");
    dataSet.SetTransparentColor(255, 0, 255);
    dataSet.SetBackgroundColor(0, 0, 255);
    SetRows({{a}});

    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    // Alpha stays 0 although a background colour is set: the keyed pixels are transparent in the
    // result and do not show the blue.
    EXPECT_EQ(PixelAt(out, 2, 2).alpha, 0);
    EXPECT_EQ(PixelAt(out, 15, 2), (Rgba{0, 255, 0, 255}));
}

TEST_F(Compositing, StackingDrawsEveryTileOverTheOthers)
{
    const std::string below = Save(FilledImage(200, 100, 255, 0, 0), "below.png");
    Magick::Image top = FilledImage(200, 100, 0, 0, 0);
    top.fillColor(Magick::ColorRGB(0, 1, 0));
    // Only the right half is green. The left half stays black, which is the key colour set below,
    // so the lower tile can show there.
    top.draw(Magick::DrawableRectangle(100, 0, 199, 99));
    const std::string above = Save(top, "above.png");
    dataSet.SetTransparentColor(0, 0, 0);
    dataSet.stack = true;
    dataSet.flags |= Data::DataSetFlag::Stack;
    SetRows({{below}, {above}});

    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    // Two rows of 100 would give a height of 200; when stacked, both tiles share one area of 200 x
    // 100.
    ASSERT_EQ(out.columns(), 200u);
    ASSERT_EQ(out.rows(), 100u);
    EXPECT_EQ(PixelAt(out, 50, 50), (Rgba{255, 0, 0, 255})) << "the lower tile shows through";
    EXPECT_EQ(PixelAt(out, 150, 50), (Rgba{0, 255, 0, 255}));
}

TEST_F(Compositing, EmptyCellsLeaveTheBackground)
{
    const std::string a = Save(FilledImage(10, 10, 255, 255, 255), "a.png");
    dataSet.SetBackgroundColor(9, 9, 9);
    SetRows({{a, ""}, {"", a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    // Four cells but two stars: empty cells do not count as tiles in the progress bar.
    EXPECT_NE(output.find("[**] done"), std::string::npos);
    Magick::Image out = Result();
    // This point is in the empty upper right cell, whose size comes from the filled cells in its
    // row and column.
    EXPECT_EQ(PixelAt(out, 15, 5), (Rgba{9, 9, 9, 255}));
    EXPECT_EQ(PixelAt(out, 15, 15), (Rgba{255, 255, 255, 255}));
}

TEST_F(Compositing, PageOffsetOfATileDoesNotShiftIt)
{
    Magick::Image tile = PatternImage(40, 20, 5);
    // Gives the tile an offset of 7,3 on its virtual page. If that were applied when drawing, the
    // pixel at 0,0 would not be the tile's own first one.
    tile.page(Magick::Geometry(40, 20, 7, 3));
    const std::string a = Save(tile, "a.png");
    const std::string b = Save(PatternImage(40, 20, 6), "b.png");
    dataSet.SetOverlap(5);
    SetRows({{a, b}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    Magick::Image out = Result();
    EXPECT_EQ(PixelAt(out, 0, 0), (Rgba{0, 0, 5, 255}));
    EXPECT_EQ(PixelAt(out, 34, 19), (Rgba{34, 19, 5, 255}));
    // The overlap of 5 cuts the first tile after x = 34, so the second begins at canvas x = 35
    // with its own column 5.
    EXPECT_EQ(PixelAt(out, 35, 0), (Rgba{5, 0, 6, 255}));
}

// Bit depth byte of a PNG's header chunk.
int PngBitDepth(const std::string& path)
{
    // A PNG starts with 8 bytes of signature, then the header chunk's length and type with 4 bytes
    // each, then width and height with 4 bytes each. That makes 24, so the bit depth is the byte
    // at index 24. The buffer starts zeroed, so a file that is too short gives 0.
    std::ifstream file(path, std::ios::binary);
    std::vector<char> header(25);
    file.read(header.data(), header.size());
    return static_cast<unsigned char>(header[24]);
}

TEST_F(Compositing, OutputHasEightBitsPerChannel)
{
    Magick::Image deep = FilledImage(8, 8, 0, 0, 0);
    deep.depth(16);
    // 1000 and 30000 are no multiples of 257, so eight bits cannot hold them and the tile has to
    // be written with 16. The assertion on the saved file makes sure of that before the output is
    // judged.
    deep.pixelColor(1, 1, Magick::Color(1000, 30000, 65535));
    const std::string a = Save(deep, "deep.png");
    ASSERT_EQ(PngBitDepth(a), 16);
    SetRows({{a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    // At most 8 rather than exactly 8, because a PNG with few colours may be written with fewer
    // bits.
    EXPECT_LE(PngBitDepth(Path("out.png")), 8);
}

// A compound image in a floating-point format keeps the tiles' values: those between the
// 8-bit steps, those above white and, where the format can hold them, those below black.
TEST_F(Compositing, FloatFormatKeepsItsValues)
{
    const double range = QuantumRange;
    Magick::Image deep = FilledImage(8, 8, 0, 0, 0);
    deep.depth(16);
    deep.pixelColor(1, 1, Magick::Color(1000, 0, 0));
    Magick::Image bright = FilledImage(8, 8, 0, 0, 0);
    // Detaches the image from pixel data it may share before the pixels are written through a
    // pointer; syncPixels then hands the changes back to the image.
    bright.modifyImage();
    Magick::PixelPacket* p = bright.getPixels(0, 0, 8, 8);
    // The block is 8 pixels wide, so index 8 + 1 is the pixel at x = 1, y = 1 and 8 + 2 the one to
    // its right.
    p[8 + 1].red = static_cast<Magick::Quantum>(2.5 * range);
    p[8 + 2].green = static_cast<Magick::Quantum>(-0.5 * range);
    bright.syncPixels();
    // The second tile is saved as PFM because a format with integer samples would cut its values
    // to the range from black to white.
    SetRows({{Save(deep, "deep.png"), Save(bright, "bright.pfm")}});

    struct FloatCase
    {
        const char* output;
        // Where the format cannot hold a value below black, it holds 0.
        bool keepsBelowBlack;
        // How close the format stores a value: EXR holds half floats, HDR eight bits of
        // mantissa beside a shared exponent.
        double relative;
    };
    std::string missing;
    for (const FloatCase& c : {FloatCase{"out.exr", true, 1e-3}, FloatCase{"out.pfm", true, 1e-6},
                               FloatCase{"out.hdr", false, 1.0 / 128}})
    {
        SCOPED_TRACE(c.output);
        // EXR's coder comes with a library of its own, which a build may lack.
        if (!ImageFormats::IsWritable(ImageFormats::FormatOfName(c.output)))
        {
            // Missing formats are collected instead of ending the test, so the remaining ones are
            // still checked.
            missing += std::string(" ") + c.output;
            continue;
        }
        SetOutput(c.output);
        ASSERT_TRUE(Run()) << grid.GetLastError();
        // The tolerances are narrow enough to notice a cut to 8 bits: for HDR, 1000 / 128 + 1 is
        // about 8.8, while 1028 is 28 away.
        Magick::Image out = Result(c.output);
        // Cut to 8 bits the first value would be 4 * 257 = 1028; cut to the range, the
        // others would be white and black.
        EXPECT_NEAR(out.getConstPixels(1, 1, 1, 1)->red, 1000.0, 1000.0 * c.relative + 1.0);
        // The second tile starts at canvas x = 8, so its pixel at x = 1 is found at 8 + 1.
        EXPECT_NEAR(out.getConstPixels(8 + 1, 1, 1, 1)->red, 2.5 * range, 2.5 * range * c.relative);
        EXPECT_NEAR(out.getConstPixels(8 + 2, 1, 1, 1)->green, c.keepsBelowBlack ? -0.5 * range : 0.0,
                    0.5 * range * c.relative);
    }
    // Skipping comes last, after the formats that are available were checked.
    if (!missing.empty())
        GTEST_SKIP() << "no coder for" << missing;
}

TEST_F(Compositing, PingFailureStopsThePreload)
{
    const std::string a = Save(FilledImage(10, 10, 1, 1, 1), "a.png");
    const std::string missing = Path("missing.png");
    const std::string c = Save(FilledImage(10, 10, 1, 1, 1), "c.png");
    SetRows({{a, missing, c}});
    EXPECT_FALSE(Run());
    // The third tile has no line, because the preload stops at the first file it cannot ping.
    EXPECT_EQ(output, "    " + a + "... done\n    " + missing + "... failed\n");
    EXPECT_NE(grid.GetLastError().Find("missing.png"), wxNOT_FOUND) << grid.GetLastError();
}

// A pinged tile keeps its size and no image of the library (tens of kilobytes each),
// whether it was pinged itself or another reference to its file was; all are drawn.
TEST_F(Compositing, PingedTilesKeepOnlyTheirSize)
{
    const std::string a = Save(FilledImage(10, 8, 1, 1, 1), "a.png");
    const std::string b = Save(FilledImage(6, 4, 1, 1, 1), "b.png");
    // Two files are referenced six times, in both rows and next to each other, so most cells share
    // a file with another cell.
    SetRows({{a, b, a}, {a, a, b}});
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(grid.PreloadImages()) << grid.GetLastError();
    ::testing::internal::GetCapturedStdout();
    for (const auto* row : grid.rows)
        for (const auto* cell : row->cells)
        {
            EXPECT_FALSE(cell->value->image) << "row " << row->index << ", column " << cell->column;
            const bool isA = cell->value->path == a;
            EXPECT_EQ(cell->value->width, isA ? 10 : 6);
            EXPECT_EQ(cell->value->height, isA ? 8 : 4);
        }
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(grid.CreateCompoundImage()) << grid.GetLastError();
    // Four spaces and the 20 characters of "Combining images... " come before the bar, hence 24.
    // There are six stars because cells are counted, not files.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("[******] done"), 24u);
    // Each column and each row holds at least one copy of the larger tile, so the size is 3 x 10
    // by 2 x 8.
    EXPECT_EQ(Result().columns(), 30u);
    EXPECT_EQ(Result().rows(), 16u);
}

TEST_F(Compositing, TileThatCannotBeLoadedStopsTheDrawing)
{
    std::vector<std::string> row;
    for (int i = 0; i < 3; ++i)
        row.push_back(Save(FilledImage(10, 10, 1, 1, 1), "t" + std::to_string(i) + ".png"));
    SetRows({row});
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(grid.PreloadImages());
    ::testing::internal::GetCapturedStdout();
    // The file disappears between ping and drawing. Its size is already known, so the canvas can
    // be laid out and the failure comes while the second tile is loaded.
    ASSERT_EQ(unlink(row[1].c_str()), 0);

    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(grid.CreateCompoundImage());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "    Combining images... [*x] failed\n");
    const wxString path = wxString::FromUTF8(row[1].c_str());
    EXPECT_EQ(grid.GetLastError(),
              "Failed to load image " + path + ": Unable to open image " + path + " (No such file or directory)");
    EXPECT_EQ(grid.GetCell(0, 2)->value->width, 10) << "the third tile keeps its pinged size";
    // The canvas is released on failure too, not just after saving.
    EXPECT_FALSE(grid.canvas);
    EXPECT_FALSE(wxFileName::FileExists(Path("out.png")));
}

TEST_F(Compositing, FailedWriteKeepsTheOldFile)
{
    const std::string a = Save(FilledImage(10, 10, 1, 1, 1), "a.png");
    {
        // The inner block closes the stream, so the contents are on disk before the run starts.
        std::ofstream old(Path("out.unknownformat"));
        old << "old contents";
    }
    SetOutput("out.unknownformat");
    SetRows({{a}});

    EXPECT_FALSE(Run());
    // Drawing ends with "done" and just the saving fails, so the old file is at stake at the very
    // last step.
    EXPECT_NE(output.find("] done\n    Saving to " + Path("out.unknownformat") + "... failed\n"), std::string::npos)
        << output;
    EXPECT_FALSE(grid.GetLastError().empty());
    std::ifstream old(Path("out.unknownformat"));
    std::stringstream contents;
    contents << old.rdbuf();
    EXPECT_EQ(contents.str(), "old contents");
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"a.png", "out.unknownformat"})) << "no temporary file is left";
}

TEST_F(Compositing, OutputNameWithoutWritableFormatIsNamedInTheError)
{
    // Before, the library fell back on the canvas's pseudo format and the
    // message named "XC" instead of the user's file.
    const std::string a = Save(FilledImage(10, 10, 1, 1, 1), "a.png");
    // One name has an extension that is no known format, the other has no extension at all; both
    // must give the same message.
    for (const std::string name : {"out.unknownformat", "out"})
    {
        SCOPED_TRACE(name);
        // SetRows appends, so without this the second pass would have the tile twice.
        dataSet.inputFiles.files.clear();
        SetRows({{a}});
        SetOutput(name);
        EXPECT_FALSE(Run());
        // The text is copied into a string in the same expression, because the buffer that
        // utf8_str returns is gone at the end of the statement.
        const std::string error(grid.GetLastError().utf8_str().data());
        EXPECT_EQ(error, "No image format can be written for the output file name " + Path(name));
        EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"a.png"}));
    }
}

TEST_F(Compositing, OutputThatCannotBeReplacedLeavesNoTemporaryFile)
{
    const std::string a = Save(FilledImage(10, 10, 1, 1, 1), "a.png");
    // A folder already has the output's name, so no file can take its place.
    ASSERT_EQ(mkdir(Path("taken.png").c_str(), 0755), 0);
    SetOutput("taken.png");
    SetRows({{a}});
    EXPECT_FALSE(Run());
    EXPECT_NE(output.find("Saving to " + Path("taken.png") + "... failed\n"), std::string::npos) << output;
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"a.png", "taken.png"}));
}

TEST_F(Compositing, ExistingOutputIsReplacedAndMissingFolderCreated)
{
    const std::string a = Save(FilledImage(10, 10, 0, 255, 0), "a.png");
    // The old output is 3 pixels wide, so the width of 10 checked below proves that it was
    // replaced.
    Save(FilledImage(3, 3, 255, 0, 0), "out.png");
    SetRows({{a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    EXPECT_EQ(Result().columns(), 10u);
    struct stat info;
    ASSERT_EQ(stat(Path("out.png").c_str(), &info), 0);
    // The mask can be read only by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // The output must have the permissions of a normally created file; a mask of 022, for
    // instance, gives 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // One missing level is created; two are not.
    Engine::ImageGrid second;
    second.SetDataSet(&dataSet);
    // The data set still holds the one tile from SetRows, so a further grid needs just its size
    // and its cells.
    second.Resize(1, 1);
    second.CreateCells();
    // The name is changed after the cells were created, and the run still has to use the new one.
    SetOutput("new/out.png");
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(second.PreloadImages() && second.CreateCompoundImage()) << second.GetLastError();
    SetOutput("deeper/still/out.png");
    Engine::ImageGrid third;
    third.SetDataSet(&dataSet);
    third.Resize(1, 1);
    third.CreateCells();
    EXPECT_FALSE(third.PreloadImages() && third.CreateCompoundImage());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Result("new/out.png").columns(), 10u);
    // When two levels are missing, not even the upper one may be left behind.
    EXPECT_FALSE(wxFileName::DirExists(wxString::FromUTF8(Path("deeper").c_str())));
}

TEST_F(Compositing, NonAsciiFileNames)
{
    const std::string a = Save(FilledImage(10, 10, 0, 0, 255), "k\xc3\xa4se.png");
    // The literal is split because a hex escape takes in all hex digits that follow: \x9f and the
    // letter e would otherwise be read as one escape.
    SetOutput("gr\xc3\xbc\xc3\x9f" "e.png");
    SetRows({{a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    EXPECT_NE(output.find("Saving to " + Path("gr\xc3\xbc\xc3\x9f" "e.png") + "... done"), std::string::npos);
    EXPECT_EQ(PixelAt(Result("gr\xc3\xbc\xc3\x9f" "e.png"), 0, 0), (Rgba{0, 0, 255, 255}));
}

TEST_F(Compositing, CmykTileKeepsItsColours)
{
    Magick::Image tile = FilledImage(10, 10, 255, 0, 0);
    tile.colorSpace(Magick::CMYKColorspace);
    const std::string a = Save(tile, "cmyk.tif");
    // Confirms that the saved file really is CMYK; if the writer had converted it to RGB, the test
    // would prove nothing.
    ASSERT_EQ(Magick::Image(a).colorSpace(), Magick::CMYKColorspace);
    SetRows({{a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    EXPECT_EQ(PixelAt(Result(), 5, 5), (Rgba{255, 0, 0, 255}));
}

// A PNG whose gAMA says 1.0 holds linear values, which the library reads as linear grey or
// as linear RGB. Both are drawn with the values that the library's own writers keep for
// them, in an 8-bit and in a floating-point output: the grey tile is no brighter than the
// colour tile of the same values.
TEST_F(Compositing, LinearGreyTileKeepsItsValuesAsALinearColourTileDoes)
{
    const std::string convert = IMAGE_LIBRARY_CONVERT;
    ASSERT_FALSE(convert.empty()) << "convert-im6.q16hdri is missing (scripts/install-deps.sh installs it)";
    const std::vector<uint16_t> values = {1, 8, 32768, 65535};
    // In a PNG, colour type 0 is grey and 2 is RGB. Each value is repeated once per channel, so
    // the colour tile shows the same greys as the grey tile.
    auto linearTile = [&](int colorType, const std::string& name) {
        PngBuild::Image png;
        png.width = static_cast<uint32_t>(values.size());
        png.height = 1;
        png.colorType = colorType;
        png.bitDepth = 16;
        for (uint16_t value : values)
            png.samples.insert(png.samples.end(), PngBuild::Channels(colorType), value);
        // The gAMA chunk stores the gamma times 100000, so this number means 1.0. It is placed
        // before the pixel data.
        png.before = {{"gAMA", PngBuild::Uint32(100000)}};
        std::ofstream(Path(name), std::ios::binary) << PngBuild::Bytes(png);
        return Path(name);
    };
    const std::string grey = linearTile(0, "grey.png");
    const std::string colour = linearTile(2, "colour.png");
    // The test rests on the library reading the two files as different linear colour spaces, so
    // that is checked before compositing.
    ASSERT_EQ(Magick::Image(grey).colorSpace(), MagickCore::LinearGRAYColorspace);
    ASSERT_EQ(Magick::Image(colour).colorSpace(), Magick::RGBColorspace);
    SetRows({{grey, colour}});

    for (const std::string extension : {"png", "pfm"})
    {
        SCOPED_TRACE(extension);
        const bool floats = ImageFormats::StoresFloatValues(ImageFormats::FormatOfName("out." + extension));
        SetOutput("out." + extension);
        ASSERT_TRUE(Run()) << grid.GetLastError();
        const Magick::Image out = Result("out." + extension);
        // Runs on across both tiles: canvas columns 0 to 3 belong to the grey tile and 4 to 7 to
        // the colour tile, while x starts again at 0 for each reference file.
        size_t column = 0;
        for (const std::string& tile : {grey, colour})
        {
            // The library's own file of the tile in this format.
            const std::string reference = Path("reference." + extension);
            // The reference gets 8 bits as well when the output is not a floating-point one, so
            // that both sides are rounded to the same steps. The quotes keep a path with spaces in
            // one piece.
            const std::string command = "'" + convert + "' '" + tile + "'" + (floats ? "" : " -depth 8") + " '" +
                                        reference + "'";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
            const Magick::Image expected(reference);
            for (size_t x = 0; x < values.size(); ++x, ++column)
            {
                SCOPED_TRACE(tile + ", value " + std::to_string(values[x]));
                const Magick::PixelPacket ours = *out.getConstPixels(static_cast<ssize_t>(column), 0, 1, 1);
                const Magick::PixelPacket theirs = *expected.getConstPixels(static_cast<ssize_t>(x), 0, 1, 1);
                EXPECT_NEAR(ours.red, theirs.red, 0.5);
                EXPECT_NEAR(ours.green, theirs.green, 0.5);
                EXPECT_NEAR(ours.blue, theirs.blue, 0.5);
                if (floats)
                {
                    // A floating-point output must also keep the tile's original value, not just
                    // agree with the reference.
                    EXPECT_NEAR(ours.red, values[x], 0.01);
                }
            }
        }
    }
}

// Damaged pixel data fails the tile with the library's reason; a remark of the library
// about a usable image is printed on a line of its own once the progress line has ended.
TEST_F(Compositing, DamagedPixelDataFailsTheTileWhileRemarksDoNot)
{
    // The first half of a real JPEG: the library fills the rest with grey and only warns.
    const std::string whole = Save(PatternImage(64, 64, 9), "whole.jpg");
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(Path("cut.jpg"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    SetRows({{Path("cut.jpg")}});
    EXPECT_FALSE(Run());
    // The bar holds an x and no star, since the only tile fails.
    EXPECT_NE(output.find("    Combining images... [x] failed\n"), std::string::npos) << output;
    const std::string error(grid.GetLastError().utf8_str().data());
    EXPECT_EQ(error.find("Failed to load image " + Path("cut.jpg") + ": "), 0u) << error;
    EXPECT_NE(error.find("Premature end of JPEG file"), std::string::npos) << error;
    EXPECT_FALSE(wxFileName::FileExists(Path("out.png")));

    // A text chunk with a wrong checksum: the picture itself is whole.
    Magick::Image tile = PatternImage(20, 10, 3);
    tile.attribute("comment", "a remark");
    const std::string good = Save(tile, "text.png");
    std::ifstream png(good, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
    const size_t chunk = data.find("tEXt");
    ASSERT_NE(chunk, std::string::npos);
    // A chunk's length stands in the four bytes before its type, highest byte first. The lower two
    // are enough for a text this short.
    const size_t length = (static_cast<unsigned char>(data[chunk - 2]) << 8) | static_cast<unsigned char>(data[chunk - 1]);
    // The checksum follows the 4 bytes of the type and the data, so with 16 bytes of data it
    // starts at chunk + 20. Flipping all bits of one byte is sure to make it wrong.
    data[chunk + 4 + length] = static_cast<char>(data[chunk + 4 + length] ^ 0xff);
    std::ofstream(good, std::ios::binary | std::ios::trunc) << data;

    // The failed tile must leave both the grid and the data set before SetRows appends the next
    // one.
    grid.Clear();
    dataSet.inputFiles.files.clear();
    SetRows({{good}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    // One line of its own (not repeated when the pixels are read after the ping); without
    // it the progress lines are those of a run without remarks.
    const size_t start = output.find("\n    Warning: ");
    ASSERT_NE(start, std::string::npos) << output;
    const size_t end = output.find('\n', start + 1);
    EXPECT_NE(output.substr(start, end - start).find("CRC error"), std::string::npos) << output;
    // start is at the newline before the warning and end at the one after it, so joining the two
    // parts drops the warning line and keeps a single line break.
    EXPECT_EQ(output.substr(0, start) + output.substr(end),
              "    " + good + "... done\n    Combining images... [*] done\n    Saving to " + Path("out.png") + "... done\n");
    EXPECT_EQ(PixelAt(Result(), 5, 5), (Rgba{5, 5, 3, 255}));
}

TEST_F(Compositing, LongOutputNameIsWritten)
{
    const std::string a = Save(FilledImage(4, 4, 0, 0, 255), "a.png");
    // The name has 252 bytes, close to the 255 that common file systems allow. A temporary name
    // made by adding more than three bytes to it would not fit.
    const std::string name = std::string(248, 'n') + ".png";
    SetOutput(name);
    SetRows({{a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    EXPECT_EQ(FilesInDir(), (std::vector<std::string>{"a.png", name}));
}

TEST_F(Compositing, CanvasSettingsReachTheFile)
{
    const std::string a = Save(FilledImage(10, 10, 0, 0, 255), "a.png");
    dataSet.attributes.push_back({"comment", "made by a test"});
    // A value from the command line keeps its bytes, also those that are not UTF-8.
    dataSet.attributes.push_back({"label", FileNameBytes::FromBytes("caf\xe9 \xc3\xa9")});
    dataSet.flags |= Data::DataSetFlag::Attributes;
    SetRows({{a}});
    ASSERT_TRUE(Run()) << grid.GetLastError();
    EXPECT_EQ(Result().attribute("comment"), "made by a test");
    // Compared byte by byte with what was put in, after a round trip through the PNG file.
    EXPECT_EQ(Result().attribute("label"), "caf\xe9 \xc3\xa9");
}

TEST_F(Compositing, ZeroSizedCanvasFails)
{
    // The single cell is empty, so no tile gives the canvas a size and there is nothing to ping
    // either.
    SetRows({{""}});
    EXPECT_FALSE(Run());
    EXPECT_FALSE(grid.GetLastError().empty());
    EXPECT_EQ(output, "") << "nothing is printed when the canvas cannot be created";
}

} // namespace
