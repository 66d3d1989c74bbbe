/*
 * Checks how a Data::DataSet takes in the values of a job, resolves file names, judges whether the
 * job is complete and prints its summary. Three parameterized suites run tables of cases: one for
 * single setters, one for input names and one for Verify(). Plain tests cover what needs several
 * calls on one set, such as overriding, order of calls and lookup by position. Error texts and
 * summaries are compared literally, so a changed wording in the data set must be changed here too.
 * Expected absolute paths are built from wxGetCwd(), which lets the tests run from different
 * folders.
 */
#include <functional>
#include <gtest/gtest.h>
#include <wx/utils.h>

#include "data/DataSet.h"

using Data::DataSet;
namespace Flag = Data::DataSetFlag;

namespace
{

// A data set in which every value has been given once.
void Fill(DataSet& set)
{
    // A fatal assertion leaves only this helper, not the test that called it. The values differ
    // from those in the setter table's rejected rows, so that a rejected call which stored its
    // value would show up in the snapshot.
    ASSERT_TRUE(set.SetOutputFile(wxFileName("/out/result.png")));
    ASSERT_TRUE(set.SetSourceDirectory(wxFileName("/src")));
    ASSERT_TRUE(set.AddInputFile(0, 0, -1, wxFileName("a.png")));
    ASSERT_TRUE(set.SetGridSize(2, 3));
    ASSERT_TRUE(set.SetStartPosition(3));
    ASSERT_TRUE(set.SetGridOrder(1));
    ASSERT_TRUE(set.SetRegionSize(40, 30));
    ASSERT_TRUE(set.SetOverlap(7));
    // Stacking is set as a field plus its flag by hand. Both are needed here to mirror a set in
    // which the option was given.
    set.stack = true;
    set.flags |= Flag::Stack;
    ASSERT_TRUE(set.SetTransparentColor(1, 2, 3));
    ASSERT_TRUE(set.SetBackgroundColor(255, 128, 0));
    ASSERT_TRUE(set.SetCompression(13));
    ASSERT_TRUE(set.SetQuality(90));
    ASSERT_TRUE(set.AddAttribute("comment", "made here"));
    ASSERT_TRUE(set.AddExtraData("png", "compression-level", "9"));
}

// Everything a rejected value must leave alone.
wxString Snapshot(const DataSet& set)
{
    // The summary prints neither the overlap nor attributes nor extra data, so these are appended,
    // along with the raw flags. Lists are compared by their length only: an added entry is
    // noticed, a changed one inside attributes or extraData is not.
    return set.GetSummary() + wxString::Format("flags=%x overlap=%i attributes=%zu extra=%zu inputs=%zu",
                                               set.flags, set.overlap, set.attributes.size(),
                                               set.extraData.size(), set.inputFiles.files.size());
}

} // namespace

// One call on a data set and its expected outcome. For an accepted call, flag is the complete
// flags value of a set that was empty before, not just one bit to look for. Rejected rows carry 0
// there, and the test then compares with a literal 0.
struct SetterCase
{
    const char* label;
    std::function<bool(DataSet&)> apply;
    int flag;
    const char* error; // nullptr: accepted
};

class DataSetSetter : public ::testing::TestWithParam<SetterCase> {};

