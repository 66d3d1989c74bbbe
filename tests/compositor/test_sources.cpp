#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "MosrTestSupport.h"
#include "data/DataSet.h"
#include "data/SourcesRegEx.h"

namespace
{

using Data::SourcesRegEx;

// Processor time of the calling thread, in seconds.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// ---- The filter's placeholders ---------------------------------------------

TEST(SourcesRegEx, RanksPlaceholdersByPosition)
{
    SourcesRegEx regEx;
    ASSERT_TRUE(regEx.Compile("{col}x{row}.jpg"));
    EXPECT_EQ(regEx.GetColumnGroup(), 0);
    EXPECT_EQ(regEx.GetRowGroup(), 1);
    EXPECT_EQ(regEx.GetIndexGroup(), -1);

    ASSERT_TRUE(regEx.Compile("{index}_{row}_{col}"));
    EXPECT_EQ(regEx.GetIndexGroup(), 0);
    EXPECT_EQ(regEx.GetRowGroup(), 1);
    EXPECT_EQ(regEx.GetColumnGroup(), 2);
}

TEST(SourcesRegEx, RefusesARepeatedPlaceholder)
{
    SourcesRegEx regEx;
    EXPECT_FALSE(regEx.Compile("{row}_{row}.png"));
    EXPECT_FALSE(regEx.Compile("{index}{col}{index}"));
    // Placeholders are counted as written: another case is plain text.
    EXPECT_TRUE(regEx.Compile("{row}_{ROW}.png"));
}

// ---- Matching of names ------------------------------------------------------

// Long runs of wildcards, and names that they must take in or refuse quickly.
const std::string kStars80 = "tile_{index}" + std::string(80, '*') + ".png";
const std::string kQuestions30 = "f" + std::string(30, '?') + ".png";
const std::string kLongTile = "tile_3_" + std::string(60, 'x') + ".png";
const std::string kLongOther = "tile_3_" + std::string(200, 'x') + ".jpg";
const std::string kThirtyChars = "f" + std::string(30, 'x') + ".png";
const std::string kThirtyOneChars = "f" + std::string(31, 'x') + ".png";
const std::string kDigitsName = "9" + std::string(120, '4') + "*" + std::string(119, '4') + ".png8";
const std::string kManyA = std::string(240, 'a') + ".jpg";

struct MatchCase
{
    const char* label;
    const char* pattern;
    const char* name;
    bool matches;
    int row;
    int column;
    int index;
};

class SourcesMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SourcesMatch, ReadsNumbersOutOfNames)
{
    const MatchCase& c = GetParam();
    SourcesRegEx regEx;
    ASSERT_TRUE(regEx.Compile(wxString::FromUTF8(c.pattern)));
    int row = 99, column = 99, index = 99;
    EXPECT_EQ(regEx.Match(wxString::FromUTF8(c.name), row, column, index), c.matches);
    if (c.matches)
    {
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(index, c.index);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SourcesMatch, ::testing::Values(
    MatchCase{"RowAndColumn", "tile_{row}_{col}.png", "tile_2_10.png", true, 2, 10, -1},
    MatchCase{"CaseMatters", "tile_{row}_{col}.png", "TILE_2_10.PNG", false, 0, 0, 0},
    MatchCase{"Unanchored", "tile_{row}_{col}.png", "tile_2_10.png.bak", true, 2, 10, -1},
    MatchCase{"DotIsLiteral", "tile_{row}_{col}.png", "tile_2_10xpng", false, 0, 0, 0},
    MatchCase{"ColumnFirst", "{col}x{row}.jpg", "3x7.jpg", true, 7, 3, -1},
    MatchCase{"QuestionMarkNone", "img?.png", "img.png", true, -1, -1, -1},
    MatchCase{"QuestionMarkOne", "img?.png", "img1.png", true, -1, -1, -1},
    MatchCase{"QuestionMarkTwo", "img?.png", "img12.png", false, 0, 0, 0},
    MatchCase{"LeadingZeros", "f{index}.png", "f03.png", true, -1, -1, 3},
    MatchCase{"Star", "scan*_{index}.tif", "scan-page_0012.tif", true, -1, -1, 12},
    MatchCase{"TooLarge", "f{index}", "f99999999999", false, 0, 0, 0},
    MatchCase{"BackslashIsLiteral", "a\\{row}", "a\\5", true, 5, -1, -1},
    // Earlier wildcards take as much as the longest match allows.
    MatchCase{"WildcardBeforeGroup", "?{row}", "123", true, 23, -1, -1},
    MatchCase{"StarBeforeGroup", "*{row}.png", "a123.png", true, 3, -1, -1},
    // Of the matches that start leftmost, the longest counts, and within it the first
    // wildcard takes the most.
    MatchCase{"LongestFromTheLeftmostStart", "{row}?", "12a", true, 12, -1, -1},
    MatchCase{"FirstPlaceholderTakesTheMost", "?{row}?{col}", "x123", true, 12, 3, -1},
    MatchCase{"LeftmostStartWins", "{row}_{col}", "a1_2_3", true, 1, 2, -1},
    // Names of digits that kept a backtracking engine busy for minutes.
    MatchCase{"LongRunOfDigits", "{col}{index}{row}|o", kDigitsName.c_str(), false, 0, 0, 0},
    MatchCase{"LongRunOfDigitsMatches", "*{col}{index}{row}.png", kDigitsName.c_str(), true, 4, 4, 4},
    MatchCase{"ManyStarsOnRepeatedCharacters", "*a*a*a*a*a*a*a*a*a*a.png", kManyA.c_str(), false, 0, 0, 0},
    MatchCase{"RunOfStars", kStars80.c_str(), kLongTile.c_str(), true, -1, -1, 3},
    MatchCase{"RunOfStarsRefusesQuickly", kStars80.c_str(), kLongOther.c_str(), false, 0, 0, 0},
    MatchCase{"RunOfQuestionMarks", kQuestions30.c_str(), kThirtyChars.c_str(), true, -1, -1, -1},
    MatchCase{"RunOfQuestionMarksIsAnUpperBound", kQuestions30.c_str(), kThirtyOneChars.c_str(), false, 0, 0, 0},
    MatchCase{"RunOfQuestionMarksRefusesQuickly", kQuestions30.c_str(), kLongOther.c_str(), false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.label); });

// Which names each part of the filter takes: every character but the wildcards and
// placeholders stands for itself, a run of wildcards is one, and a placeholder takes at
// least one digit.
struct FilterNamesCase
{
    const char* label;
    std::string pattern;
    std::vector<std::pair<std::string, int>> names;  // name, index read (-2: no match)
};

void PrintTo(const FilterNamesCase& c, std::ostream* os)
{
    *os << c.label;
}

const std::string kA254 = std::string(254, 'a');
// 130 two-byte characters: 260 bytes, fewer characters than a name can have.
std::string NonAsciiRun()
{
    std::string text;
    for (int i = 0; i < 130; ++i)
        text += "\xc3\xa9";
    return text;
}

class SourcesNames : public ::testing::TestWithParam<FilterNamesCase> {};

TEST_P(SourcesNames, TakesTheseNamesAndNoOthers)
{
    SourcesRegEx regEx;
    ASSERT_TRUE(regEx.Compile(wxString::FromUTF8(GetParam().pattern)));
    for (const auto& name : GetParam().names)
    {
        int row = 0, column = 0, index = 0;
        const bool matched = regEx.Match(wxString::FromUTF8(name.first), row, column, index);
        EXPECT_EQ(matched, name.second != -2) << name.first;
        if (matched)
        {
            EXPECT_EQ(index, name.second) << name.first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, SourcesNames, ::testing::Values(
    FilterNamesCase{"Bar", "a|b_{index}.png", {{"a|b_1.png", 1}, {"zzz_a_2.png", -2}, {"b_3.png", -2}}},
    FilterNamesCase{"Caret", "^{index}.png", {{"^4.png", 4}, {"x^5.png", 5}, {"6.png", -2}}},
    FilterNamesCase{"Dollar", "{index}$.png", {{"7$.png", 7}, {"7.png", -2}}},
    FilterNamesCase{"Dot", "f.{index}", {{"f.8", 8}, {"fx8", -2}}},
    FilterNamesCase{"PlusMinusEquals", "a+b-c={index}", {{"a+b-c=9", 9}, {"aab-c=9", -2}, {"a+bc=9", -2}}},
    FilterNamesCase{"Parentheses", "(x){index}", {{"(x)3", 3}, {"x3", -2}}},
    FilterNamesCase{"Brackets", "[ab]{index}", {{"[ab]2", 2}, {"a2", -2}}},
    FilterNamesCase{"Backslash", "a\\d{index}", {{"a\\d5", 5}, {"a5", -2}}},
    FilterNamesCase{"Braces", "{x}{index}", {{"{x}1", 1}, {"x1", -2}}},
    // Placeholders are known as written: another case is plain text.
    FilterNamesCase{"PlaceholderInAnotherCase", "{Row}_{index}", {{"{Row}_2", 2}, {"3_2", -2}}},
    FilterNamesCase{"NonAscii", "t\xc3\xafle_{index}", {{"t\xc3\xafle_3", 3}, {"tile_3", -2}, {"T\xc3\x8fLE_3", -2}}},
    FilterNamesCase{"PlaceholderTakesADigit", "f{index}", {{"f0", 0}, {"f", -2}, {"fx", -2}}},
    // A run of stars and question marks is one wildcard: with a star any text, even none.
    FilterNamesCase{"RunOfStars", "a***b_{index}", {{"ab_1", 1}, {"a12b_3", 3}, {"b_4", -2}}},
    FilterNamesCase{"StarAmongQuestionMarks", "a?*?b_{index}", {{"ab_1", 1}, {"axyzwb_2", 2}, {"a_2", -2}}},
    FilterNamesCase{"RunOfQuestionMarks", "f???_{index}", {{"f_1", 1}, {"fabc_2", 2}, {"fabcd_3", -2}}},
    // A match needs a character of the name for every literal and every placeholder: a name
    // of exactly that many characters matches.
    FilterNamesCase{"JustLongEnough", kA254 + "{index}", {{kA254 + "7", 7}, {kA254.substr(1) + "7", -2}}},
    FilterNamesCase{"CharactersNotBytes", NonAsciiRun() + "{index}", {{NonAsciiRun() + "5", 5}}}),
    [](const ::testing::TestParamInfo<FilterNamesCase>& info) { return std::string(info.param.label); });

// A filter that no file name can hold (a name has at most 255 bytes on most file systems)
// refuses every name without the work of matching it: a 4000-character filter over a
// folder of 100,000 files once took 40 s. The bound is in processor time, far above what
// refusing takes and far below what matching took.
TEST(SourcesRegEx, RefusesNamesShorterThanTheFilterAtOnce)
{
    SourcesRegEx regEx;
    ASSERT_TRUE(regEx.Compile(wxString(std::string(4000, 'a')) + "{index}"));
    const wxString name(std::string(255, 'a'));
    const double start = ThreadSeconds();
    int matched = 0;
    for (int i = 0; i < 20000; ++i)
    {
        int row = 0, column = 0, index = 0;
        matched += regEx.Match(name, row, column, index) ? 1 : 0;
    }
    EXPECT_EQ(matched, 0);
    EXPECT_LT(ThreadSeconds() - start, 2.0);
}

// ---- The filter over a folder -----------------------------------------------

class SourcesFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string base = testing::TempDir() + "mosr-sources-XXXXXX";
        std::vector<char> buffer(base.begin(), base.end());
        buffer.push_back('\0');
        ASSERT_NE(mkdtemp(buffer.data()), nullptr);
        folder = wxString::FromUTF8(buffer.data());
        workingDirectory = wxGetCwd();
    }

    void TearDown() override
    {
        wxSetWorkingDirectory(workingDirectory);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }

    // An empty file below the test folder; the name is UTF-8.
    void Touch(const std::string& name)
    {
        std::ofstream file((std::string(folder.utf8_str()) + "/" + name).c_str());
        ASSERT_TRUE(file.good()) << name;
    }

    void MakeFolder(const std::string& name)
    {
        ASSERT_TRUE(wxFileName::Mkdir(folder + "/" + wxString::FromUTF8(name), wxS_DIR_DEFAULT,
                                      wxPATH_MKDIR_FULL));
    }

    wxFileName Filter(const std::string& pattern) const
    {
        return wxFileName(folder + "/" + wxString::FromUTF8(pattern));
    }

    // "name@row,col,index" for every record, names relative to the test folder.
    std::string Records(const Data::DataSet& set) const
    {
        std::string text;
        for (const Data::InputFile& file : set.inputFiles.files)
        {
            wxString path = file.fileName.GetFullPath();
            EXPECT_TRUE(path.StartsWith(folder + "/")) << path;
            path = path.Mid(folder.length() + 1);
            if (!text.empty())
                text += ' ';
            text += std::string(path.utf8_str()) + '@' + std::to_string(file.row) + ',' +
                    std::to_string(file.column) + ',' + std::to_string(file.index);
        }
        return text;
    }

    wxString folder;
    wxString workingDirectory;
};

TEST_F(SourcesFilter, AddsMatchingPlainVisibleFilesInNameOrder)
{
    Touch("tile_1_0.png");
    Touch("tile_0_1.png");
    Touch("tile_0_0.png");
    Touch("tile_2_2.txt");
    Touch(".tile_5_5.png");
    MakeFolder("tile_9_9.png");

    Data::DataSet set;
    ASSERT_TRUE(set.SetSources(-1, -1, Filter("tile_{row}_{col}.png"))) << set.GetLastError();
    EXPECT_EQ(Records(set), "tile_0_0.png@0,0,-1 tile_0_1.png@0,1,-1 tile_1_0.png@1,0,-1");
    EXPECT_TRUE(set.HasFlag(Data::DataSetFlag::InputFiles));
    EXPECT_TRUE(set.hasExplicitRows);
    EXPECT_TRUE(set.hasExplicitColumns);
    EXPECT_FALSE(set.hasExplicitIndex);
    for (const Data::InputFile& file : set.inputFiles.files)
        EXPECT_FALSE(file.isEmptyCell);
}

TEST_F(SourcesFilter, ListsNonAsciiNames)
{
    Touch("t\xc3\xafle_3.png");
    Touch("\xe6\x9d\xb1_4.png");

    Data::DataSet set;
    ASSERT_TRUE(set.SetSources(-1, -1, Filter("*_{index}.png"))) << set.GetLastError();
    EXPECT_EQ(Records(set), "t\xc3\xafle_3.png@-1,-1,3 \xe6\x9d\xb1_4.png@-1,-1,4");
}

TEST_F(SourcesFilter, WithoutPlaceholdersAddsFilesWithoutNumbers)
{
    Touch("b.png");
    Touch("a.png");
    Touch("c.jpg");

    Data::DataSet set;
    ASSERT_TRUE(set.SetSources(-1, -1, Filter("*.png")));
    EXPECT_EQ(Records(set), "a.png@-1,-1,-1 b.png@-1,-1,-1");
    EXPECT_FALSE(set.hasExplicitRows || set.hasExplicitColumns || set.hasExplicitIndex);
}

struct BoundsCase
{
    const char* label;
    const char* pattern;
    int minimum;
    int maximum;
    const char* records; // nullptr: rejected
    const char* error;
};

class SourcesBounds : public SourcesFilter, public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(SourcesBounds, RestrictTheIndex)
{
    const BoundsCase& c = GetParam();
    for (const char* name : {"f1.png", "f2.png", "f03.png", "f4.png", "f5.png", "f6.png"})
        Touch(name);

