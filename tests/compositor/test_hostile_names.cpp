// Names and contents that the image library would read as instructions: every name that
// mosr hands over is a file of that name, and only the raster formats are read at all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <map>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "MosrJobSupport.h"
#include "data/DataSet.h"
#include "png/PngCanvasWriter.h"
#include "engine/ImageFile.h"
#include "engine/ImageGrid.h"
#include "misc/FileNameBytes.h"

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
    std::string project = "";  // written under the name that follows "-project" when not empty
    int code = 5;              // the exit code of a failure
};

void PrintTo(const NamesCase& c, std::ostream* os)
{
    *os << c.name;
}

// Writes each tile (name, colour) as a 5 x 1 picture, in a folder of its own where the name has one.
template <typename Tiles>
void WriteTiles(JobFolder& folder, const Tiles& tiles)
{
    for (const auto& tile : tiles)
    {
        const size_t slash = tile.first.rfind('/');
        if (slash != std::string::npos)
            mkdir(folder.File(tile.first.substr(0, slash)).c_str(), 0755);
        folder.Write(tile.first, Ppm(tile.second, 5, 1));
    }
}

class HostileNames : public ::testing::TestWithParam<NamesCase> {};

TEST_P(HostileNames, AreFilesOfThatName)
{
    const NamesCase& c = GetParam();
    JobFolder folder;
    WriteTiles(folder, c.tiles);
    const auto projectName = std::find(c.arguments.begin(), c.arguments.end(), "-project");
    if (!c.project.empty() && projectName != c.arguments.end())
        folder.Write(*(projectName + 1), c.project);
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
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_EQ(Names(folder.work), before) << "nothing is written";
    }
    EXPECT_TRUE(folder.Leftovers().empty());
}

const std::string OpenFailed = "Failed to load a grid image:\n    Unable to open image ";
const std::string ProjectRefused = "An error occurred while loading the project:\n    Unable to load the project file\n";

// A project of one row with the file's text as it stands in the XML.
std::string Project(const std::string& file)
{
    return "<Project type=\"MosaroProject\" version=\"1\"><Rows><Row><File>" + file +
           "</File></Row></Rows><Settings/></Project>";
}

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
              "    @/m\\xFE.png... failed\n\n" + OpenFailed + "@/m\\xFE.png (No such file or directory)\n"},
    NamesCase{"SourceDirNotUtf8", {{"d\xfe/a\xff.png", 15}}, {"-sourcedir", "d\xfe", "-row", "a\xff.png", "-out", "o.png"},
              "o.png", 15},
    NamesCase{"SourcesInAFolderNotUtf8", {{"d\xfe/t1\xff.png", 11}, {"d\xfe/t2.png", 12}},
              {"-sources", "d\xfe/t{index}*.png", "-grid", "0", "2", "-out", "o.png"}, "o.png", 23},
    NamesCase{"ProjectNamedNotUtf8", {{"a.png", 17}}, {"-project", "j\xff.mosrp", "-out", "o.png"}, "o.png", 17, "",
              Project("a.png")},
    // The messages made from a tile's path show it as the console does.
    NamesCase{"RegionOutsideATileNotUtf8", {{"a.png", 8}, {"a\xff.png", 8}},
              {"-row", "a.png", "a\xff.png", "-regionsize", "8", "5", "-out", "o.png"}, "", 0,
              "The region lies outside the image @/a\\xFF.png\n"},
    // A name in a project is text, and a text's characters are its name's characters: each
    // reaches the system as its UTF-8 bytes, never as a byte of its own, a NUL or a "/".
    NamesCase{"RowUtf8", {{"caf\xc3\xa9.png", 21}}, {"-row", "caf\xc3\xa9.png", "-out", "o.png"}, "o.png", 21},
    NamesCase{"SourceDirUtf8", {{"d\xc3\xa9/a.png", 15}}, {"-sourcedir", "d\xc3\xa9", "-row", "a.png", "-out", "o.png"},
              "o.png", 15},
    NamesCase{"OutUtf8", {{"a.png", 17}}, {"-row", "a.png", "-out", "\xc3\xa9.png"}, "\xc3\xa9.png", 17},
    NamesCase{"ProjectUtf8", {{"caf\xc3\xa9.png", 21}}, {"-project", "job.mosrp", "-out", "o.png"}, "o.png", 21, "",
              Project("caf\xc3\xa9.png")},
    NamesCase{"ProjectInLatin1", {{"a\xff.png", 18}, {"a\xc3\xbf.png", 14}}, {"-project", "job.mosrp", "-out", "o.png"},
              "o.png", 14, "", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Project("a\xff.png")},
    NamesCase{"RowOfAPrivateCharacter", {{"yA.png", 20}, {"y\xf4\x80\x81\x81.png", 14}},
              {"-row", "y\xf4\x80\x81\x81.png", "-out", "o.png"}, "o.png", 14},
    NamesCase{"ProjectOfAPrivateCharacter", {{"yA.png", 20}, {"y\xf4\x80\x81\x81.png", 14}},
              {"-project", "job.mosrp", "-out", "o.png"}, "o.png", 14, "", Project("y\xf4\x80\x81\x81.png")},
    NamesCase{"ProjectOfAMissingPrivateCharacter", {{"yA.png", 20}}, {"-project", "job.mosrp", "-out", "o.png"}, "", 0,
              OpenFailed + "@/y\xf4\x80\x81\x81.png (No such file or directory)\n", Project("y&#x100041;.png")},
    NamesCase{"ProjectOfAPrivateCharacterBeforeAName", {{"z.png", 20}, {"z.png\xf4\x80\x80\x80q.png", 14}},
              {"-project", "job.mosrp", "-out", "o.png"}, "o.png", 14, "", Project("z.png&#x100000;q.png")},
    NamesCase{"ProjectOfAPrivateCharacterInAFolder", {{"w/.png", 20}, {"w\xf4\x80\x80\xaf.png", 14}},
              {"-project", "job.mosrp", "-out", "o.png"}, "o.png", 14, "", Project("w\xf4\x80\x80\xaf.png")},
    NamesCase{"OutOfAPrivateCharacterInAFolder", {{"a.png", 17}}, {"-row", "a.png", "-out", "o\xf4\x80\x80\xaf.png"},
              "o\xf4\x80\x80\xaf.png", 17},
    // No text holds the characters that carry the bytes of names that are not UTF-8.
    NamesCase{"ProjectOfSurrogateBytes", {{"c\xff.png", 18}}, {"-project", "job.mosrp", "-out", "o.png"}, "", 0,
              ProjectRefused, Project("c\xed\xb3\xbf.png"), 4},
    NamesCase{"ProjectOfASurrogateReference", {{"c\xff.png", 18}}, {"-project", "job.mosrp", "-out", "o.png"}, "", 0,
              ProjectRefused, Project("c&#xDCFF;.png"), 4}),
    [](const auto& info) { return std::string(info.param.name); });