TEST_P(DataSetSetter, AcceptsOrRejectsWithItsMessage)
{
    const SetterCase& c = GetParam();

    DataSet fresh;
    const bool accepted = c.apply(fresh);
    if (c.error == nullptr)
    {
        EXPECT_TRUE(accepted);
        // Equality rather than a bit test: the setter has to raise its own flag and no other.
        EXPECT_EQ(fresh.flags, c.flag);
        EXPECT_EQ(fresh.GetLastError(), "");
        return;
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(fresh.GetLastError(), c.error);
    EXPECT_EQ(fresh.flags, 0);

    // A rejected value leaves a filled data set exactly as it was.
    DataSet filled;
    // The second run needs a set with values in it, since on a fresh one a setter that resets its
    // field on failure would go unnoticed. With SetOverlap(0), for example, the snapshot must
    // still say overlap=7 afterwards.
    Fill(filled);
    const wxString before = Snapshot(filled);
    EXPECT_FALSE(c.apply(filled));
    EXPECT_EQ(Snapshot(filled), before);
}

// The call is pasted behind "s." in a lambda without captures, so it runs only when the test
// applies it, once per data set. Commas inside the call's own parentheses do not split the macro's
// arguments.
#define SETTER(label, call, flag, error) \
    SetterCase{label, [](DataSet& s) { return s.call; }, flag, error}

// Limits are tested from both sides where it matters: a region side of 4 fails and 5 passes,
// quality passes at 0 and 100 and fails at -1 and 101. A grid may have one side of 0, as in 0x4,
// but 0x0 and 1x1 are refused. AttributePercent makes sure that a percent sign in user text
// reaches the message literally instead of acting as a format. The labels become test names, so
// they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Values, DataSetSetter, ::testing::Values(
    SETTER("OutputEmpty", SetOutputFile(wxFileName("")), 0, "Invalid output file ()"),
    SETTER("OutputRoot", SetOutputFile(wxFileName("/")), Flag::OutputFile, nullptr),
    SETTER("OutputRelative", SetOutputFile(wxFileName("r.png")), Flag::OutputFile, nullptr),
    SETTER("SourceDirEmpty", SetSourceDirectory(wxFileName("")), 0, "Invalid source directory ()"),
    SETTER("SourceDirRelative", SetSourceDirectory(wxFileName("tiles")), Flag::SourceDir, nullptr),
    SETTER("Grid0x0", SetGridSize(0, 0), 0, "The grid size may not be 0x0"),
    SETTER("Grid1x1", SetGridSize(1, 1), 0, "The grid size may not be 1x1"),
    SETTER("GridNegative", SetGridSize(-1, 2), 0, "The grid sizes may not be below 0 (-1x2)"),
    SETTER("GridNegativeBeforeZero", SetGridSize(0, -1), 0, "The grid sizes may not be below 0 (0x-1)"),
    SETTER("Grid0x4", SetGridSize(0, 4), Flag::GridSize, nullptr),
    SETTER("Grid1x4", SetGridSize(1, 4), Flag::GridSize, nullptr),
    SETTER("Region4x10", SetRegionSize(4, 10), 0, "The region sizes may not be below 5 (4x10)"),
    SETTER("Region10x4", SetRegionSize(10, 4), 0, "The region sizes may not be below 5 (10x4)"),
    SETTER("Region5x5", SetRegionSize(5, 5), Flag::RegionSize, nullptr),
    SETTER("Overlap0", SetOverlap(0), 0, "The overlap value is invalid (0)"),
    SETTER("OverlapNegative", SetOverlap(-3), 0, "The overlap value is invalid (-3)"),
    SETTER("Overlap1", SetOverlap(1), Flag::Overlap, nullptr),
    SETTER("Background256", SetBackgroundColor(256, 0, 0), 0, "The background color is invalid"),
    SETTER("BackgroundNegative", SetBackgroundColor(-1, 0, 0), 0, "The background color is invalid"),
    SETTER("BackgroundBlue", SetBackgroundColor(0, 0, 300), 0, "The background color is invalid"),
    SETTER("BackgroundWhite", SetBackgroundColor(255, 255, 255), Flag::BackgroundColor, nullptr),
    SETTER("TransparentGreen", SetTransparentColor(0, 256, 0), 0, "The transparent color is invalid"),
    SETTER("TransparentBlack", SetTransparentColor(0, 0, 0), Flag::TransparentColor, nullptr),
    SETTER("StartPosition4", SetStartPosition(4), 0, "The grid start position is invalid (4)"),
    SETTER("StartPosition3", SetStartPosition(3), Flag::StartPosition, nullptr),
    SETTER("Order2", SetGridOrder(2), 0, "The grid order is invalid (2)"),
    SETTER("OrderMinus1", SetGridOrder(-1), 0, "The grid order is invalid (-1)"),
    SETTER("Order1", SetGridOrder(1), Flag::GridOrder, nullptr),
    SETTER("Compression3", SetCompression(3), 0, "The compression type is invalid (3)"),
    SETTER("Compression0", SetCompression(0), 0, "The compression type is invalid (0)"),
    SETTER("Compression12", SetCompression(12), Flag::Compression, nullptr),
    SETTER("QualityMinus1", SetQuality(-1), 0, "The image quality value is invalid (-1)"),
    SETTER("Quality101", SetQuality(101), 0, "The image quality value is invalid (101)"),
    SETTER("Quality0", SetQuality(0), Flag::Quality, nullptr),
    SETTER("Quality100", SetQuality(100), Flag::Quality, nullptr),
    SETTER("AttributeNoValue", AddAttribute("comment", ""), 0, "The attribute (comment) is invalid"),
    SETTER("AttributeNoName", AddAttribute("", "x"), 0, "The attribute () is invalid"),
    SETTER("AttributePercent", AddAttribute("100%s", ""), 0, "The attribute (100%s) is invalid"),
    SETTER("Attribute", AddAttribute("comment", "x"), Flag::Attributes, nullptr),
    SETTER("ExtraNoFormat", AddExtraData("", "quality", "9"), 0, "The extra data token (quality) is invalid"),
    SETTER("ExtraNoKey", AddExtraData("png", "", "9"), 0, "The extra data token () is invalid"),
    SETTER("ExtraNoValue", AddExtraData("png", "bit-depth", ""), 0, "The extra data token (bit-depth) is invalid"),
    SETTER("Extra", AddExtraData("png", "bit-depth", "8"), Flag::ExtraData, nullptr),
    SETTER("InputEmpty", AddInputFile(0, 0, -1, wxFileName("")), 0, "An invalid input file name was provided ()"),
    SETTER("InputNone", AddInputFile(0, 0, -1, wxFileName("None")), Flag::InputFiles, nullptr)),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.label); });