    Data::DataSet set;
    const bool accepted = set.SetSources(c.minimum, c.maximum, Filter(c.pattern));
    if (c.records == nullptr)
    {
        EXPECT_FALSE(accepted);
        EXPECT_EQ(set.GetLastError(), c.error);
        EXPECT_TRUE(set.inputFiles.files.empty());
        return;
    }
    ASSERT_TRUE(accepted) << set.GetLastError();
    EXPECT_EQ(Records(set), c.records);
}

INSTANTIATE_TEST_SUITE_P(Bounds, SourcesBounds, ::testing::Values(
    BoundsCase{"Between", "f{index}.png", 3, 5, "f03.png@-1,-1,3 f4.png@-1,-1,4 f5.png@-1,-1,5", ""},
    BoundsCase{"LowerOnly", "f{index}.png", 5, -1, "f5.png@-1,-1,5 f6.png@-1,-1,6", ""},
    BoundsCase{"UpperOnly", "f{index}.png", -1, 2, "f1.png@-1,-1,1 f2.png@-1,-1,2", ""},
    BoundsCase{"Single", "f{index}.png", 4, 4, "f4.png@-1,-1,4", ""},
    BoundsCase{"LowerBoundWithoutIndex", "f*.png", 0, -1, "", ""},
    BoundsCase{"Reversed", "f{index}.png", 7, 3, nullptr, "The index restrictions are invalid (7 - 3)"},
    BoundsCase{"LowerBelowMinus1", "f{index}.png", -2, -1, nullptr, "The index restrictions are invalid (-2 - -1)"},
    BoundsCase{"UpperBelowMinus1", "f{index}.png", 1, -2, nullptr, "The index restrictions are invalid (1 - -2)"},
    BoundsCase{"RepeatedPlaceholder", "f{index}{index}.png", -1, -1, nullptr,
               "The sources filter is invalid (f{index}{index}.png)"}),
    [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.label); });

