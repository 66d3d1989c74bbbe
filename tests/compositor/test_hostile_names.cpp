// Names and contents that the image library would read as instructions: every name that
// mosr hands over is a file of that name, and only the raster formats are read at all.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MosrJobSupport.h"

namespace
{

using namespace MosrJob;

// Tiles are 5 pixels high; their widths tell which file was read.
struct NamesCase
{
    const char* name;
    std::map<std::string, int> tiles;  // file (folders are made) -> width
    std::vector<std::string> arguments;
    std::string output;  // the file that must hold the image (of this width)...
    int width;
    std::string message = "";  // ...or, for a failure (exit code 5), its lines; "@/" stands for the run folder
    std::string project = "";  // written as "job.mosrp" when not empty
};

void PrintTo(const NamesCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(HostileNames, AreFilesOfThatName)
{
    const NamesCase& c = GetParam();
    JobFolder folder;
    for (const auto& tile : c.tiles)
    {
        const size_t slash = tile.first.rfind('/');
        if (slash != std::string::npos)
            mkdir(folder.File(tile.first.substr(0, slash)).c_str(), 0755);
        folder.Write(tile.first, Ppm(tile.second, 5, 1));
    }
    if (!c.project.empty())
        folder.Write("job.mosrp", c.project);
    const std::vector<std::string> before = Names(folder.work);

    const JobResult run = RunJob(folder, c.arguments);
    if (c.message.empty())
    {
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(PngSize(folder.File(c.output)), std::make_pair(c.width, 5));
    }
    else
    {
        const std::string message = folder.Expand(c.message);
        EXPECT_EQ(run.code, 5);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_EQ(Names(folder.work), before) << "nothing is written";
    }
    EXPECT_TRUE(folder.Leftovers().empty());
}

const std::string OpenFailed = "Failed to load a grid image:\n    Unable to open image ";

INSTANTIATE_TEST_SUITE_P(Cases, HostileNames, ::testing::Values(
    NamesCase{"RowNamedLikeTheTextCoder", {{"text:x", 11}}, {"-row", "text:x", "-out", "o.png"}, "o.png", 11},
    NamesCase{"RowNamedLikeTheScriptCoder", {{"msl:y", 12}}, {"-row", "msl:y", "-out", "o.png"}, "o.png", 12},
    NamesCase{"RowNamedLikeALabelOfAFile", {{"label:@z", 13}}, {"-row", "label:@z", "-out", "o.png"}, "o.png", 13},
    // The brackets are part of the name, not a size to read "x.png" at.
    NamesCase{"RowWithBracketSuffix", {{"x.png", 20}, {"x.png[10x10]", 14}},
              {"-row", "x.png[10x10]", "-out", "o.png"}, "o.png", 14},
    NamesCase{"RowWithBracketSuffixOfAnotherFile", {{"x.png", 20}}, {"-row", "x.png[10x10]", "-out", "o.png"}, "", 0,
              OpenFailed + "@/x.png[10x10] (No such file or directory)\n"},
    NamesCase{"SourceDirNamedLikeTheTextCoder", {{"text:x/a.png", 15}},
              {"-sourcedir", "text:x", "-row", "a.png", "-out", "o.png"}, "o.png", 15},
    NamesCase{"SourceDirThatWouldReadASystemFile", {}, {"-sourcedir", "text:/etc", "-row", "hostname", "-out", "o.png"},
              "", 0, "    @/text:/etc/hostname... failed\n\n" + OpenFailed + "@/text:/etc/hostname (No such file or directory)\n"},
    NamesCase{"SourcesInAFolderNamedLikeACoder", {{"text:x/t1.png", 16}},
              {"-sources", "text:x/t{index}.png", "-grid", "0", "1", "-out", "o.png"}, "o.png", 16},
    NamesCase{"ProjectRowsNamedLikeCoders", {{"msl:y", 12}, {"x.png", 20}, {"x.png[10x10]", 14}},
              {"-project", "job.mosrp", "-out", "o.png"}, "o.png", 26, "",
              "<Project type=\"MosaroProject\" version=\"1\"><Rows><Row><File>msl:y</File>"
              "<File>x.png[10x10]</File></Row></Rows><Tray/><Settings/></Project>"},
    NamesCase{"OutNamedLikeCoders", {{"a.png", 17}}, {"-row", "a.png", "-out", "label:@o.png"}, "label:@o.png", 17},
    NamesCase{"OutInANewFolderNamedLikeACoder", {{"a.png", 17}}, {"-row", "a.png", "-out", "msl:d/o.png"},
              "msl:d/o.png", 17},
    NamesCase{"ConvertSourceAndTargetNamedLikeCoders", {{"text:x", 11}}, {"-convert", "text:x", "msl:y.png"},
              "msl:y.png", 11},
    NamesCase{"ConvertSourceThatWouldReadASystemFile", {}, {"-convert", "text:/etc/hostname", "o.png"}, "", 0,
              "Converting 'text:/etc/hostname' to 'o.png'... failed\n"},
    NamesCase{"ConvertSourceWithBracketSuffixOfAnotherFile", {{"x.png", 20}}, {"-convert", "x.png[1x1]", "o.png"}, "",
              0, "Converting 'x.png[1x1]' to 'o.png'... failed\n"},
    // Names need not be UTF-8: they name their files all the same, and the console shows
    // the bytes that are not UTF-8 as "\xHH".
    NamesCase{"RowNotUtf8", {{"a\xff.png", 18}}, {"-row", "a\xff.png", "-out", "o.png"}, "o.png", 18},
    NamesCase{"OutNotUtf8", {{"a.png", 17}}, {"-row", "a.png", "-out", "o\xfe\xc3.png"}, "o\xfe\xc3.png", 17},
    NamesCase{"SourcesWithANameThatIsNotUtf8", {{"t1.png", 11}, {"t2\xff.png", 12}},
              {"-sources", "t{index}*.png", "-grid", "0", "2", "-out", "o.png"}, "o.png", 23},
    NamesCase{"ConvertNotUtf8", {{"a\xff.png", 19}}, {"-convert", "a\xff.png", "c\xfe.png"}, "c\xfe.png", 19},
    NamesCase{"OutNotUtf8ThatIsATile", {{"a\xff.png", 18}}, {"-row", "a\xff.png", "-out", "a\xff.png"}, "", 0,
              "The output file is one of the input files (@/a\\xFF.png)\n"},
    NamesCase{"MissingRowNotUtf8", {}, {"-row", "m\xfe.png", "-out", "o.png"}, "", 0,
              "    @/m\\xFE.png... failed\n\n" + OpenFailed + "@/m\\xFE.png (No such file or directory)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Contents of formats that the library may not read, under names that look harmless.

struct ContentCase
{
    const char* name;
    std::string file;
    std::string content;  // "@/" stands for the run folder
    std::string message;  // the failure's line; "@/" stands for the run folder
    // How the file is named to mosr (the file itself when empty): as a tile, as -convert's source.
    std::vector<std::string> tile = {};
    std::string source = "";
};

void PrintTo(const ContentCase& c, std::ostream* os)
{
    *os << c.name;
}

class BlockedFormats : public ::testing::TestWithParam<ContentCase> {};

TEST_P(BlockedFormats, AreNotRun)
{
    const ContentCase& c = GetParam();
    JobFolder folder;
    folder.Write("seed.ppm", Ppm(4, 4, 1));
    folder.Write(c.file, folder.Expand(c.content));
    const std::vector<std::string> files = Names(folder.work);

    std::vector<std::string> arguments = c.tile.empty() ? std::vector<std::string>{"-row", c.file} : c.tile;
    for (std::string& argument : arguments)
        argument = folder.Expand(argument);
    arguments.insert(arguments.end(), {"-out", "o.png"});
    const JobResult run = RunJob(folder, arguments);
    EXPECT_EQ(run.code, 5);
    EXPECT_NE(run.output.find("Failed to load a grid image:\n    " + folder.Expand(c.message)), std::string::npos)
        << run.output;
    EXPECT_EQ(Names(folder.work), files) << "the script wrote nothing";

    const JobResult convert = RunJob(folder, {"-convert", folder.Expand(c.source.empty() ? c.file : c.source), "c.png"});
    EXPECT_EQ(convert.code, 5);
    EXPECT_EQ(Names(folder.work), files);
    EXPECT_TRUE(folder.Leftovers().empty());
}

// Without an XML declaration, which would make the library take it for a vector drawing.
const std::string Script =
    "<image>\n<read filename=\"@/seed.ppm\"/>\n<write filename=\"@/written.png\"/>\n</image>\n";
const std::string Drawing = "viewbox 0 0 10 10\nfill red\nrectangle 0 0 5 5\n";

INSTANTIATE_TEST_SUITE_P(Cases, BlockedFormats, ::testing::Values(
    // The script's coder is only chosen by a "msl:" prefix, which is part of the file name.
    ContentCase{"ScriptThatWritesAFile", "w.msl", Script, "Unable to open image @/msl:@/w.msl (No such file or directory)\n",
                {"-sourcedir", "msl:@/", "-row", "w.msl"}, "msl:@/w.msl"},
    ContentCase{"ScriptByItsExtension", "w.msl", Script, ""},
    ContentCase{"ScriptNamedLikeAPicture", "w.png", Script, ""},
    ContentCase{"VectorDrawingNamedLikeAPicture", "v.png",
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                "<rect width=\"5\" height=\"5\" fill=\"red\"/></svg>",
                "The image format SVG is not allowed (@/v.png)\n"},
    ContentCase{"DrawingCommands", "d.mvg", Drawing, ""},
    ContentCase{"DrawingCommandsNamedLikeAPicture", "d.png", Drawing, ""},
    ContentCase{"PlainText", "notes.txt", "hello\n", "The image format TXT is not allowed (@/notes.txt)\n"},
    // A format that only an outside program reads.
    ContentCase{"DocumentForAHelperProgram", "a.doc", "hello\n", "The image format DOC is not allowed (@/a.doc)\n"}),
    [](const auto& info) { return std::string(info.param.name); });


// Every raster format that tiles and compound images are made of is allowed both ways,
// under each of its usual extensions.
class AllowedFormats : public ::testing::TestWithParam<const char*> {};

TEST_P(AllowedFormats, AreWrittenAndReadBack)
{
    const std::string name = std::string("a.") + GetParam();
    JobFolder folder;
    folder.Write("source.ppm", Ppm(16, 8, 1));
    const JobResult write = RunJob(folder, {"-convert", "source.ppm", name});
    ASSERT_EQ(write.code, 0) << write.output;
    const JobResult read = RunJob(folder, {"-row", name, "-out", "back.png"});
    ASSERT_EQ(read.code, 0) << read.output;
    EXPECT_EQ(PngSize(folder.File("back.png")), std::make_pair(16, 8));
}

INSTANTIATE_TEST_SUITE_P(Extensions, AllowedFormats, ::testing::Values(
    "png", "png8", "png32", "bmp", "jpg", "jpeg", "tif", "tiff", "exr", "hdr", "gif", "psd", "tga", "webp", "pnm",
    "ppm", "pgm", "pbm", "pam", "pfm", "miff", "jp2", "j2k", "ico", "cur", "sgi", "pcx"),
    [](const auto& info) { return std::string(info.param); });

} // namespace