#undef SETTER

// Single values are replaced by a later call, while attributes are appended. All calls share one
// set, so each block also runs with the earlier values present.
TEST(DataSet, StoresValuesAndLaterCallsOverrideEarlierOnes)
{
    DataSet set;
    ASSERT_TRUE(set.SetOverlap(5));
    ASSERT_TRUE(set.SetOverlap(3));
    EXPECT_EQ(set.overlap, 3);

    ASSERT_TRUE(set.SetGridSize(0, 4));
    // Rows come first, then columns. The 0 is stored as given, not replaced by a computed number.
    EXPECT_EQ(set.gridRows, 0);
    EXPECT_EQ(set.gridColumns, 4);

    ASSERT_TRUE(set.SetBackgroundColor(10, 20, 30));
    Misc::Color color = set.GetBackgroundColor();
    EXPECT_EQ(color.red, 10);
    EXPECT_EQ(color.green, 20);
    EXPECT_EQ(color.blue, 30);
    EXPECT_TRUE(color.isValid);

    // Attributes accumulate, a repeated name included, in order of addition.
    ASSERT_TRUE(set.AddAttribute("comment", "one"));
    ASSERT_TRUE(set.AddAttribute("comment", "two"));
    // Fatal, because the next line reads index 1.
    ASSERT_EQ(set.attributes.size(), 2u);
    EXPECT_EQ(set.attributes[1].value, "two");

    // A relative output file is made absolute against the working directory.
    ASSERT_TRUE(set.SetOutputFile(wxFileName("out/result.png")));
    EXPECT_EQ(set.GetOutputFile().GetFullPath(), wxGetCwd() + "/out/result.png");
    ASSERT_TRUE(set.SetOutputFile(wxFileName("/abs/result.png")));
    EXPECT_EQ(set.GetOutputFile().GetFullPath(), "/abs/result.png");

    // The source folder is kept as given.
    ASSERT_TRUE(set.SetSourceDirectory(wxFileName("tiles/")));
    // Unlike the output file, the folder stays relative here, with its trailing separator.
    EXPECT_EQ(set.sourceDirectory.GetFullPath(), "tiles/");
}

// One input name and the record it must produce. For an empty cell the expected path is the empty
// string.
struct InputCase
{
    const char* label;
    const char* text;
    bool sourceDirectory; // -sourcedir "/src" given before the input
    bool emptyCell;
    const char* path; // "$CWD" stands for the working directory
};

class AddInputFile : public ::testing::TestWithParam<InputCase> {};

TEST_P(AddInputFile, ResolvesNamesAndEmptyCells)
{
    const InputCase& c = GetParam();
    DataSet set;
    if (c.sourceDirectory)
    {
        ASSERT_TRUE(set.SetSourceDirectory(wxFileName("/src")));
    }
    // FromUTF8 decodes the bytes independently of the current locale, which the NonAscii case
    // relies on. Row 2 and column 1 differ so that swapped arguments would be caught below.
    ASSERT_TRUE(set.AddInputFile(2, 1, -1, wxFileName(wxString::FromUTF8(c.text))));
    ASSERT_EQ(set.inputFiles.files.size(), 1u);
    const Data::InputFile& file = set.inputFiles.files[0];
    EXPECT_EQ(file.isEmptyCell, c.emptyCell);
    wxString expected = wxString::FromUTF8(c.path);
    // With a working directory of /work, "$CWD/tiles/a.png" becomes "/work/tiles/a.png". Paths
    // without the marker pass through unchanged.
    expected.Replace("$CWD", wxGetCwd());
    EXPECT_EQ(file.fileName.GetFullPath(), expected);
    EXPECT_EQ(file.row, 2);
    EXPECT_EQ(file.column, 1);
    EXPECT_TRUE(set.HasFlag(Flag::InputFiles));
}

