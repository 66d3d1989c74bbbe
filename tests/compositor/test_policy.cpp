// mosr reads and writes files only under its own policy: a copy of the program whose
// configuration folder is missing, empty, damaged or overridden refuses to run at start,
// before any file is touched.

#include <gtest/gtest.h>

#include <Magick++.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "MosrJobSupport.h"
#include "engine/ImageFile.h"
#include "process/PolicyRules.h"

namespace
{

using namespace MosrJob;

// Drawn by the system's policy, refused by ours.
const std::string SvgTile = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                            "<rect width=\"20\" height=\"10\" fill=\"red\"/></svg>";

const std::string AllowSvg = "<policymap>\n  <policy domain=\"coder\" rights=\"read|write\" pattern=\"SVG\"/>\n"
                             "</policymap>\n";

const std::string MissingFolder = "The configuration folder @bin/ImConfig is missing (No such file or directory): "
                                  "mosr reads and writes images only under the policy.xml in it";
const std::string MissingFile = "The configuration folder @bin/ImConfig holds no policy.xml (No such file or "
                                "directory): mosr reads and writes images only under it";
const std::string NotInForce = "The policy @bin/ImConfig/policy.xml is not in force (it cannot be read, is damaged "
                               "or is overridden by another policy.xml): mosr reads and writes images only under it";

enum class Config
{
    Missing,
    Empty,
    Garbage,
    CutAfterDenyingAll,  // the shipped file up to the rule that allows the raster formats
    FolderInItsPlace,    // policy.xml cannot be read
    OverriddenAtHome,    // the user's own policy.xml allows SVG again
    Shipped,
};

struct PolicyCase
{
    const char* name;
    Config config;
    std::string message;  // "@bin/" stands for the copy's folder
};

void PrintTo(const PolicyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramPolicy : public ::testing::TestWithParam<PolicyCase>
{
protected:
    // A copy of mosr in bin/ of the job folder, with a configuration folder as the case has it.
    void SetUp() override
    {
        bin = folder.root + "/bin";
        program = bin + "/mosr";
        ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
        WriteBytes(program, ReadBytes(MOSR_BINARY));
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        const std::string shipped = ReadBytes(std::string(MOSR_BINARY).substr(0, std::string(MOSR_BINARY).rfind('/')) +
                                              "/ImConfig/policy.xml");
        ASSERT_NE(shipped.find("<policymap>"), std::string::npos);

        const Config config = GetParam().config;
        const std::string configFolder = bin + "/ImConfig";
        const std::string file = configFolder + "/policy.xml";
        if (config != Config::Missing)
        {
            ASSERT_EQ(mkdir(configFolder.c_str(), 0755), 0);
        }
        switch (config)
        {
        case Config::Missing:
        case Config::Empty:
            break;
        case Config::Garbage:
            WriteBytes(file, "<<<< not a policy \"\n");
            break;
        case Config::CutAfterDenyingAll:
        {
            const size_t allow = shipped.find("<policy domain=\"coder\" rights=\"read|write\"");
            ASSERT_NE(allow, std::string::npos);
            WriteBytes(file, shipped.substr(0, allow));
            break;
        }
        case Config::FolderInItsPlace:
            ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
            break;
        case Config::OverriddenAtHome:
        {
            WriteBytes(file, shipped);
            const std::string home = folder.root + "/home";
            for (const std::string& made : {home, home + "/.config", home + "/.config/ImageMagick"})
                ASSERT_EQ(mkdir(made.c_str(), 0755), 0);
            WriteBytes(home + "/.config/ImageMagick/policy.xml", AllowSvg);
            environment.push_back({"HOME", home});
            break;
        }
        case Config::Shipped:
            WriteBytes(file, shipped);
            break;
        }
        folder.Write("tile.png", SvgTile);
    }

    std::string Expand(std::string text) const
    {
        const size_t at = text.find("@bin");
        if (at != std::string::npos)
            text.replace(at, 4, bin);
        return text;
    }

    JobFolder folder;
    std::string bin;
    std::string program;
    std::vector<std::pair<std::string, std::string>> environment;
};

// Without its policy in force the run ends at start: no data is prepared, no tile read, no
// output written, nothing left behind. With it, the same tile is refused as the SVG it is.
TEST_P(ProgramPolicy, DecidesWhetherAnyFileIsRead)
{
    const PolicyCase& c = GetParam();
    const JobResult run = RunJob(folder, {"-row", "tile.png", "-out", "out.png"}, environment, false, {}, program);
    EXPECT_EQ(run.code, 5) << run.output;
    EXPECT_FALSE(Exists(folder.File("out.png")));
    EXPECT_TRUE(folder.Leftovers().empty());
    if (c.config == Config::Shipped)
    {
        EXPECT_NE(run.output.find("\nFailed to load a grid image:\n    The image format SVG is not allowed (" +
                                  folder.File("tile.png") + ")\n"),
                  std::string::npos)
            << run.output;
        return;
    }
    EXPECT_NE(run.output.find("\nAn error occurred while initializing ImageMagick:\n    " + Expand(c.message) + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("Preparing data"), std::string::npos) << run.output;

    // The desktop program's conversions are read and written under the same policy.
    const JobResult convert = RunJob(folder, {"-convert", "tile.png", "out.bmp"}, environment, false, {}, program);
    EXPECT_EQ(convert.code, 5);
    EXPECT_NE(convert.output.find(Expand(c.message)), std::string::npos) << convert.output;
    EXPECT_EQ(convert.output.find("Converting"), std::string::npos) << convert.output;
    EXPECT_FALSE(Exists(folder.File("out.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPolicy, ::testing::Values(
    PolicyCase{"Missing", Config::Missing, MissingFolder},
    PolicyCase{"Empty", Config::Empty, MissingFile},
    PolicyCase{"Garbage", Config::Garbage, NotInForce},
    PolicyCase{"CutAfterDenyingAll", Config::CutAfterDenyingAll, NotInForce},
    PolicyCase{"FolderInItsPlace", Config::FolderInItsPlace, NotInForce},
    PolicyCase{"OverriddenAtHome", Config::OverriddenAtHome, NotInForce},
    PolicyCase{"Shipped", Config::Shipped, std::string()}),
    [](const auto& info) { return std::string(info.param.name); });

// The library reads every policy.xml on its way, the user's own ones too, and a later rule
// wins: another file may allow again what ours denies. Each case is one such file in the
// user's folder: one that allows more ends the run at start, before its tile (of a format
// that only that file allows) is looked at; one that only denies more lets the run go on.
const std::string TextTile = "# ImageMagick pixel enumeration: 2,1,255,srgb\n0,0: (255,0,0)  #FF0000  red\n"
                             "1,0: (0,0,255)  #0000FF  blue\n";
const std::string PdfTile = "%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n";

// A TGA image of 2 x 1 pixels: uncompressed true colour, bottom row first.
const std::string TgaTile =
    std::string("\0\0\2\0\0\0\0\0\0\0\0\0\2\0\1\0\x18\0", 18) + std::string("\0\0\xff\xff\0\0", 6);

enum class Where
{
    ConfigInHome,  // ~/.config/ImageMagick
    ConfigHome,    // $XDG_CONFIG_HOME/ImageMagick
};

struct HomeCase
{
    const char* name;
    Where where;
    std::string rules;  // the policy elements of the user's policy.xml
    const char* tile;
    std::string content;
    int code;
    // The run's error ("@/" stands for the run folder); empty for a run that draws.
    std::string message;
};

// The shipped policy beside mosr is overridden: the run ends at start.
const std::string RefusedAtStart = "\nAn error occurred while initializing ImageMagick:\n    " + NotInForce + "\n";

void PrintTo(const HomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class UserPolicy : public ::testing::TestWithParam<HomeCase>
{
};

TEST_P(UserPolicy, NoFormatIsReadThatOursDenies)
{
    const HomeCase& c = GetParam();
    JobFolder folder;
    const std::string home = folder.root + "/home";
    const std::string configHome = folder.root + "/config";
    const std::string user = c.where == Where::ConfigInHome ? home + "/.config" : configHome;
    for (const std::string& made : {home, home + "/.config", configHome, user + "/ImageMagick"})
        ASSERT_TRUE(mkdir(made.c_str(), 0755) == 0 || errno == EEXIST) << made;
    WriteBytes(user + "/ImageMagick/policy.xml", "<policymap>\n" + c.rules + "</policymap>\n");
    folder.Write(c.tile, c.content);

    const JobResult run = RunJob(folder, {"-row", c.tile, c.tile, "-out", "out.png"},
                                 {{"HOME", home}, {"XDG_CONFIG_HOME", configHome}});
    EXPECT_EQ(run.code, c.code) << run.output;
    if (c.message.empty())
    {
        EXPECT_EQ(PngSize(folder.File("out.png")), std::make_pair(4, 1)) << run.output;
        return;
    }
    std::string message = folder.Expand(c.message);
    const size_t bin = message.find("@bin");
    if (bin != std::string::npos)
        message.replace(bin, 4, std::string(MOSR_BINARY).substr(0, std::string(MOSR_BINARY).rfind('/')));
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(folder.File("out.png")));
    if (c.message == RefusedAtStart)
    {
        // Refused before any tile is looked at.
        EXPECT_EQ(run.output.find("Preparing data"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(folder.File(c.tile)), std::string::npos) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UserPolicy, ::testing::Values(
    HomeCase{"AllowsDocuments", Where::ConfigInHome,
             "  <policy domain=\"coder\" rights=\"read|write\" pattern=\"{PS,PDF,EPS,MSVG,HTTPS,TXT}\"/>\n", "tile.txt",
             TextTile, 5, RefusedAtStart},
    HomeCase{"AllowsText", Where::ConfigInHome, "  <policy domain=\"coder\" rights=\"read\" pattern=\"TXT\"/>\n",
             "tile.txt", TextTile, 5, RefusedAtStart},
    HomeCase{"AllowsPdf", Where::ConfigHome, "  <policy domain=\"coder\" rights=\"read|write\" pattern=\"PDF\"/>\n",
             "tile.pdf", PdfTile, 5, RefusedAtStart},
    HomeCase{"AllowsTextUnlisted", Where::ConfigInHome,
             "  <policy domain=\"coder\" rights=\"read\" pattern=\"TXT\" stealth=\"true\"/>\n", "tile.txt", TextTile,
             5, RefusedAtStart},
    HomeCase{"AllowsHelperProgram", Where::ConfigInHome,
             "  <policy domain=\"delegate\" rights=\"execute\" pattern=\"gs\"/>\n", "tile.ppm", Ppm(2, 1, 9), 5,
             RefusedAtStart},
    HomeCase{"AllowsOursAgain", Where::ConfigInHome,
             "  <policy domain=\"coder\" rights=\"read|write\" pattern=\"{PNG,PPM,TGA}\"/>\n", "tile.ppm",
             Ppm(2, 1, 9), 0, ""},
    HomeCase{"DeniesMore", Where::ConfigInHome,
             "  <policy domain=\"coder\" rights=\"none\" pattern=\"MVG\"/>\n"
             "  <policy domain=\"coder\" rights=\"none\" pattern=\"SVG\"/>\n"
             "  <policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>\n",
             "tile.ppm", Ppm(2, 1, 9), 0, ""},
    HomeCase{"DeniesOneOfOurs", Where::ConfigHome, "  <policy domain=\"coder\" rights=\"none\" pattern=\"TGA\"/>\n",
             "tile.ppm", Ppm(2, 1, 9), 0, ""},
    HomeCase{"DeniesOneOfOursAndTheTileIsOfIt", Where::ConfigHome,
             "  <policy domain=\"coder\" rights=\"none\" pattern=\"TGA\"/>\n", "tile.tga", TgaTile, 5,
             "\nFailed to load a grid image:\n    The image format TGA is not allowed (@/tile.tga)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rules that the library's list does not show are found in the file's text. The system's
// policy.xml mentions a stealthy rule in a comment; a check that took it for one would ask
// about every format on every run.
struct HiddenCase
{
    const char* name;
    const char* text;
    bool mayHide;
};

void PrintTo(const HiddenCase& c, std::ostream* os)
{
    *os << c.name;
}

class HiddenRules : public ::testing::TestWithParam<HiddenCase>
{
};

TEST_P(HiddenRules, AreFoundInTheText)
{
    const std::string text = std::string("<policymap>\n") + GetParam().text + "\n</policymap>\n";
    EXPECT_EQ(PolicyRules::MayHideAllowingRule(text.data(), text.size()), GetParam().mayHide);
}

INSTANTIATE_TEST_SUITE_P(Cases, HiddenRules, ::testing::Values(
    HiddenCase{"StealthySettingInAComment",
               "<!-- <policy domain=\"cache\" name=\"shared-secret\" value=\"passphrase\" stealth=\"true\"/>\n"
               "<policy domain=\"coder\" rights=\"read|write\" pattern=\"{GIF,PNG}\"/>",
               false},
    HiddenCase{"StealthyDenial", "<policy domain=\"coder\" rights=\"none\" pattern=\"TXT\" stealth=\"true\"/>", false},
    HiddenCase{"ShownRule", "<policy domain=\"coder\" rights=\"read\" pattern=\"TXT\" stealth=\"false\"/>", false},
    HiddenCase{"StealthyRight", "<POLICY domain=\"coder\" RIGHTS=\"Read\" pattern=\"TXT\" stealth=\"True\"/>", true},
    HiddenCase{"StealthyRightAfterAQuotedBracket",
               "<policy pattern=\"a>b\" domain='delegate' rights=execute stealth=yes/>", true},
    HiddenCase{"StealthyUnknownRight", "<policy domain=\"coder\" rights=\"everything\" pattern=\"*\" stealth=\"1\"/>",
               true},
    HiddenCase{"IncludedFile", "<include file=\"more.xml\"/>", true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the library's security policy refused, in the words of a tile's failure: a format, or
// a helper program that a format's coder would run. The exceptions carry the library's texts.
struct RefusalCase
{
    const char* name;
    const char* what;
    const char* nestedWhat;  // a policy error nested under another one; null for none
    const char* message;     // empty for an exception that is no refusal
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class PolicyRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(PolicyRefusal, NamesWhatWasRefused)
{
    const RefusalCase& c = GetParam();
    const std::string what = std::string("mosr: ") + c.what;
    const wxString text =
        c.nestedWhat ? Engine::PolicyRefusalText(
                           Magick::ErrorFileOpen(what, new Magick::ErrorPolicy(std::string("mosr: ") + c.nestedWhat)),
                           "/t/a.png")
                     : Engine::PolicyRefusalText(Magick::ErrorPolicy(what), "/t/a.png");
    EXPECT_EQ(std::string(text.utf8_str()), c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, PolicyRefusal, ::testing::Values(
    RefusalCase{"Format", "attempt to perform an operation not allowed by the security policy `SVG' @ "
                          "error/constitute.c/IsCoderAuthorized/426", nullptr,
                "The image format SVG is not allowed (/t/a.png)"},
    RefusalCase{"HelperProgram", "attempt to perform an operation not allowed by the security policy `gs' @ "
                                 "error/delegate.c/ExternalDelegateCommand/363", nullptr,
                "The image file /t/a.png needs the helper program gs, which is not allowed"},
    RefusalCase{"HelperForAFormat", "attempt to perform an operation not allowed by the security policy `DOC' @ "
                                    "error/delegate.c/InvokeDelegate/1777", nullptr,
                "The image format DOC is not allowed (/t/a.png)"},
    RefusalCase{"NestedHelperProgram", "unable to open file `' @ error/constitute.c/ReadImage/633",
                "attempt to perform an operation not allowed by the security policy `gs' @ "
                "error/delegate.c/ExternalDelegateCommand/363",
                "The image file /t/a.png needs the helper program gs, which is not allowed"},
    RefusalCase{"NoRefusal", "unable to open file `a.png' @ error/blob.c/OpenBlob/2924", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The usage is no file: it is shown without any policy.
TEST(ProgramPolicyHelp, NeedsNoPolicy)
{
    JobFolder folder;
    const std::string program = folder.root + "/mosr";
    WriteBytes(program, ReadBytes(MOSR_BINARY));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const JobResult run = RunJob(folder, {"-help"}, {}, false, {}, program);
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("-row"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Initializing ImageMagick"), std::string::npos) << run.output;
}

} // namespace