// How names stand on the console: different names look different, and no byte of a name
// reaches the terminal as a control character.
struct ShownCase
{
    const char* name;
    std::map<std::string, int> tiles;  // file -> width, as above
    std::vector<std::string> arguments;
    int code;
    std::string lines;  // the output holds these lines; "@/" stands for the run folder
};

void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first control character of the text (below U+0020 except the line break, U+007F,
// U+0080 to U+009F), or npos.
size_t FirstControl(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F ||
            (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
             static_cast<unsigned char>(text[i + 1]) >= 0x80))
            return i;
    }
    return std::string::npos;
}

class NamesOnTheConsole : public ::testing::TestWithParam<ShownCase> {};

TEST_P(NamesOnTheConsole, LookApartAndStayText)
{
    const ShownCase& c = GetParam();
    JobFolder folder;
    WriteTiles(folder, c.tiles);

    const JobResult run = RunJob(folder, c.arguments);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_NE(run.output.find(folder.Expand(c.lines)), std::string::npos) << run.output;
    EXPECT_EQ(FirstControl(run.output), std::string::npos) << run.output;
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NamesOnTheConsole, ::testing::Values(
    // A byte that is not UTF-8 and a backslash followed by its digits are two names.
    ShownCase{"ByteAndBackslashInARow", {{"a\xfe.png", 11}, {"a\\xFE.png", 12}},
              {"-row", "a\xfe.png", "a\\xFE.png", "-out", "o.png"}, 0,
              "> -row a\\xFE.png a\\\\xFE.png -out o.png \n"},
    ShownCase{"ByteAndBackslashOfOneFilter", {{"t1\xfe.png", 11}, {"t2\\xFE.png", 12}},
              {"-sources", "t{index}*.png", "-grid", "0", "2", "-out", "o.png"}, 0,
              "    @/t1\\xFE.png... done\n    @/t2\\\\xFE.png... done\n"},
    ShownCase{"EscapeSequences", {{"\x1b[2J\x1b[31mred.png", 11}}, {"-row", "\x1b[2J\x1b[31mred.png", "-out", "o.png"}, 0,
              "    @/\\x1B[2J\\x1B[31mred.png... done\n"},
    // A line break in a name would make a progress line of its own.
    ShownCase{"LineBreakThatFakesAProgressLine", {{"n... done\n    x.png", 11}},
              {"-row", "n... done\n    x.png", "-out", "o.png"}, 0, "    @/n... done\\x0A    x.png... done\n"},
    ShownCase{"CarriageReturnAndTabInTheOutput", {{"a.png", 11}}, {"-row", "a.png", "-out", "o\r\t.png"}, 0,
              "    Output file: @/o\\x0D\\x09.png\n"},
    ShownCase{"SavingLineOfAControlOfTheSecondSet", {{"a.png", 11}}, {"-row", "a.png", "-out", "o\xc2\x9b" "2J.png"}, 0,
              "    Saving to @/o\\xC2\\x9B2J.png... done\n"},
    // A control of the second set and the same byte alone are two names.
    ShownCase{"MissingTileWithDeleteAndControls", {}, {"-row", "m\x7f\xc2\x9b\x9b.png", "-out", "o.png"}, 5,
              "    @/m\\x7F\\xC2\\x9B\\x9B.png... failed\n\n" + OpenFailed +
                  "@/m\\x7F\\xC2\\x9B\\x9B.png (No such file or directory)\n"},
    ShownCase{"SourceDirWithAnEscape", {{"s\x1b/a.png", 11}}, {"-sourcedir", "s\x1b", "-row", "a.png", "-out", "o.png"},
              0, "    Source directory: s\\x1B\n    Number of input files: 1\n"},
    ShownCase{"ConvertWithControls", {{"c\x1b.ppm", 11}}, {"-convert", "c\x1b.ppm", "d\n.png"}, 0,
              "Converting 'c\\x1B.ppm' to 'd\\x0A.png'... done\n"},
    // Printable characters of any script stay as they are, also beside a control character.
    ShownCase{"Utf8AsItIs", {{"Gr\xc3\xbc\xc3\x9f" "e.png", 11}, {"\xe5\x9c\xb0\xe5\x9b\xb3\x1b.png", 12}},
              {"-row", "Gr\xc3\xbc\xc3\x9f" "e.png", "\xe5\x9c\xb0\xe5\x9b\xb3\x1b.png", "-out", "o.png"}, 0,
              "    @/Gr\xc3\xbc\xc3\x9f" "e.png... done\n    @/\xe5\x9c\xb0\xe5\x9b\xb3\\x1B.png... done\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The program's own folder is a name from the system too: a copy in a folder whose name is
// not UTF-8 finds its configuration there (which refuses text files) and says where.
TEST(ProgramFolder, NotUtf8)
{
    JobFolder folder;
    folder.Write("notes.txt", "hello\n");
    const std::string binary = MOSR_BINARY;
    const std::string program = folder.root + "/bin\xff";
    const std::string copy = "mkdir '" + program + "' && cp -r '" + binary + "' '" +
                             binary.substr(0, binary.rfind('/')) + "/ImConfig' '" + program + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);

    const std::string command = "cd '" + folder.work + "' && MAGICK_TEMPORARY_PATH='" + folder.temp + "' '" + program +
                                "/mosr' -row notes.txt -out o.png 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_EQ(ShellCode(status), 5) << output;
    EXPECT_NE(output.find("    Configuration directory: " + folder.root + "/bin\\xFF/ImConfig\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find(folder.Expand("The image format TXT is not allowed (@/notes.txt)\n")), std::string::npos)
        << output;
}

// A failure of this program's PNG writer names the file by its bytes, as the library's
// messages do, so that the run can put the output's name in place of the hidden file's.
// A limit on the size of files makes the writer fail after the library's own small trial.
TEST(PngWriterFailure, NamesTheFileByItsBytes)
{
    Data::DataSet dataSet;
    Engine::ImageGrid grid;
    grid.SetDataSet(&dataSet);
    const int width = 300;
    const int height = 200;
    ASSERT_TRUE(grid.CreateCanvas(width, height, Magick::ColorRGB(0, 0, 0))) << grid.GetLastError();
    // Noise, which compresses to far more than the limit.
    Magick::PixelPacket* p = grid.canvas->getPixels(0, 0, width, height);
    uint32_t seed = 1;
    for (int i = 0; i < width * height; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        p[i].red = static_cast<float>((seed >> 24) * 257);
        p[i].green = static_cast<float>((seed >> 16 & 0xff) * 257);
        p[i].blue = static_cast<float>((seed >> 8 & 0xff) * 257);
        p[i].opacity = 0;
    }
    grid.canvas->syncPixels();
    grid.canvas->depth(8);

    JobFolder folder;
    const std::string path = folder.File("o\xff.png");
    rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 << 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    wxString message;
    try
    {
        Engine::PngCanvasWriter::Write(*grid.canvas, path);
    }
    catch (const Magick::Exception& error)
    {
        message = Engine::ExceptionText(error);
    }
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, handler);
    EXPECT_TRUE(message.StartsWith(FileNameBytes::FromBytes("Unable to write " + path + " ("))) << message;
}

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