// The words for an empty cell count in any mix of case tried here, but only as the whole name: an
// extension or a folder makes "None" an ordinary file. A source directory is put before relative
// names and leaves absolute ones alone.
INSTANTIATE_TEST_SUITE_P(Names, AddInputFile, ::testing::Values(
    InputCase{"NoneLowerCase", "none", false, true, ""},
    InputCase{"KeepEmptyUpperCase", "KEEPEMPTY", true, true, ""},
    InputCase{"NoneWithExtension", "None.png", false, false, "$CWD/None.png"},
    InputCase{"InFolderNamedNone", "None/a.png", false, false, "$CWD/None/a.png"},
    InputCase{"RelativeToWorkingDirectory", "tiles/a.png", false, false, "$CWD/tiles/a.png"},
    InputCase{"RelativeToSourceDirectory", "tiles/a.png", true, false, "/src/tiles/a.png"},
    InputCase{"AbsoluteUnchanged", "/data/a.png", true, false, "/data/a.png"},
    InputCase{"NonAscii", "bl\xc3\xa5_\xe6\x9d\xb1.png", true, false, "/src/bl\xc3\xa5_\xe6\x9d\xb1.png"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.label); });

// Names are resolved when they are added, not when they are read. The first record therefore keeps
// the working directory even though a source directory follows.
TEST(DataSet, SourceDirectoryCountsOnlyForInputsAddedAfterIt)
{
    DataSet set;
    ASSERT_TRUE(set.AddInputFile(0, 0, -1, wxFileName("a.png")));
    ASSERT_TRUE(set.SetSourceDirectory(wxFileName("/src")));
    ASSERT_TRUE(set.AddInputFile(0, 1, -1, wxFileName("b.png")));
    EXPECT_EQ(set.inputFiles.files[0].fileName.GetFullPath(), wxGetCwd() + "/a.png");
    EXPECT_EQ(set.inputFiles.files[1].fileName.GetFullPath(), "/src/b.png");
}

// A value of -1 means that the number was not given. Each mark rises with the first record that
// carries such a number and stays up: the second record has no index, the third no row. Empty
// cells count like files.
TEST(DataSet, ExplicitMarksFollowEveryRecordEmptyCellsIncluded)
{
    DataSet set;
    ASSERT_TRUE(set.AddInputFile(-1, -1, 4, wxFileName("KeepEmpty")));
    EXPECT_FALSE(set.hasExplicitRows);
    EXPECT_FALSE(set.hasExplicitColumns);
    EXPECT_TRUE(set.hasExplicitIndex);
    ASSERT_TRUE(set.AddInputFile(3, -1, -1, wxFileName("None")));
    EXPECT_TRUE(set.hasExplicitRows);
    EXPECT_FALSE(set.hasExplicitColumns);
    ASSERT_TRUE(set.AddInputFile(-1, 0, -1, wxFileName("x.png")));
    EXPECT_TRUE(set.hasExplicitColumns);

    // A rejected name adds nothing.
    EXPECT_FALSE(set.AddInputFile(5, 5, 5, wxFileName("")));
    // Still the three accepted records.
    EXPECT_EQ(set.inputFiles.files.size(), 3u);
}

// Two records may share a position; the earlier one wins. An empty cell is a record of its own, so
// it returns a pointer with isEmptyCell set, whereas a position without a record returns null.
TEST(DataSet, GetInputFileFindsTheFirstRecordAtAPosition)
{
    DataSet set;
    ASSERT_TRUE(set.AddInputFile(0, 1, -1, wxFileName("/a.png")));
    ASSERT_TRUE(set.AddInputFile(0, 1, -1, wxFileName("/b.png")));
    ASSERT_TRUE(set.AddInputFile(1, 0, -1, wxFileName("None")));

    const Data::InputFile* file = set.GetInputFile(0, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fileName.GetFullPath(), "/a.png");
    ASSERT_NE(set.GetInputFile(1, 0), nullptr);
    EXPECT_TRUE(set.GetInputFile(1, 0)->isEmptyCell);
    EXPECT_EQ(set.GetInputFile(0, 0), nullptr);
}

