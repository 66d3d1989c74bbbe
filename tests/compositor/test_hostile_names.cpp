// Names that the image library would read as instructions: every name that mosr hands
// over is a file of that name.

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
    NamesCase{"ConvertSourceThatWouldReadASystemFile", {}, {"-convert", "text:/etc/hostname", "o.png"}, "", 0,
              "Converting 'text:/etc/hostname' to 'o.png'... failed\n"},
    NamesCase{"ConvertSourceWithBracketSuffixOfAnotherFile", {{"x.png", 20}}, {"-convert", "x.png[1x1]", "o.png"}, "",
              0, "Converting 'x.png[1x1]' to 'o.png'... failed\n"}));

} // namespace
