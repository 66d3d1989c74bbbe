/*
 * Feeds small XML project files to the project reader and checks what comes out. A test writes its
 * text to a scratch file, loads it through Core::MosrProject, and compares either the error
 * message, word for word, or the settings that were read. One test skips the file and runs the
 * settings' own check on values set by hand. The ProjectCollector tests go one step further: they
 * pass a loaded project to the collector and look at the data set it fills, so they need a load
 * that succeeded.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <wx/log.h>

#include "MosrTestSupport.h"
#include "core/MosrProject.h"
#include "data/DataCollector.h"
#include "data/DataSet.h"

namespace
{

// Writes a project file into a fresh folder and removes both afterwards.
class ProjectFile
{
public:
    // The file is on disk once the constructor returns, and the object must stay alive until
    // LoadProject has run, since its end takes the file away.
    explicit ProjectFile(const std::string& text, const std::string& name = "job.mosrp")
        : scratch("mosr-project"), path(scratch.File(name))
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader opens the file. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    // The path is decoded as UTF-8 explicitly, so a name such as the one with an o-umlaut below
    // does not depend on the locale's conversion.
    wxString Path() const { return wxString::FromUTF8(path.c_str()); }

    // Must stay declared before path: members are initialized in this order, and path's
    // initializer calls scratch.File().
    MosrTest::ScratchFolder scratch;
    std::string path;
};

// Both arguments go in unescaped, so they must be well-formed XML themselves. Empty arguments
// still leave the Rows and Settings elements in place; cases where an element is absent therefore
// spell out the whole document.
std::string Project(const std::string& rows, const std::string& settings)
{
    return "<Project type=\"MosaroProject\" version=\"1\">\n<Rows>" + rows + "</Rows>\n<Tray><File>/t.png</File></Tray>\n"
           "<Settings>" + settings + "</Settings>\n</Project>\n";
}

const std::string kRow = "<Row><File>/a.png</File></Row>";

struct LoadCase
{
    const char* name;
    std::string text;
    // Empty when the load must succeed.
    std::string error;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its output
// instead of dumping the struct.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameterized runs are registered as "Cases/ProjectLoad"; the plain TESTs named ProjectLoad
// further down do not use this class.
class ProjectLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProjectLoad, AcceptsOrRefusesWithItsMessage)
{
    const LoadCase& c = GetParam();
    ProjectFile file(c.text);
    Core::MosrProject project;
    const bool loaded = project.LoadProject(file.Path());
    // The result and the message must agree: a successful load has to leave the error empty, which
    // the next check confirms.
    EXPECT_EQ(loaded, c.error.empty());
    EXPECT_EQ(std::string(project.GetLastError().utf8_str().data()), c.error);
}

// A refused case is otherwise complete, so the message points at one defect. The version is
// compared leniently: "1.0" and " 01x" pass as 1, "2" does not. An overlap of "abc" gets the same
// message as one that is too small. A region counts only with both sides: width 10 and height 10
// beside an overlap is refused, while width 10 alone beside it loads. The names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectLoad,
    ::testing::Values(
        LoadCase{"minimal", Project(kRow, ""), ""},
        LoadCase{"not_xml", "<Project type=\"MosaroProject\" version=\"1\">", "Unable to load the project file"},
        LoadCase{"root_in_lower_case",
                 "<project type=\"MosaroProject\" version=\"1\"><Rows>" + kRow + "</Rows><Settings/></project>",
                 "The selected file is not a valid Mosaro project"},
        LoadCase{"type_missing", "<Project version=\"1\"><Rows>" + kRow + "</Rows><Settings/></Project>",
                 "The selected file is not a valid Mosaro project"},
        LoadCase{"type_in_other_case",
                 "<Project type=\"mosaroproject\" version=\"1\"><Rows>" + kRow + "</Rows><Settings/></Project>",
                 "The selected file is not a valid Mosaro project"},
        LoadCase{"version_1_0", "<Project version=\"1.0\" type=\"MosaroProject\"><Rows>" + kRow + "</Rows><Settings/></Project>", ""},
        LoadCase{"version_01_with_blank",
                 "<Project type=\"MosaroProject\" version=\" 01x\"><Rows>" + kRow + "</Rows><Settings/></Project>", ""},
        LoadCase{"version_2", "<Project type=\"MosaroProject\" version=\"2\"><Rows>" + kRow + "</Rows><Settings/></Project>",
                 "The project file version doesn't match the current version"},
        LoadCase{"version_missing", "<Project type=\"MosaroProject\"><Rows>" + kRow + "</Rows><Settings/></Project>",
                 "The project file version doesn't match the current version"},
        LoadCase{"rows_missing", "<Project type=\"MosaroProject\" version=\"1\"><Settings/></Project>",
                 "The project file contains no input rows element"},
        LoadCase{"rows_nested_deeper",
                 "<Project type=\"MosaroProject\" version=\"1\"><Box><Rows>" + kRow + "</Rows></Box><Settings/></Project>",
                 "The project file contains no input rows element"},
        LoadCase{"settings_missing", "<Project type=\"MosaroProject\" version=\"1\"><Rows>" + kRow + "</Rows></Project>",
                 "The project file contains no settings element"},
        LoadCase{"rows_without_row", Project("", ""), "No input rows have been specified"},
        LoadCase{"row_with_only_an_empty_file", Project("<Row><File/></Row>", ""), "Unable to read an input row"},
        LoadCase{"row_with_blank_file", Project("<Row><File>   </File></Row>", ""), "Unable to read an input row"},
        LoadCase{"row_with_cdata_file", Project("<Row><File><![CDATA[/a.png]]></File></Row>", ""),
                 "Unable to read an input row"},
        LoadCase{"overlap_not_a_number", Project(kRow, "<Overlap>abc</Overlap>"), "The overlap is too small"},
        LoadCase{"overlap_and_region",
                 Project(kRow, "<Overlap>3</Overlap><Region><Width>10</Width><Height>10</Height></Region>"),
                 "Overlap and region cannot be used at the same time"},
        LoadCase{"region_too_small", Project(kRow, "<Region><Width>4</Width><Height>100</Height></Region>"),
                 "The region is too small"},
        LoadCase{"region_without_height_is_unset",
                 Project(kRow, "<Overlap>3</Overlap><Region><Width>10</Width></Region>"), "" }),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(ProjectLoad, BrokenXmlIsReportedOnlyThroughTheError)
{
    // Nothing here is XML, so the parser itself fails, which is where wxWidgets could log a
    // message of its own.
    ProjectFile file("garbage");
    Core::MosrProject project;
    ::testing::internal::CaptureStderr();
    const bool loaded = project.LoadProject(file.Path());
    // A log target may hold messages back. Flushing before the capture ends makes such a message
    // show up in the captured text instead of slipping past the check.
    wxLog::FlushActive();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(project.GetLastError(), "Unable to load the project file");
    EXPECT_EQ(stderrText, "");
}

// A file that cannot be opened gives the same message as one that cannot be parsed, so callers
// cannot tell the two apart by the text.
TEST(ProjectLoad, MissingFile)
{
    Core::MosrProject project;
    EXPECT_FALSE(project.LoadProject("/nonexistent/folder/job.mosrp"));
    EXPECT_EQ(project.GetLastError(), "Unable to load the project file");
}

TEST(ProjectLoad, ReadsWhatTheDesktopProgramWrites)
{
    // Mixes entries that count with ones that must be passed over: an empty File, a File one level
    // too deep, a Row inside another element, and the Tray. The file name's literal below is split
    // because "b" is a hexadecimal digit and would otherwise be taken into the escape before it.
    const std::string text =
        "<Project type=\"MosaroProject\" version=\"1\">\n"
        "    <Rows>\n"
        "        <Row>\n"
        "            <File>/img/a.png</File>\n"
        "            <File>None</File>\n"
        "            <File>@MR_DIR/b.png</File>\n"
        "        </Row>\n"
        "        <Row>\n"
        "            <File/>\n"
        "            <File> /img/k\xc3\xa4se &amp; c.png</File>\n"
        "            <Deeper><File>/ignored.png</File></Deeper>\n"
        "        </Row>\n"
        "        <Other><Row><File>/also-ignored.png</File></Row></Other>\n"
        "    </Rows>\n"
        "    <Tray>\n"
        "        <File>/img/spare.png</File>\n"
        "    </Tray>\n"
        "    <Settings>\n"
        "        <Region>\n"
        "            <Width>50</Width>\n"
        "            <Height>40px</Height>\n"
        "        </Region>\n"
        "        <Background>#ff8000</Background>\n"
        "        <Transparency>#000d00</Transparency>\n"
        "        <StackImages>YES</StackImages>\n"
        "    </Settings>\n"
        "</Project>\n";
    // The file name itself is not plain ASCII either.
    ProjectFile file(text, "j\xc3\xb6" "b.mosrp");
    Core::MosrProject project;
    ASSERT_TRUE(project.LoadProject(file.Path())) << project.GetLastError();

    const Core::MosrSettings& s = project.GetSettings();
    // Two rows, not three: the Row inside Other is not a direct child of Rows. The check is fatal
    // because the lines after it index into the rows.
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[0].size(), 3u);
    // The word is kept as an ordinary entry at this stage; turning it into an empty cell is left
    // to the collector.
    EXPECT_EQ(s.rows[0][1], "None");
    EXPECT_EQ(s.rows[0][2], "@MR_DIR/b.png") << "the folder token is not replaced";
    // Of the second row's three elements one remains: the empty File is dropped and the nested one
    // is not looked for.
    ASSERT_EQ(s.rows[1].size(), 1u);
    EXPECT_EQ(s.rows[1][0], wxString::FromUTF8(" /img/k\xc3\xa4se & c.png")) << "no trimming";

    // Compared for equality, so a flag too many fails as well, such as Overlap, which the file
    // does not name.
    EXPECT_EQ(s.flags, Core::SettingFlag::Rows | Core::SettingFlag::Region | Core::SettingFlag::Background |
                           Core::SettingFlag::Transparency | Core::SettingFlag::StackImages);
    EXPECT_EQ(s.regionWidth, 50);
    // Read from "40px": the digits count and the text after them is ignored.
    EXPECT_EQ(s.regionHeight, 40);
    // The value that stands when the file has no Overlap element.
    EXPECT_EQ(s.overlap, -1);
    EXPECT_EQ(s.background.red, 255);
    // From #ff8000: ff is 255, 80 is 128, 00 is 0.
    EXPECT_EQ(s.background.green, 128);
    EXPECT_EQ(s.background.blue, 0);
    EXPECT_EQ(s.transparency.red, 0);
    // The 0d in #000d00, a digit pair with a leading zero, is 13.
    EXPECT_EQ(s.transparency.green, 13);
    EXPECT_EQ(s.transparency.blue, 0);
    EXPECT_TRUE(s.transparency.isValid);
    EXPECT_TRUE(s.stackImages);
}

TEST(ProjectLoad, StackImagesValues)
{
    // Letter case does not matter, and a value outside the accepted words, such as "2", reads as
    // false instead of refusing the project.
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"TRUE", true}, {"yes", true}, {"1", true}, {"no", false}, {"false", false}, {"2", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        ProjectFile file(Project(kRow, std::string("<StackImages>") + c.first + "</StackImages>"));
        Core::MosrProject project;
        ASSERT_TRUE(project.LoadProject(file.Path()));
        EXPECT_EQ(project.GetSettings().stackImages, c.second);
        // The flag records that the element was present, so it is set for the false values too;
        // the value itself is in stackImages.
        EXPECT_TRUE(project.GetSettings().flags & Core::SettingFlag::StackImages);
    }
}

TEST(MosrSettings, ChecksInOrder)
{
    Core::MosrSettings s;
    // Starts with a stale text to show that the check replaces it on failure and, further down,
    // clears it on success.
    wxString error = "old";
    EXPECT_FALSE(s.VerifySettings(error));
    EXPECT_EQ(error, "No input rows have been specified");

    // Adding a row without entries is enough to set the Rows flag.
    s.AddRow(wxArrayString());
    EXPECT_TRUE(s.VerifySettings(error)) << "the flag decides, not the entries";
    EXPECT_EQ(error, "");

    // Sets up two faults at once: both options together, and an overlap of 0. The conflict must be
    // reported first; dropping the Region flag then brings the overlap's message out.
    s.flags |= Core::SettingFlag::Overlap | Core::SettingFlag::Region;
    s.overlap = 0;
    s.regionWidth = s.regionHeight = 1;
    EXPECT_FALSE(s.VerifySettings(error));
    EXPECT_EQ(error, "Overlap and region cannot be used at the same time");

    s.flags &= ~Core::SettingFlag::Region;
    EXPECT_FALSE(s.VerifySettings(error));
    EXPECT_EQ(error, "The overlap is too small");

    s.flags &= ~Core::SettingFlag::Overlap;
    // The colour has not been marked valid yet, so setting its flag alone makes the check fail.
    s.flags |= Core::SettingFlag::Background;
    EXPECT_FALSE(s.VerifySettings(error));
    EXPECT_EQ(error, "The background color is invalid");

    // The Background flag stays set, so its colour must become valid here, or its message would
    // still hide the one for the transparency colour.
    s.background.isValid = true;
    s.flags |= Core::SettingFlag::Transparency;
    EXPECT_FALSE(s.VerifySettings(error));
    EXPECT_EQ(error, "The transparency key color is invalid");
}

TEST(ProjectCollector, FillsTheDataSet)
{
    ProjectFile file(Project("<Row><File>/img/a.png</File><File>none</File></Row><Row><File>/img/c.png</File></Row>",
                             "<Region><Width>50</Width><Height>40</Height></Region>"
                             "<Background>#ff8000</Background><Transparency>#010203</Transparency>"
                             "<StackImages>false</StackImages>"));
    Core::MosrProject project;
    ASSERT_TRUE(project.LoadProject(file.Path()));

    Data::DataSet dataSet;
    // The collector works on pointers to both objects; a failure is read from the data set, not
    // from the collector.
    Data::DataCollector_Project collector(&dataSet, &project);
    ASSERT_TRUE(collector.CollectData()) << dataSet.GetLastError();

    const auto& files = dataSet.inputFiles.files;
    // The rows are flattened into one list in reading order: (row 0, column 0), (0, 1), (1, 0).
    // The column starts again at 0 with the new row.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].fileName.GetFullPath(), "/img/a.png");
    EXPECT_EQ(files[0].row, 0);
    EXPECT_EQ(files[0].column, 0);
    EXPECT_EQ(files[0].index, -1);
    // "none" in lower case still takes up its place in the row, as an entry marked empty.
    EXPECT_TRUE(files[1].isEmptyCell);
    EXPECT_EQ(files[1].column, 1);
    EXPECT_EQ(files[2].row, 1);
    EXPECT_EQ(files[2].column, 0);

    EXPECT_TRUE(dataSet.HasFlag(Data::DataSetFlag::RegionSize));
    EXPECT_EQ(dataSet.regionWidth, 50);
    EXPECT_EQ(dataSet.regionHeight, 40);
    EXPECT_FALSE(dataSet.HasFlag(Data::DataSetFlag::Overlap));
    // Differs from the project's settings, where the flag is set even for a false value.
    EXPECT_FALSE(dataSet.HasFlag(Data::DataSetFlag::Stack)) << "a false stacking value sets nothing";
    EXPECT_TRUE(dataSet.HasFlag(Data::DataSetFlag::BackgroundColor));
    EXPECT_EQ(dataSet.backgroundColor.green, 128);
    EXPECT_TRUE(dataSet.HasFlag(Data::DataSetFlag::TransparentColor));
    EXPECT_EQ(dataSet.transparentColor.blue, 3);
}

TEST(ProjectCollector, StackingAndOverlap)
{
    ProjectFile file(Project(kRow, "<Overlap>7</Overlap><StackImages>1</StackImages>"));
    Core::MosrProject project;
    ASSERT_TRUE(project.LoadProject(file.Path()));
    Data::DataSet dataSet;
    // The collector may be a temporary, because the results are in dataSet, which outlives it.
    ASSERT_TRUE(Data::DataCollector_Project(&dataSet, &project).CollectData());
    EXPECT_TRUE(dataSet.HasFlag(Data::DataSetFlag::Stack));
    EXPECT_TRUE(dataSet.stack);
    EXPECT_EQ(dataSet.overlap, 7);
}

// A colour is "#" and six hexadecimal digits; a project that names one otherwise is refused
// as the command line refuses a component out of range, instead of drawing some other colour.
TEST(ProjectLoad, RefusesWhatIsNoColour)
{
    const std::pair<const char*, const char*> elements[] = {{"Background", "The background color is invalid"},
                                                            {"Transparency", "The transparency key color is invalid"}};
    for (const auto& element : elements)
    {
        // One text for each way to be wrong: too few digits, a colour name, a last digit outside
        // a-f, a sign that a lenient number parser could take, no "#", and too many digits.
        for (const char* text : {"#fff", "red", "#12345g", "#-1ff00", "ff8000", "#ff8000ff"})
        {
            SCOPED_TRACE(std::string(element.first) + " " + text);
            const std::string name = element.first;
            ProjectFile file(Project(kRow, "<" + name + ">" + text + "</" + name + ">"));
            Core::MosrProject project;
            EXPECT_FALSE(project.LoadProject(file.Path()));
            // The rest of the file is valid, and the message must name the element that holds the
            // bad colour.
            EXPECT_EQ(project.GetLastError(), element.second);
        }
    }
}

} // namespace