// The prepare step returns nothing, so results of the setters inside it are dropped. A call
// refused there shows only through what Verify() then reports.
struct VerifyCase
{
    const char* label;
    std::function<void(DataSet&)> prepare;
    const char* error; // nullptr: complete
};

class DataSetVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(DataSetVerify, ChecksInItsOrder)
{
    const VerifyCase& c = GetParam();
    DataSet set;
    c.prepare(set);
    if (c.error == nullptr)
    {
        // The message is printed on failure, since it names the check that stopped the job.
        EXPECT_TRUE(set.Verify()) << set.GetLastError();
        return;
    }
    EXPECT_FALSE(set.Verify());
    EXPECT_EQ(set.GetLastError(), c.error);
}

// Verify() reports the first thing missing: the output file, then the inputs, then the grid. A
// record with a row or a column is enough to do without a grid size, even if it is an empty cell,
// but an index alone is not. With a grid such as 0x4, records need no numbers at all.
INSTANTIATE_TEST_SUITE_P(Jobs, DataSetVerify, ::testing::Values(
    VerifyCase{"Nothing", [](DataSet&) {}, "No output file has been specified"},
    VerifyCase{"NoOutputBeforeInputs",
               [](DataSet& s) { s.AddInputFile(0, 0, -1, wxFileName("a.png")); },
               "No output file has been specified"},
    VerifyCase{"NoInputs", [](DataSet& s) { s.SetOutputFile(wxFileName("/o.png")); },
               "No or not enough input files have been specified"},
    VerifyCase{"NoNumbersNoGrid",
               [](DataSet& s) {
                   s.SetOutputFile(wxFileName("/o.png"));
                   s.AddInputFile(-1, -1, -1, wxFileName("a.png"));
               },
               "The grid size could not be calculated automatically"},
    VerifyCase{"IndexOnlyNoGrid",
               [](DataSet& s) {
                   s.SetOutputFile(wxFileName("/o.png"));
                   s.AddInputFile(-1, -1, 3, wxFileName("a.png"));
               },
               "The grid size could not be calculated automatically"},
    VerifyCase{"NoNumbersWithGrid",
               [](DataSet& s) {
                   s.SetOutputFile(wxFileName("/o.png"));
                   s.AddInputFile(-1, -1, -1, wxFileName("a.png"));
                   s.SetGridSize(0, 4);
               },
               nullptr},
    VerifyCase{"OnlyEmptyCellWithRow",
               [](DataSet& s) {
                   s.SetOutputFile(wxFileName("/o.png"));
                   s.AddInputFile(0, -1, -1, wxFileName("None"));
               },
               nullptr},
    VerifyCase{"ColumnsWithoutGrid",
               [](DataSet& s) {
                   s.SetOutputFile(wxFileName("/o.png"));
                   s.AddInputFile(-1, 2, -1, wxFileName("a.png"));
               },
               nullptr}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.label); });

// The working directory line is printed without any value being set, so an empty summary is not a
// sign of an empty set.
TEST(DataSetSummary, HoldsOnlyTheWorkingDirectoryWhenNothingIsSet)
{
    DataSet set;
    EXPECT_EQ(set.GetSummary(), "    Current directory: " + wxGetCwd() + "\n");
}

TEST(DataSetSummary, ListsEveryGivenValueWithTheTablesNames)
{
    DataSet set;
    Fill(set);
    // The empty cell is counted as well, which gives 2 input files below.
    ASSERT_TRUE(set.AddInputFile(0, 1, -1, wxFileName("None")));
    // Replaces the 2x3 grid from Fill, so the summary must show the later value, with its 0
    // printed as it is.
    ASSERT_TRUE(set.SetGridSize(0, 3));
    const wxString expected =
        "    Current directory: " + wxGetCwd() + "\n"
        "    Output file: /out/result.png\n"
        "    Source directory: /src\n"
        "    Number of input files: 2\n"
        "    Grid size: 0x3\n"
        "    Grid start position: Bottom-Right\n"
        "    Grid order: Col-First\n"
        "    Region size: 40x30 pixels\n"
        "    Stacking enabled: Yes\n"
        "    Transparent color: R:1 G:2 B:3\n"
        "    Background color: R:255 G:128 B:0\n"
        "    Compression type: Zip\n"
        "    Image quality: 90\n";
    // Numbers are shown by name where the data set has one: start position 3 as Bottom-Right,
    // order 1 as Col-First and compression 13 as Zip. The whole text is compared, so the order of
    // the lines counts too.
    EXPECT_EQ(set.GetSummary(), expected);
}
