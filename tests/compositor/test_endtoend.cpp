// The whole program through its command line: the real mosr runs in a fresh folder on tiles
// made here, and its standard output, exit code and compound image are checked.

#include <cctype>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Magick++.h>

#include "MosrJobSupport.h"
#include "MosrTestSupport.h"

namespace
{

using namespace MosrTest;

// What every pipeline run prints before "Preparing data...".
std::string Head(const std::vector<std::string>& arguments)
{
    // The echo puts a space after every argument, the last one included, and quotes just those
    // that contain a space. So {"-row", "b b.png"} gives > -row "b b.png" with a trailing space,
    // and an empty argument leaves nothing but its own space.
    std::string echo = "> ";
    for (const std::string& argument : arguments)
        echo += (argument.find(' ') != std::string::npos ? "\"" + argument + "\"" : argument) + " ";
    // The expected configuration directory is the binary's folder plus /ImConfig. It follows from
    // where the binary stands, not from the run folder, so the text is the same in every test.
    const std::string binary = MOSR_BINARY;
    return "Mosaro - Copyright (C) 2010 The Mosaro developers\n"
           "Version: 2.0.0.100 (Build: 28.07.2010)\n" +
           std::string(78, '=') + "\n\n" + echo + "\n\n" +
           "Initializing ImageMagick...\n"
           "    Library version: " MagickLibVersionText MagickLibAddendum "\n"
           "    Configuration directory: " + binary.substr(0, binary.rfind('/')) + "/ImConfig\n\n";
}

// The timing line tells the machine's load, not the program's work: only its form is
// compared, with the minutes and seconds put as "MM:SS".
std::string MaskTime(const std::string& output)
{
    // Both line breaks belong to the match, so the timing has to fill a whole line. Minutes need
    // two digits or more and seconds must lie in 00 to 59. A line of another form, such as 0:75,
    // stays unmasked and makes the caller's comparison fail.
    static const std::regex timing("\nOperation finished in [0-9]{2,}:[0-5][0-9] minutes\n");
    return std::regex_replace(output, timing, "\nOperation finished in MM:SS minutes\n");
}

// How the left half of a tile is painted.
enum class LeftHalf
{
    // The default of Tile::left: the left half then gets the same position pattern as the right
    // half.
    Pattern,
    KeyColor,     // 255, 0, 255
    Transparent,  // alpha 0
};

// A tile whose red and green give the pixel's own x and y and whose blue marks the tile,
// so that every pixel of the compound image tells where it came from.
struct Tile
{
    // Relative to the run folder and may name a subfolder, as in/a.png does; WriteTile makes the
    // folder first.
    std::string name;
    int width;
    int height;
    // Stored in the blue byte, so it must fit 0 to 255 and differ between the tiles of a case, or
    // a sample could not tell which tile it came from.
    int mark;
    // The default lets a tile be written with four values; a painted half needs the fifth.
    LeftHalf left = LeftHalf::Pattern;
};

// Builds the RGBA bytes in memory, row by row from the top, and lets the image library encode them
// in the format that the path's extension names. Red and green hold one byte each, so positions
// above 255 wrap around: x = 299 is stored as 43. The tiles sampled by the layout cases are at
// most 200 pixels wide and stay clear of this.
void WriteTile(const Tile& tile, const std::string& path)
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
        {
            // Integer division sets the border: in a tile 200 wide, x = 0 to 99 is painted and x =
            // 100 is the first ordinary pixel. The stack cases sample at 99 and 100 to catch a
            // shift by one.
            const bool painted = x < tile.width / 2 && tile.left != LeftHalf::Pattern;
            const bool key = painted && tile.left == LeftHalf::KeyColor;
            pixels.push_back(key ? 255 : static_cast<unsigned char>(x));
            pixels.push_back(key ? 0 : static_cast<unsigned char>(y));
            pixels.push_back(key ? 255 : static_cast<unsigned char>(tile.mark));
            // A transparent pixel keeps its pattern in red, green and blue and differs in alpha
            // alone. If the program ignored alpha, the upper tile's mark would show up in the
            // samples of the left half.
            pixels.push_back(painted && tile.left == LeftHalf::Transparent ? 0 : 255);
        }
    const size_t slash = path.rfind('/');
    // Needed for names with a subfolder; for the others the run folder exists already and mkdir -p
    // does nothing. The quotes keep a path with spaces in one piece for the shell.
    if (std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()) != 0)
        ADD_FAILURE() << "cannot create the folder of " << path;
    Magick::Image image;
    image.read(tile.width, tile.height, "RGBA", Magick::CharPixel, pixels.data());
    // Eight bits per channel keep the written values equal to the bytes above, which the samples
    // compare exactly.
    image.depth(8);
    image.write(path);
}

// Prepares the image library in the test process itself, which uses it to write tiles and to read
// results back. The program under test runs as a process of its own and gains nothing from this.
class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