// Also for a filter longer than any name in the folder.
TEST_F(SourcesFilter, NoMatchIsLeftToVerify)
{
    Touch("a.png");
    Touch(std::string(250, 'a') + ".png");
    for (const std::string& pattern : {std::string("tile_{row}_{col}.png"), std::string(4000, 'a') + ".png"})
    {
        Data::DataSet set;
        ASSERT_TRUE(set.SetOutputFile(wxFileName("/out.png")));
        ASSERT_TRUE(set.SetSources(-1, -1, Filter(pattern))) << set.GetLastError();
        EXPECT_FALSE(set.Verify());
        EXPECT_EQ(set.GetLastError(), "No or not enough input files have been specified");
    }
}

TEST_F(SourcesFilter, FolderWithoutFilesFails)
{
    MakeFolder("empty/sub");
    Touch("empty/.hidden.png");

    const struct
    {
        std::string pattern;
        wxString folder;
    } cases[] = {
        {"empty/*.png", folder + "/empty"},
        {"missing/*.png", folder + "/missing"},
        // Placeholders in the folder part are part of the folder's name.
        {"{row}/*.png", folder + "/{row}"},
    };
    for (const auto& c : cases)
    {
        Data::DataSet set;
        EXPECT_FALSE(set.SetSources(-1, -1, Filter(c.pattern)));
        EXPECT_EQ(set.GetLastError(), "The source directory doesn't contain any files (" + c.folder + ")");
    }
}

TEST_F(SourcesFilter, RelativeFilterIsLookedUpBelowTheWorkingDirectory)
{
    MakeFolder("tiles");
    Touch("tiles/r2.png");
    ASSERT_TRUE(wxSetWorkingDirectory(folder));
    // The working directory as the system reports it (the temp folder may be a link).
    folder = wxGetCwd();

    Data::DataSet set;
    ASSERT_TRUE(set.SetSourceDirectory(wxFileName("/elsewhere")));
    ASSERT_TRUE(set.SetSources(-1, -1, wxFileName("tiles/r{row}.png"))) << set.GetLastError();
    EXPECT_EQ(Records(set), "tiles/r2.png@2,-1,-1");
}

} // namespace