// The constant exists for its initializer, which registers the environment before main starts, so
// that SetUp runs ahead of the first test. GoogleTest takes ownership of the object and deletes
// it, so nothing here may.
const ::testing::Environment* const kMagick = ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A fresh folder that the program runs in, removed afterwards.
class RunFolder
{
public:
    // Leaves path empty when the folder cannot be made or resolved; the destructor relies on that.
    RunFolder()
    {
        // mkdtemp replaces the six X characters in place, so the string must be writable and must
        // end with them.
        std::string pattern = ::testing::TempDir() + "mosr-e2e-XXXXXX";
        // The program's output is compared with text that contains path as the current directory.
        // Symbolic links in the temporary folder's path are therefore resolved here, or the two
        // spellings could differ.
        char resolved[PATH_MAX];
        if (mkdtemp(pattern.data()) && realpath(pattern.c_str(), resolved))
            path = resolved;
    }
    ~RunFolder()
    {
        // The test for an empty path keeps rm -rf from running without a folder of its own.
        // Because the destructor deletes the folder, a copy of this object would remove it too
        // early; helpers take it by reference.
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path;
    }
    // Joins the names without looking at the disk, so it also serves for files that must not exist
    // and for paths such as a.png/out.png.
    std::string File(const std::string& name) const { return path + "/" + name; }
    void Write(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the program is started. Binary mode writes the text byte for byte.
        std::ofstream(File(name), std::ios::binary) << text;
    }
    // The tests compare this with complete lists in alphabetical order, which also reveals
    // leftovers such as a half-written output.
    std::vector<std::string> Names() const { return MosrJob::Names(path); }
    // The folder is handed over as the place to run in, which is why the arguments can use bare
    // file names.
    RunResult Run(const std::vector<std::string>& arguments) const { return RunMosr(arguments, path); }

    std::string path;
};

// ---------------------------------------------------------------------------------------------
// Layouts: each case makes its tiles, runs mosr and samples the compound image.

struct Sample
{
    // Position in the compound image, counted from its top left corner; the position inside the
    // tile is encoded in the expected color.
    int x;
    int y;
    Rgba color;
};

// One row of the layout table. The expected size and samples are worked out by hand from the tile
// sizes, so a change to the layout rules shows up as a wrong size or as a pixel from another
// place.
struct LayoutCase
{
    // Becomes the last part of the test's name, so within a suite it must be unique and consist of
    // letters, digits and underscores.
    const char* name;
    std::vector<Tile> tiles;
    std::vector<std::string> arguments;  // "-out out.png" is added
    int width;
    int height;
    std::vector<Sample> samples;
    // Stands last and has a default, so cases without a project can leave it out.
    std::string project = "";  // written as "job.mosrp" when not empty
};

// GoogleTest finds this by argument type and uses it when it reports a parameter; without it the
// report would show the struct as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndToEndLayout : public ::testing::TestWithParam<LayoutCase> {};

// Runs one table row: write the tiles and the project, start the program, then compare the size
// and the sampled pixels of out.png. Sampling a few pixels is enough because each pattern pixel
// carries its position and its tile's mark; the samples sit mostly at corners and on both sides of
// a seam.
TEST_P(EndToEndLayout, PlacesEveryTile)
{
    const LayoutCase& c = GetParam();
    RunFolder folder;
    for (const Tile& tile : c.tiles)
        WriteTile(tile, folder.File(tile.name));
    if (!c.project.empty())
        folder.Write("job.mosrp", c.project);

    // The parameter is constant and shared, so the output switch is added to a copy.
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"-out", "out.png"});
    const RunResult run = folder.Run(arguments);
    // Has to stop the test: after a failed run there may be no out.png, and opening it below would
    // throw.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The blank line after the timing is part of what is checked. Without MaskTime the search text
    // could not match, since the real line holds digits.
    EXPECT_NE(MaskTime(run.output).find("\nOperation finished in MM:SS minutes\n\n"), std::string::npos) << run.output;

    Magick::Image out(folder.File("out.png"));
    // The size checks end the test on a mismatch, so that the sample positions below are known to
    // lie within the image.
    ASSERT_EQ(out.columns(), static_cast<size_t>(c.width));
    ASSERT_EQ(out.rows(), static_cast<size_t>(c.height));
    for (const Sample& s : c.samples)
        EXPECT_EQ(PixelAt(out, s.x, s.y), s.color) << "at " << s.x << ", " << s.y;
}

// What an empty cell shows when no background is given, as in ColumnLists at 40, 30.
const Rgba Black{0, 0, 0, 255};
const Rgba Blue{0, 0, 255, 255};

// The pixel (x, y) of tile mark m, opaque.
Rgba T(int x, int y, int m)
{
    return {x, y, m, 255};
}

// Wraps ready-made row and setting elements into a complete project file. It writes the Settings
// element even when the text for it is empty, so the case about a missing one spells out its own
// XML.
std::string Project(const std::string& rows, const std::string& settings)
{
    return "<Project type=\"MosaroProject\" version=\"1\">\n    <Rows>\n" + rows + "    </Rows>\n    <Tray/>\n"
           "    <Settings>\n" + settings + "    </Settings>\n</Project>\n";
}

// An overlap of 10 takes 10 pixels from both tiles at a seam. Three tiles of 100 thus show 90, 80
// and 90 pixels, 260 in all: the first its columns 0 to 89, the second 10 to 89, the third 10 to
// 99. So x = 169 is column 89 of the second tile and x = 170 column 10 of the third. Rows shrink
// likewise: two of 80 give 140. Without overlap, a column is as wide as its widest tile and a row
// as high as its highest.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndLayout, ::testing::Values(
    // Row height 80, column widths 100 and 120; the background shows below the lower tile.
    LayoutCase{"TilesOfDifferentSize",
               {{"a.png", 100, 80, 1}, {"b.png", 120, 60, 2}},
               {"-row", "a.png", "b.png", "-bgcolor", "0", "0", "255"},
               220, 80,
               {{0, 0, T(0, 0, 1)}, {99, 79, T(99, 79, 1)}, {100, 0, T(0, 0, 2)}, {219, 59, T(119, 59, 2)},
                {150, 60, Blue}, {219, 79, Blue}}},
    LayoutCase{"OverlapOfTwoTiles",
               {{"a.png", 100, 80, 1}, {"b.png", 100, 80, 2}},
               {"-row", "a.png", "b.png", "-overlap", "10"},
               180, 80,
               {{89, 5, T(89, 5, 1)}, {90, 5, T(10, 5, 2)}, {179, 79, T(99, 79, 2)}}},
    LayoutCase{"OverlapOfThreeTiles",
               {{"a.png", 100, 80, 1}, {"b.png", 100, 80, 2}, {"c.png", 100, 80, 3}},
               {"-row", "a.png", "b.png", "c.png", "-overlap", "10"},
               260, 80,
               {{89, 0, T(89, 0, 1)}, {90, 5, T(10, 5, 2)}, {169, 79, T(89, 79, 2)}, {170, 0, T(10, 0, 3)},
                {259, 0, T(99, 0, 3)}}},
    // Each cell takes the region of its own grid position out of the same picture.
    LayoutCase{"RegionOnTwoByTwo",
               {{"p.png", 100, 80, 7}},
               {"-row", "p.png", "p.png", "-row", "p.png", "p.png", "-regionsize", "50", "40"},
               100, 80,
               {{0, 0, T(0, 0, 7)}, {49, 39, T(49, 39, 7)}, {50, 0, T(50, 0, 7)}, {0, 40, T(0, 40, 7)},
                {50, 40, T(50, 40, 7)}, {99, 79, T(99, 79, 7)}}},
    // The second tile is drawn over the first; its key-coloured half lets the first show.
    LayoutCase{"StackWithKeyColor",
               {{"below.png", 200, 100, 1}, {"above.png", 200, 100, 2, LeftHalf::KeyColor}},
               {"-row", "below.png", "-row", "above.png", "-stack", "-transparent", "255", "0", "255"},
               200, 100,
               {{50, 50, T(50, 50, 1)}, {99, 0, T(99, 0, 1)}, {100, 0, T(100, 0, 2)}, {199, 99, T(199, 99, 2)}}},
    LayoutCase{"StackWithAlpha",
               {{"below.png", 200, 100, 1}, {"above.png", 200, 100, 2, LeftHalf::Transparent}},
               {"-col", "below.png", "above.png", "-stack"},
               200, 100,
               {{50, 50, T(50, 50, 1)}, {150, 50, T(150, 50, 2)}}},
    // A row of empty cells has height 0; an empty cell shows the background.
    LayoutCase{"EmptyRowTakesNoSpace",
               {{"a.png", 40, 30, 1}, {"b.png", 40, 30, 2}, {"c.png", 40, 30, 3}},
               {"-row", "a.png", "b.png", "-row", "None", "KeepEmpty", "-row", "none", "c.png",
                "-bgcolor", "0", "0", "255"},
               80, 60,
               {{39, 29, T(39, 29, 1)}, {40, 0, T(0, 0, 2)}, {0, 30, Blue}, {40, 30, T(0, 0, 3)}}},
    // Columns: every -col list fills one grid column from the top.
    LayoutCase{"ColumnLists",
               {{"a.png", 40, 30, 1}, {"b.png", 40, 30, 2}, {"c.png", 40, 30, 3}},
               {"-col", "a.png", "b.png", "-col", "c.png"},
               80, 60,
               {{0, 0, T(0, 0, 1)}, {0, 30, T(0, 0, 2)}, {40, 0, T(0, 0, 3)}, {40, 30, Black}}},
    // Start corners with two rows of 2 and 1 files: a, b / c.
    LayoutCase{"StartTopRight",
               {{"a.png", 40, 30, 1}, {"b.png", 40, 30, 2}, {"c.png", 40, 30, 3}},
               {"-row", "a.png", "b.png", "-row", "c.png", "-startpos", "top-right"},
               80, 60,
               {{0, 0, T(0, 0, 2)}, {40, 0, T(0, 0, 1)}, {0, 30, Black}, {40, 30, T(0, 0, 3)}}},
    LayoutCase{"StartBottomLeft",
               {{"a.png", 40, 30, 1}, {"b.png", 40, 30, 2}, {"c.png", 40, 30, 3}},
               {"-row", "a.png", "b.png", "-row", "c.png", "-startpos", "Bottom-Left"},
               80, 60,
               {{0, 0, T(0, 0, 3)}, {40, 0, Black}, {0, 30, T(0, 0, 1)}, {40, 30, T(0, 0, 2)}}},
    LayoutCase{"StartBottomRight",
               {{"a.png", 40, 30, 1}, {"b.png", 40, 30, 2}, {"c.png", 40, 30, 3}},
               {"-row", "a.png", "b.png", "-row", "c.png", "-startpos", "BOTTOM-RIGHT"},
               80, 60,
               {{0, 0, Black}, {40, 0, T(0, 0, 3)}, {0, 30, T(0, 0, 2)}, {40, 30, T(0, 0, 1)}}},
    // Row and column numbers read out of the names; the folder holds a file that does not match.
    LayoutCase{"SourcesWithRowAndColumn",
               {{"t_r0_c0.png", 40, 30, 1}, {"t_r0_c1.png", 50, 30, 2}, {"t_r1_c0.png", 40, 20, 3},
                {"t_r1_c1.png", 50, 20, 4}, {"other.png", 10, 10, 9}},
               {"-sources", "t_r{row}_c{col}.png"},
               90, 50,
               {{0, 0, T(0, 0, 1)}, {40, 0, T(0, 0, 2)}, {0, 30, T(0, 0, 3)}, {89, 49, T(49, 19, 4)}}},
    // Numbered files laid out column by column in a grid of two rows.
    LayoutCase{"SourcesWithIndexGridAndOrder",
               {{"f1.png", 40, 30, 1}, {"f2.png", 40, 30, 2}, {"f3.png", 40, 30, 3}, {"f04.png", 40, 30, 4}},
               {"-sources", "f{index}.png", "-grid", "2", "0", "-order", "col-first"},
               80, 60,
               {{0, 0, T(0, 0, 1)}, {0, 30, T(0, 0, 2)}, {40, 0, T(0, 0, 3)}, {40, 30, T(0, 0, 4)}}},
    LayoutCase{"SourcesWithIndexRange",
               {{"f1.png", 40, 30, 1}, {"f2.png", 40, 30, 2}, {"f3.png", 40, 30, 3}, {"f4.png", 40, 30, 4}},
               {"-sources", "f{index}.png", "-index", "2", "3", "-grid", "0", "2"},
               80, 30,
               {{0, 0, T(0, 0, 2)}, {40, 0, T(0, 0, 3)}}},
    // Relative list entries are looked up in -sourcedir.
    LayoutCase{"SourceDirectory",
               {{"in/a.png", 40, 30, 1}},
               {"-sourcedir", "in", "-row", "a.png"},
               40, 30,
               {{0, 0, T(0, 0, 1)}}},
    // The project's overlap (3) and background are replaced by the switches.
    LayoutCase{"ProjectWithOverridingSwitches",
               {{"a.png", 100, 80, 1}, {"b.png", 100, 80, 2}, {"c.png", 100, 80, 3}},
               {"-project", "job.mosrp", "-overlap", "10", "-bgcolor", "0", "0", "255"},
               180, 140,
               {{89, 5, T(89, 5, 1)}, {90, 5, T(10, 5, 2)}, {0, 70, T(0, 10, 3)}, {90, 70, Blue}},
               Project("        <Row>\n            <File>a.png</File>\n            <File>b.png</File>\n        </Row>\n"
                       "        <Row>\n            <File>c.png</File>\n            <File>None</File>\n        </Row>\n",
                       "        <Overlap>3</Overlap>\n        <Background>#ff8000</Background>\n")},
    LayoutCase{"ProjectSettingsApply",
               {{"a.png", 40, 30, 1}, {"b.png", 40, 30, 2}},
               {"-project", "job.mosrp"},
               80, 60,
               {{0, 0, T(0, 0, 1)}, {40, 0, {255, 128, 0, 255}}, {0, 30, {255, 128, 0, 255}}, {40, 30, T(0, 0, 2)}},
               Project("        <Row>\n            <File>a.png</File>\n            <File>KeepEmpty</File>\n"
                       "        </Row>\n        <Row>\n            <File>None</File>\n            <File>b.png</File>\n"
                       "        </Row>\n",
                       "        <Background>#ff8000</Background>\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Whole console output of a successful run and of the runs that fail.

TEST(EndToEndOutput, SuccessfulRunPrintsEveryStage)
{
    // Compares the full text, so a changed word, space or stage order fails the test. The second
    // name contains a space to cover the quoting in the echo.
    RunFolder folder;
    WriteTile({"a.png", 100, 80, 1}, folder.File("a.png"));
    WriteTile({"b b.png", 100, 80, 2}, folder.File("b b.png"));
    // Each of these switches takes effect, but not all are reported: overlap, attribute and
    // extradata have no line under "Preparing data...". Settings that are not given have no line
    // either, as PreparedTwoTiles shows.
    const std::vector<std::string> arguments = {
        "-row", "a.png", "b b.png", "-overlap", "10", "-bgcolor", "1", "2", "3", "-transparent", "4", "5", "6",
        "-startpos", "top-left", "-compression", "zip", "-quality", "90", "-attribute", "comment", "made here",
        "-extradata", "png", "compression-level", "9", "-out", "out.png"};
    const RunResult run = folder.Run(arguments);

    // The bar between the brackets holds one star per tile, so two tiles give [**]; a tile that
    // fails is shown as x.
    EXPECT_EQ(MaskTime(run.output), Head(arguments) +
                              "Preparing data...\n"
                              "    Current directory: " + folder.path + "\n"
                              "    Output file: " + folder.File("out.png") + "\n"
                              "    Number of input files: 2\n"
                              "    Grid start position: Top-Left\n"
                              "    Transparent color: R:4 G:5 B:6\n"
                              "    Background color: R:1 G:2 B:3\n"
                              "    Compression type: Zip\n"
                              "    Image quality: 90\n"
                              "\n"
                              "Creating image grid...\n"
                              "    Grid dimensions: 1 row(s), 2 column(s)\n"
                              "\n"
                              "Pre-loading grid images...\n"
                              "    " + folder.File("a.png") + "... done\n"
                              "    " + folder.File("b b.png") + "... done\n"
                              "\n"
                              "Creating compound image...\n"
                              "    Combining images... [**] done\n"
                              "    Saving to " + folder.File("out.png") + "... done\n"
                              "\n"
                              "Operation finished in MM:SS minutes\n"
                              "\n");
    EXPECT_EQ(run.exitCode, 0);

    // The output is read back to see that the settings did more than appear in the text. The width
    // is 2 * 100 - 2 * 10 = 180.
    Magick::Image out(folder.File("out.png"));
    EXPECT_EQ(out.columns(), 180u);
    EXPECT_EQ(out.depth(), 8u);
    EXPECT_EQ(out.attribute("comment"), "made here");
    // Nothing but the tiles and the output may remain, so temporary files of the run have to be
    // gone.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png", "b b.png", "out.png"}));
}

// Compression, quality and coder definitions reach the written file.
TEST(EndToEndOutput, OutputSettingsReachTheFile)
{
    RunFolder folder;
    WriteTile({"a.png", 64, 48, 1}, folder.File("a.png"));

    // The same tile is listed twice, which is allowed and fills two cells.
    RunResult run = folder.Run({"-row", "a.png", "a.png", "-compression", "lzw", "-out", "out.tif"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Read from the file itself, so it proves what was written and not just what was asked for.
    EXPECT_EQ(Magick::Image(folder.File("out.tif")).compressType(), Magick::LZWCompression);

    run = folder.Run({"-row", "a.png", "-quality", "42", "-extradata", "jpeg", "sampling-factor", "4:4:4",
                      "-out", "out.jpg"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Magick::Image jpeg(folder.File("out.jpg"));
    // A JPEG stores quantization tables and no quality number; the library works the value out
    // from them when it reads the file.
    EXPECT_EQ(jpeg.quality(), 42u);
    // 4:4:4 keeps the color channels at full resolution, which reads back as a factor of 1x1 for
    // each of the three components.
    EXPECT_EQ(jpeg.attribute("jpeg:sampling-factor"), "1x1,1x1,1x1");
}

// Everything that follows "Preparing data..." up to the failing stage.
std::string PreparedTwoTiles(const RunFolder& folder, const std::string& output,
                             const std::string& second)
{
    // Ends right after the second tile's dots, without a line break, so the caller can go on with
    // "done" or "failed". It fits runs whose list is a.png plus one more tile in a single row and
    // which use no switch that prints a line of its own.
    return "Preparing data...\n"
           "    Current directory: " + folder.path + "\n"
           "    Output file: " + output + "\n"
           "    Number of input files: 2\n"
           "\n"
           "Creating image grid...\n"
           "    Grid dimensions: 1 row(s), 2 column(s)\n"
           "\n"
           "Pre-loading grid images...\n"
           "    " + folder.File("a.png") + "... done\n"
           "    " + folder.File(second) + "... ";
}

// The missing file stands in the middle, so the test also shows that the preload ends at the first
// failure: the third entry gets no line. The count of 3 includes a.png twice, as entries are
// counted and not distinct files.
TEST(EndToEndOutput, MissingTileStopsThePreload)
{
    RunFolder folder;
    WriteTile({"a.png", 10, 10, 1}, folder.File("a.png"));
    const std::vector<std::string> arguments = {"-row", "a.png", "missing.png", "a.png", "-out", "out.png"};
    const RunResult run = folder.Run(arguments);

    const std::string expected = Head(arguments) +
                                 "Preparing data...\n"
                                 "    Current directory: " + folder.path + "\n"
                                 "    Output file: " + folder.File("out.png") + "\n"
                                 "    Number of input files: 3\n"
                                 "\n"
                                 "Creating image grid...\n"
                                 "    Grid dimensions: 1 row(s), 3 column(s)\n"
                                 "\n"
                                 "Pre-loading grid images...\n"
                                 "    " + folder.File("a.png") + "... done\n"
                                 "    " + folder.File("missing.png") + "... failed\n"
                                 "\n"
                                 "Failed to load a grid image:\n"
                                 "    ";
    // Must stop the test on a mismatch: with output shorter than the expected text, the substr
    // call below would throw.
    ASSERT_EQ(run.output.substr(0, expected.size()), expected) << run.output;
    // The rest is the library's message about the file, the final line break and no timing line.
    const std::string message = run.output.substr(expected.size());
    // The library's wording is left open; only the full path of the file has to be in it.
    EXPECT_NE(message.find(folder.File("missing.png")), std::string::npos) << message;
    // The first line break is the last character but one, so the message is a single line followed
    // by one blank line.
    EXPECT_EQ(message.find('\n'), message.size() - 2) << message;
    EXPECT_EQ(message.substr(message.size() - 2), "\n\n");
    // Code 5 marks failures while working with images and files; wrong switches and projects end
    // with 4.
    EXPECT_EQ(run.exitCode, 5);
    // No out.png, not even an empty one, may be left by a failed run.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png"}));
}

// The first bytes of a real PNG: a header that pings, pixel data that is cut off.
// Cut within its pixel data, the tile keeps its first rows (more than the check of a
// PNG's first rows inflates) and loses the rest.
void WriteCutPng(const RunFolder& folder, const std::string& name, bool keepFirstPixelData)
{
    // Writes a whole tile first and then cuts its bytes. The function returns void because
    // ASSERT_NE needs that; a failed assertion leaves this helper but not the test that called it.
    WriteTile({name, 256, 256, 3}, folder.File(name));
    std::ifstream in(folder.File(name), std::ios::binary);
    // The whole file is in memory before the same path is opened for writing and emptied. The
    // extra parentheses keep the line from being read as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches for the type name of the first pixel data chunk. In a PNG a four-byte length stands
    // before the name, so cutting at data - 4 ends the file exactly where that chunk would begin.
    const size_t data = bytes.find("IDAT");
    const size_t end = bytes.rfind("IEND");
    ASSERT_NE(data, std::string::npos);
    // Keeps three quarters of the stretch between the two chunk names: with IDAT at 100 and IEND
    // at 1100, 850 bytes remain.
    std::ofstream(folder.File(name), std::ios::binary | std::ios::trunc)
        << bytes.substr(0, keepFirstPixelData ? data + (end - data) * 3 / 4 : data - 4);
}

// The preload reads enough of the tile to report "done", so the damage comes to light only when
// the tile is drawn. The first star stands for a.png and the x for the cut tile.
TEST(EndToEndOutput, TileThatPingsButCannotBeReadStopsTheDrawing)
{
    RunFolder folder;
    WriteTile({"a.png", 10, 10, 1}, folder.File("a.png"));
    WriteCutPng(folder, "cut.png", true);
    const std::vector<std::string> arguments = {"-row", "a.png", "cut.png", "-out", "out.png"};
    const RunResult run = folder.Run(arguments);

    EXPECT_EQ(MaskTime(run.output), Head(arguments) + PreparedTwoTiles(folder, folder.File("out.png"), "cut.png") +
                              "done\n"
                              "\n"
                              "Creating compound image...\n"
                              "    Combining images... [*x] failed\n"
                              "\n"
                              "An error occurred while creating the compound image:\n"
                              "    Failed to load image " + folder.File("cut.png") + ": The image library read no image from " +
                              folder.File("cut.png") + " and gives no reason; the file may be damaged or incomplete\n"
                              "\n");
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png", "cut.png"}));
}

// A file whose header ends before any pixel data holds no image: it fails where it is pinged
// instead of entering the layout with no size.
TEST(EndToEndOutput, TileWithoutAnyImageFailsThePreload)
{
    // Compares the text up to the library's own message, whose wording is left open, and then
    // makes sure that the drawing stage was never announced.
    RunFolder folder;
    WriteTile({"a.png", 10, 10, 1}, folder.File("a.png"));
    WriteCutPng(folder, "header.png", false);
    const std::vector<std::string> arguments = {"-row", "a.png", "header.png", "-out", "out.png"};
    const RunResult run = folder.Run(arguments);

    const std::string expected = Head(arguments) +
                                 PreparedTwoTiles(folder, folder.File("out.png"), "header.png") +
                                 "failed\n"
                                 "\n"
                                 "Failed to load a grid image:\n"
                                 "    ";
    EXPECT_EQ(run.output.substr(0, expected.size()), expected) << run.output;
    EXPECT_EQ(run.output.find("Creating compound image"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 5);
}

// An output that cannot be written is refused before any tile is read.
TEST(EndToEndOutput, UnwritableOutputIsRefusedBeforeTheTiles)
{
    // The grid is still built and printed, but no "Pre-loading" line follows: the output check
    // sits between these two stages and saves reading the tiles in vain.
    RunFolder folder;
    WriteTile({"a.png", 10, 10, 1}, folder.File("a.png"));
    WriteTile({"b.png", 10, 10, 2}, folder.File("b.png"));
    // A file stands where the output's folder should be.
    const std::vector<std::string> arguments = {"-row", "a.png", "b.png", "-out", "a.png/out.png"};
    // Creating a file below a.png fails with the system's "Not a directory", which the expected
    // message quotes.
    const RunResult run = folder.Run(arguments);

    EXPECT_EQ(run.output, Head(arguments) +
                              "Preparing data...\n"
                              "    Current directory: " + folder.path + "\n"
                              "    Output file: " + folder.File("a.png/out.png") + "\n"
                              "    Number of input files: 2\n"
                              "\n"
                              "Creating image grid...\n"
                              "    Grid dimensions: 1 row(s), 2 column(s)\n"
                              "\n"
                              "An error occurred while checking the output file:\n"
                              "    Unable to create a file in " + folder.File("a.png") + " (Not a directory)\n"
                              "\n");
    EXPECT_EQ(run.exitCode, 5);
    // The check itself must leave no trial file behind.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png", "b.png"}));
}

// An overlap that leaves nothing of a tile names the tile, before any canvas is made; so
// does one that leaves nothing of one tile while the others still have pixels.
TEST(EndToEndOutput, OverlapThatLeavesNothingOfATileNamesIt)
{
    // An end tile loses the overlap on one side, a middle tile on both. With 100, a.png keeps 100
    // - 100 = 0 columns and is named first. With 50, b.png keeps 100 - 2 * 50 = 0, while the wide
    // tiles keep 250 each, so the canvas as a whole would not be empty.
    RunFolder folder;
    WriteTile({"a.png", 100, 200, 1}, folder.File("a.png"));
    WriteTile({"b.png", 100, 200, 2}, folder.File("b.png"));
    WriteTile({"wide.png", 300, 200, 3}, folder.File("wide.png"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-row", "a.png", "b.png", "-overlap", "100"}, "a.png"},
        {{"-row", "wide.png", "b.png", "wide.png", "-overlap", "50"}, "b.png"}};
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments = c.first;
        arguments.insert(arguments.end(), {"-out", "out.png"});
        const RunResult run = folder.Run(arguments);
        EXPECT_NE(run.output.find("Creating compound image...\n\nAn error occurred while creating the compound image:\n"
                                  "    The overlap is larger than the image " + folder.File(c.second) + "\n\n"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.exitCode, 5);
    }
    // Looked at once after both runs, since they share the folder and neither may write out.png.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.png", "b.png", "wide.png"}));
}

// Output names are plain file names: "%d" is no frame number and "[...]" no frame range.
TEST(EndToEndOutput, OutputNameIsTakenLiterally)
{
    RunFolder folder;
    WriteTile({"a.png", 10, 10, 1}, folder.File("a.png"));
    // The tile is written under a plain name and then renamed, because the library that writes it
    // here could take %d for a frame number itself.
    ASSERT_EQ(rename(folder.File("a.png").c_str(), folder.File("a%d.png").c_str()), 0);
    const RunResult run = folder.Run({"-row", "a%d.png", "-out", "out %d[1].png"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a%d.png", "out %d[1].png"}));
    // The pixel proves that the oddly named file holds the tile's picture and is not merely
    // present.
    EXPECT_EQ(PixelAt(Magick::Image(folder.File("out %d[1].png")), 3, 4), T(3, 4, 1));

    // Conversion is a separate way through the program and has to treat both its input and its
    // output name literally as well.
    const RunResult convert = folder.Run({"-convert", "a%d.png", "copy%03d.tif"});
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a%d.png", "copy%03d.tif", "out %d[1].png"}));
}

// One faulty command line or project with the exact text it must produce. The tiles named in the
// arguments are not created, so a case passes only if the fault is reported before the program
// looks for them.
struct DataErrorCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string block;  // from "Preparing data..." or "Loading project"; "@/" stands for the run folder
    std::string project = "";  // written as "job.mosrp" when not empty
};

void PrintTo(const DataErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// An empty fixture of its own, so that these cases form a suite separate from the layouts and use
// their own parameter type.
class EndToEndDataError : public ::testing::TestWithParam<DataErrorCase> {};

// The whole output is the head, the case's block and one blank line. There is no timing line, so
// nothing has to be masked.
TEST_P(EndToEndDataError, EndsWithExitCodeFourAndItsBlock)
{
    const DataErrorCase& c = GetParam();
    RunFolder folder;
    if (!c.project.empty())
        folder.Write("job.mosrp", c.project);
    const RunResult run = folder.Run(c.arguments);
    std::string block = c.block;
    const size_t at = block.find("@/");
    // Replaces the @ alone and keeps the slash: (@/nothing) becomes the run folder's path followed
    // by /nothing. Just the first occurrence is replaced, so a block may hold one.
    if (at != std::string::npos)
        block.replace(at, 1, folder.path);
    EXPECT_EQ(run.output, Head(c.arguments) + block + "\n");
    EXPECT_EQ(run.exitCode, 4);
    // The folder starts empty apart from the project, so one file or none must be left.
    EXPECT_EQ(folder.Names().size(), c.project.empty() ? 0u : 1u) << "nothing is written";
}

// Both prefixes end with the indentation of the message, so a case adds only its text and a line
// break. This one is for values that are refused, the next for data that is missing or does not
// add up.
const std::string SwitchError = "Preparing data...\n\nAn error occurred while preparing the data passed via command-line:\n    ";
const std::string Incomplete = "Preparing data...\n\nThe data set is incomplete or invalid:\n    ";
// Names a tile that does not exist, which does no harm because these runs end before loading it.
const std::string ProjectRow = "        <Row>\n            <File>a.png</File>\n        </Row>\n";

// Values lie just outside the limits: overlap 0, region side 4 where 5 is the least, color 256,
// quality 101. The -1 and -3 show that a negative number is taken as a value and not as a switch.
// The color #-10000 has the length of #ff8000, so a check of the length alone would let it pass,
// and the short form #fff is refused. A project is loaded before the switches are judged, hence
// both stages appear in the last case.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEndDataError, ::testing::Values(
    DataErrorCase{"OverlapZero", {"-row", "a.png", "-overlap", "0", "-out", "o.png"},
                  SwitchError + "The overlap value is invalid (0)\n"},
    DataErrorCase{"RegionTooSmall", {"-row", "a.png", "-regionsize", "4", "10", "-out", "o.png"},
                  SwitchError + "The region sizes may not be below 5 (4x10)\n"},
    DataErrorCase{"GridOneByOne", {"-row", "a.png", "-grid", "1", "1", "-out", "o.png"},
                  SwitchError + "The grid size may not be 1x1\n"},
    DataErrorCase{"BackgroundOutOfRange", {"-row", "a.png", "-bgcolor", "256", "0", "0", "-out", "o.png"},
                  SwitchError + "The background color is invalid\n"},
    DataErrorCase{"KeyColorNegative", {"-row", "a.png", "-transparent", "0", "-1", "0", "-out", "o.png"},
                  SwitchError + "The transparent color is invalid\n"},
    DataErrorCase{"QualityAboveHundred", {"-row", "a.png", "-quality", "101", "-out", "o.png"},
                  SwitchError + "The image quality value is invalid (101)\n"},
    DataErrorCase{"AttributeWithoutValue", {"-row", "a.png", "-attribute", "comment", "", "-out", "o.png"},
                  SwitchError + "The attribute (comment) is invalid\n"},
    DataErrorCase{"EmptySourcesFolder", {"-sources", "nothing/t{index}.png", "-grid", "0", "2", "-out", "o.png"},
                  SwitchError + "The source directory doesn't contain any files (@/nothing)\n"},
    DataErrorCase{"NoOutput", {"-row", "a.png"}, Incomplete + "No output file has been specified\n"},
    // The filter matches the project file, which carries no numbers.
    DataErrorCase{"NoGridSizeForUnnumberedFiles", {"-sources", "*", "-out", "o.png"},
                  Incomplete + "The grid size could not be calculated automatically\n",
                  Project(ProjectRow, "")},
    DataErrorCase{"ProjectWithoutSettings", {"-project", "job.mosrp", "-out", "o.png"},
                  "Loading project job.mosrp...\n\nAn error occurred while loading the project:\n"
                  "    The project file contains no settings element\n",
                  "<Project type=\"MosaroProject\" version=\"1\">\n    <Rows>\n" + ProjectRow + "    </Rows>\n</Project>\n"},
    DataErrorCase{"ProjectWithBadColour", {"-project", "job.mosrp", "-out", "o.png"},
                  "Loading project job.mosrp...\n\nAn error occurred while loading the project:\n"
                  "    The transparency key color is invalid\n",
                  Project(ProjectRow, "        <Transparency>#-10000</Transparency>\n")},
    DataErrorCase{"ProjectWithShortColour", {"-project", "job.mosrp", "-out", "o.png"},
                  "Loading project job.mosrp...\n\nAn error occurred while loading the project:\n"
                  "    The background color is invalid\n",
                  Project(ProjectRow, "        <Background>#fff</Background>\n")},
    DataErrorCase{"ProjectOverlapReplacedByAnInvalidOne", {"-project", "job.mosrp", "-overlap", "-3", "-out", "o.png"},
                  "Loading project job.mosrp...\n" + SwitchError + "The overlap value is invalid (-3)\n",
                  Project(ProjectRow, "        <Overlap>3</Overlap>\n")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The image library's waiting threads sleep in place of spinning on busy cores,
// unless the caller chose otherwise; the runtime prints the policy it took.
TEST(EndToEndThreads, LibraryThreadsSleepWhileTheyWait)
{
    // Pairs the value set by the caller with the one the runtime must report; a null pointer means
    // that the variable is not set at all.
    const struct
    {
        const char* given;
        const char* taken;
    } cases[] = {{nullptr, "OMP_WAIT_POLICY = 'PASSIVE'"}, {"active", "OMP_WAIT_POLICY = 'ACTIVE'"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given ? c.given : "(not set)");
        // With -u the variable is removed, so a policy set in the environment of the test run
        // cannot influence the first case.
        const std::string policy = c.given ? std::string("OMP_WAIT_POLICY=") + c.given : "-u OMP_WAIT_POLICY";
        // The order of the redirections matters: standard error goes to the pipe first, then
        // standard output is dropped. The other way round both would be dropped. OMP_DISPLAY_ENV
        // makes the OpenMP runtime print its settings to standard error.
        const std::string command = "env " + policy + " OMP_DISPLAY_ENV=true '" MOSR_BINARY "' -help 2>&1 >/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string errors;
        char buffer[4096];
        size_t n;
        // Reads until the program closes its end, so the output is complete and pclose does not
        // cut the program off while it is still writing.
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            errors.append(buffer, n);
        // Zero means that the shell, and with it the program, ended normally with exit code 0.
        ASSERT_EQ(pclose(pipe), 0);
        // The last policy printed is the one of the process that did the work.
        const size_t at = errors.rfind("OMP_WAIT_POLICY = ");
        // Stops the test if no policy was printed, because compare below would throw for a
        // position past the end.
        ASSERT_NE(at, std::string::npos) << errors;
        // Compares from the found position for the length of the expected text, closing quote
        // included, and ignores what follows.
        EXPECT_EQ(errors.compare(at, std::strlen(c.taken), c.taken), 0) << errors;
    }
}
