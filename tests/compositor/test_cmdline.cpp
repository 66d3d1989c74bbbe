/*
 * Pins down how mosr's command line is read, from raw arguments to typed values, error messages
 * and help text. ParsedLine feeds a list of arguments to MosaroCmdLine, runs Parse and then
 * Verify, and can print what was recorded as one line of text. The parameterised tests compare
 * that text and the last error with tables of cases, one for tokens and one for switches that
 * exclude or need each other. Other tests use CommandLineParser directly with switches of their
 * own, for value types and rules that mosr's table does not cover. The last test compares the
 * whole usage text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cmdline/MosaroCmdLine.h"

namespace
{

// A command line of mosr over the given arguments (the program path is added).
struct ParsedLine
{
    // Fills storage completely before taking any pointer from it, because a later push_back could
    // move the strings and leave argv dangling.
    explicit ParsedLine(const std::vector<std::string>& arguments)
    {
        storage.push_back("mosr");
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        for (std::string& s : storage)
            argv.push_back(s.data());
        // No null pointer ends this argv, so the count alone tells the parser where the arguments
        // stop.
        cmdLine.InitCmdLine(static_cast<int>(argv.size()), argv.data());
        // Verify runs only after a successful Parse, so an error from Parse remains the one that
        // GetLastError returns.
        ok = cmdLine.Parse() && cmdLine.Verify();
    }

    // Every recorded occurrence as name[param|param], in command-line order.
    std::string Occurrences() const
    {
        // Builds for {"-row", "a.png", "-row", "b.png", "c.png"} the text row[a.png]
        // row[b.png|c.png]. A switch without parameters still shows its brackets, as in stack[].
        std::string text;
        for (const CmdLine::CommandLineValue* value : cmdLine.values.values)
        {
            if (!text.empty())
                text += " ";
            // The name comes from the switch's definition and not from the typed token, so -ROW is
            // shown as row. The temporary UTF-8 buffer lives until the end of the statement, long
            // enough for the append.
            text += value->parentSwitch->GetName().utf8_str().data();
            text += "[";
            for (int i = 0; i < value->GetValueCount(); ++i)
            {
                if (i > 0)
                    text += "|";
                // Prints the stored value and not the typed text: +7 given to the integer switch
                // -overlap comes out as 7.
                text += value->GetValue(i).MakeString().utf8_str().data();
            }
            text += "]";
        }
        return text;
    }

    // argv points into these strings, so they must stay unchanged for as long as argv and cmdLine
    // are used. Declared first, they are also destroyed last.
    std::vector<std::string> storage;
    std::vector<char*> argv;
    CmdLine::MosaroCmdLine cmdLine;
    bool ok = false;
};

// One command line with the outcome expected of it, both the message and what was recorded up to
// that point.
struct ParseCase
{
    // Used as the suffix of the test's name; GoogleTest refuses duplicates and characters other
    // than letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    const char* error; // empty when the line must be accepted
    // Expected for rejected lines too, in the format of ParsedLine::Occurrences; empty when no
    // switch was recorded.
    const char* occurrences;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure;
// without it the parameter would be dumped as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state: each case builds its own ParsedLine, so nothing carries over from one command
// line to the next.
class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, RecordsOccurrencesAndReportsTheFirstError)
{
    const ParseCase& c = GetParam();
    ParsedLine line(c.arguments);
    // Acceptance and message must agree: a line passes exactly when its expected error is empty.
    EXPECT_EQ(line.ok, std::string(c.error).empty());
    EXPECT_EQ(std::string(line.cmdLine.GetLastError().utf8_str()), c.error);
    // Runs after a failure as well and shows how far the parser came. A bad value leaves its
    // switch recorded without it, as in quality[], while a forbidden second -out is not recorded
    // at all and out[a.png] remains.
    EXPECT_EQ(line.Occurrences(), c.occurrences);
}

// A token with a leading dash ends a parameter list only if it names a known switch: -5 after
// -grid 3 is a parameter, while -col after -row a.png starts a new switch. Integers must fit 32
// signed bits, so -2147483648 passes and 2147483648 fails. Trimming removes outer blanks only: " a
// b.png " becomes "a b.png", and an argument of blanks remains as an empty token. Enum values
// match in any case but keep the typed spelling.
INSTANTIATE_TEST_SUITE_P(Tokens, CommandLineParse, ::testing::Values(
    ParseCase{"NegativeNumberIsAParameter", {"-grid", "3", "-5"}, "", "grid[3|-5]"},
    ParseCase{"BareDashIsAParameter", {"-row", "-", "a.png"}, "", "row[-|a.png]"},
    ParseCase{"KnownSwitchEndsTheList", {"-row", "a.png", "-col"},
              "Not enough parameters for command-line switch -col", "row[a.png] col[]"},
    ParseCase{"MaximumReached", {"-overlap", "10", "20"},
              "Unexpected command-line token '20'", "overlap[10]"},
    ParseCase{"SwitchWithoutParameters", {"-stack", "x"},
              "Unexpected command-line token 'x'", "stack[]"},
    ParseCase{"IntRejected", {"-quality", "high"},
              "Invalid value 'high' for command-line switch -quality", "quality[]"},
    ParseCase{"ValueWithPercentStaysVerbatim", {"-QUALITY", "%s%%d"},
              "Invalid value '%s%%d' for command-line switch -QUALITY", "quality[]"},
    ParseCase{"IntAbove32Bits", {"-quality", "2147483648"},
              "Invalid value '2147483648' for command-line switch -quality", "quality[]"},
    ParseCase{"IntSmallest32Bit", {"-quality", "-2147483648"}, "", "quality[-2147483648]"},
    ParseCase{"IntWithPlusSign", {"-overlap", "+7"}, "", "overlap[7]"},
    ParseCase{"EnumKeepsItsCase", {"-startpos", "TOP-RIGHT"}, "", "startpos[TOP-RIGHT]"},
    ParseCase{"EnumUnknown", {"-order", "diagonal"},
              "Invalid value 'diagonal' for command-line switch -order", "order[]"},
    ParseCase{"OnceOnly", {"-out", "a.png", "-out", "b.png"},
              "Command-line switch -out can only be specified once", "out[a.png]"},
    ParseCase{"MultipleInOrder", {"-row", "a.png", "-row", "b.png", "c.png"}, "",
              "row[a.png] row[b.png|c.png]"},
    ParseCase{"SwitchNamesIgnoreCase", {"-ROW", "A.png"}, "", "row[A.png]"},
    ParseCase{"UnknownSwitch", {"-rows", "a.png"}, "Unknown command-line switch -rows", ""},
    ParseCase{"DoubleDashIsNoSwitch", {"--row", "a.png"}, "Unknown command-line switch --row", ""},
    ParseCase{"FirstTokenNoSwitch", {"a.png"}, "Unexpected command-line token 'a.png'", ""},
    ParseCase{"BlankArgumentIsEmptyToken", {"   "}, "Unexpected command-line token ''", ""},
    ParseCase{"TokensAreTrimmed", {"  -row\t", " a b.png "}, "", "row[a b.png]"},
    ParseCase{"EmptyCommandLine", {}, "No switches were passed", ""},
    ParseCase{"ConvertNeedsTwo", {"-convert", "a.tif"},
              "Not enough parameters for command-line switch -convert", "convert[a.tif]"},
    ParseCase{"ConvertWithOthers", {"-convert", "a.tif", "b.png", "-row", "x.png"}, "",
              "convert[a.tif|b.png] row[x.png]"},
    ParseCase{"IndexRange", {"-sources", "s{index}.png", "-index", "1", "5"}, "",
              "sources[s{index}.png] index[1|5]"},
    ParseCase{"OutAlonePasses", {"-out", "a.png"}, "", "out[a.png]"}),
    [](const auto& info) { return std::string(info.param.name); });

// A line whose switches are well formed one by one but not allowed together, or not allowed alone.
struct ConflictCase
{
    const char* name;
    std::vector<std::string> arguments;
    const char* error;
};

void PrintTo(const ConflictCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineConflicts : public ::testing::TestWithParam<ConflictCase> {};

// When a line breaks several rules, the order of the rules decides which one is reported, not the
// order of the switches. Each case must fail, so the table has no field for acceptance.
TEST_P(CommandLineConflicts, FirstRuleInTableOrderWins)
{
    const ConflictCase& c = GetParam();
    ParsedLine line(c.arguments);
    EXPECT_FALSE(line.ok);
    // The message names the switches in the rule's order: -overlap 5 -regionsize 10 10 is still
    // reported as -regionsize with -overlap.
    EXPECT_EQ(std::string(line.cmdLine.GetLastError().utf8_str()), c.error);
}

// RowColSources breaks three rules at once; the clash of -row and -col is reported although
// -sources stands first on the line. IndexWithoutSources is the one case of a missing partner
// instead of a clash. CheckedWithHelp shows that -help does not switch the rules off.
INSTANTIATE_TEST_SUITE_P(Rules, CommandLineConflicts, ::testing::Values(
    ConflictCase{"ProjectRow", {"-row", "a.png", "-project", "p.mosrp"},
                 "-project cannot be used in conjunction with -row"},
    ConflictCase{"ProjectCol", {"-project", "p.mosrp", "-col", "a.png"},
                 "-project cannot be used in conjunction with -col"},
    ConflictCase{"ProjectSources", {"-project", "p.mosrp", "-sources", "*.png"},
                 "-project cannot be used in conjunction with -sources"},
    ConflictCase{"RowColSources", {"-sources", "*.png", "-col", "b.png", "-row", "a.png"},
                 "-row cannot be used in conjunction with -col"},
    ConflictCase{"RowSources", {"-row", "a.png", "-sources", "*.png"},
                 "-row cannot be used in conjunction with -sources"},
    ConflictCase{"ColSources", {"-col", "a.png", "-sources", "*.png"},
                 "-col cannot be used in conjunction with -sources"},
    ConflictCase{"IndexWithoutSources", {"-index", "1", "5"},
                 "-index must be used in conjunction with -sources"},
    ConflictCase{"OverlapRegion", {"-overlap", "5", "-regionsize", "10", "10"},
                 "-regionsize cannot be used in conjunction with -overlap"},
    ConflictCase{"CheckedWithHelp", {"-help", "-project", "p.mosrp", "-row", "a.png"},
                 "-project cannot be used in conjunction with -row"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads values through the switch members, where GetValue(i) means parameter i and GetValues()
// lists the occurrences. Reading what was not given yields a default and no error.
TEST(CommandLineValues, ReadBackTypedAndWithDefaults)
{
    ParsedLine line({"-grid", "3", "0", "-out", "Out.PNG", "-attribute", "a", "1",
                     "-attribute", "b", "2"});
    // Stops here on failure and prints the parser's message, since the values below mean nothing
    // for a rejected line.
    ASSERT_TRUE(line.ok) << line.cmdLine.GetLastError();
    const CmdLine::MosaroCmdLine& cl = line.cmdLine;

    EXPECT_EQ(cl.gridSwitch->GetValue(0).GetType(), "long");
    EXPECT_EQ(cl.gridSwitch->GetValue(0).GetLong(), 3);
    EXPECT_EQ(cl.outSwitch->GetValue(0).GetString(), "Out.PNG");
    // Past the parameters: the empty text; a switch not given: the integer 0.
    EXPECT_EQ(cl.outSwitch->GetValue(1).GetString(), "");
    // The default carries the switch's own type: an -overlap that was not given still reads as a
    // long.
    EXPECT_EQ(cl.overlapSwitch->GetValue(0).GetType(), "long");
    EXPECT_EQ(cl.overlapSwitch->GetValue(0).GetLong(), 0);

    // Must be an ASSERT, because the next line indexes the second occurrence.
    ASSERT_EQ(cl.attributeSwitch->GetValues().size(), 2u);
    EXPECT_EQ(cl.attributeSwitch->GetValues()[1]->GetValue(0).GetString(), "b");
    // On a switch given twice, GetValue reads the first occurrence: parameter 1 of "a 1" is "1",
    // not the "2" of the later pair.
    EXPECT_EQ(cl.attributeSwitch->GetValue(1).GetString(), "1");
}

// Value types that mosr's own table does not use.
TEST(CommandLineParser, FloatBoolAndMandatorySwitches)
{
    // The first entry stands for the program path, so parsing begins at -scale.
    std::vector<std::string> storage = {"prog", "-scale", "1.5", "-flag", "YES", "no", "0"};
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());

    CmdLine::CommandLineParser parser;
    parser.AddSwitch("scale", CmdLine::SwitchValueType::Float, CmdLine::SwitchFlag::Optional, 1, 1,
                     nullptr, "");
    // A maximum of -1 means no upper limit, which lets -flag take all three words that follow it.
    parser.AddSwitch("flag", CmdLine::SwitchValueType::Bool, CmdLine::SwitchFlag::Optional, 1, -1,
                     nullptr, "");
    // Flags of 0 leave out Optional and make the switch mandatory. It is absent from the line on
    // purpose, for the check at the end.
    parser.AddSwitch("in", CmdLine::SwitchValueType::String, 0, 1, 1, nullptr, "");
    parser.SetCommandLine(static_cast<int>(argv.size()), argv.data());

    // Parse succeeds although -in is absent; only Verify looks for mandatory switches.
    ASSERT_TRUE(parser.Parse()) << parser.GetLastError();
    EXPECT_DOUBLE_EQ(parser.switches[0]->GetValue(0).GetDouble(), 1.5);
    // Switches keep the order of the AddSwitch calls, so index 1 is -flag. FindValue returns the
    // recorded occurrence, which holds its parameters.
    const CmdLine::CommandLineValue* flags = parser.values.FindValue(parser.switches[1]);
    // Guards the reads of parameters 0 to 2 below.
    ASSERT_EQ(flags->GetValueCount(), 3);
    // YES counts as true whatever its case; no and 0 both count as false. A word outside the
    // accepted set, such as maybe, is invalid and not simply false.
    EXPECT_TRUE(flags->GetValue(0).GetBool());
    EXPECT_FALSE(flags->GetValue(1).GetBool());
    EXPECT_FALSE(flags->GetValue(2).GetBool());
    EXPECT_FALSE(flags->IsValidValue("maybe"));

    EXPECT_FALSE(parser.Verify());
    EXPECT_EQ(parser.GetLastError(), "The mandatory switch in hasn't been specified");
}

// A switch's type and parameter counts with the help text they should give; a maxParams of -1
// stands for no limit.
struct ParameterTextCase
{
    const char* name;
    int valueType;
    int minParams;
    int maxParams;
    const char* text;
};

class ParameterText : public ::testing::TestWithParam<ParameterTextCase> {};

// Required places are shown in angle brackets and optional ones in square brackets, each with a
// space in front, so a switch without parameters gives an empty text.
TEST_P(ParameterText, ShowsRequiredAndOptionalPlaces)
{
    const ParameterTextCase& c = GetParam();
    CmdLine::CommandLineParser parser;
    CmdLine::CommandLineSwitch* sw =
        parser.AddSwitch("x", c.valueType, CmdLine::SwitchFlag::Optional, c.minParams, c.maxParams,
                         nullptr, "");
    EXPECT_EQ(sw->GetParameterText(), c.text);
}

// With a minimum of 1 and a maximum of 2 the text is " <int> [int]". Without a limit, the required
// place is followed by two optional ones and then [...]. An enum is shown as a string, so its
// choices have to be named in the description.
INSTANTIATE_TEST_SUITE_P(Counts, ParameterText, ::testing::Values(
    ParameterTextCase{"StringOneOrMore", CmdLine::SwitchValueType::String, 1, -1, " <string> [string] [string] [...]"},
    ParameterTextCase{"IntExactlyTwo", CmdLine::SwitchValueType::Int, 2, 2, " <int> <int>"},
    ParameterTextCase{"IntOneOrTwo", CmdLine::SwitchValueType::Int, 1, 2, " <int> [int]"},
    ParameterTextCase{"FloatOptional", CmdLine::SwitchValueType::Float, 0, 1, " [float]"},
    ParameterTextCase{"Bool", CmdLine::SwitchValueType::Bool, 1, 1, " <bool>"},
    ParameterTextCase{"EnumShownAsString", CmdLine::SwitchValueType::Enum, 1, 1, " <string>"},
    ParameterTextCase{"NoValue", CmdLine::SwitchValueType::None, 0, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineUsage, IsTheFullHelpOfTheVisibleSwitches)
{
    // Compared character by character, including the space after [-help] and the line breaks
    // inside the descriptions. Adding, reordering or rewording a visible switch means changing
    // this text too. The star marks the switches that may be repeated.
    const char* expected =
        "Usage: mosr [-project] [-out] [-sourcedir] [-row] [-col] [-sources] [-index] [-grid] "
        "[-startpos] [-order] [-regionsize] [-overlap] [-stack] [-transparent] [-bgcolor] "
        "[-compression] [-quality] [-attribute] [-extradata] [-help] \n"
        "\n"
        "-project <string>:\n"
        "    Loads the specified project (*.mosrp) file; all switches (except -sources,\n"
        "    -row and -col) can still be used to override the project settings.\n"
        "\n"
        "-out <string>:\n"
        "    Sets the output image file. The output format will be chosen according to\n"
        "    the provided file ending.\n"
        "\n"
        "-sourcedir <string>:\n"
        "    Sets the base directory for images. If only filenames (or relative paths)\n"
        "    are specified for -row/-col, Mosaro will look in this folder\n"
        "    for the input images.\n"
        "\n"
        "-row* <string> [string] [string] [...]:\n"
        "    Adds a row of images; cannot be used in conjunction with -col and -sources.\n"
        "    Use -sourcedir to set the base directory for images; to add an empty cell,\n"
        "    specify 'None'.\n"
        "\n"
        "-col* <string> [string] [string] [...]:\n"
        "    Adds a column of images; cannot be used in conjunction with -row and\n"
        "    -sources. Use -sourcedir to set the base directory for images; to add an\n"
        "    empty cell, specify 'None'.\n"
        "\n"
        "-sources <string>:\n"
        "    Sets the input images filename filter, which will be used for assembling\n"
        "    the input images; cannot be used in conjunction with -row and -col. The\n"
        "    filename filter can contain the following placeholders (see manual for\n"
        "    details): {row} {col} {index}; wildcards (* and ?) are supported as well.\n"
        "    Example: -sources Q:\\img\\myimage_r{row}_c{col}.*\n"
        "\n"
        "-index <int> [int]:\n"
        "    When using the {index} placeholder (see -sources), this switch can be used\n"
        "    to restrict the index that should be assembled to the specified range.\n"
        "\n"
        "-grid <int> <int>:\n"
        "    Sets the grid size (rows, columns) of the output image. This switch has to\n"
        "    be used when the row and column distribution of the output image cannot be\n"
        "    calculated automatically (when using -sources without the {row}/{col}\n"
        "    placeholders, for example), or if you want to enforce a specific size. Set\n"
        "    either the row or column count to 0 to have that value calculated\n"
        "    automatically.\n"
        "\n"
        "-startpos <string>:\n"
        "    Sets the starting position/corner in the grid where images should be added.\n"
        "    Possible values are top-left (default), top-right, bottom-left and\n"
        "    bottom-right.\n"
        "\n"
        "-order <string>:\n"
        "    Sets the order in which images should be added to the grid; this switch can\n"
        "    be used in conjunction with -sources when no row and column\n"
        "    placeholders are used. Possible values are row-first (default) and\n"
        "    col-first.\n"
        "\n"
        "-regionsize <int> <int>:\n"
        "    Sets the region size (width*height) of the input image. If specified, only\n"
        "    a certain region of the input image will be used; the corresponding\n"
        "    location of the region will be calculated automatically.\n"
        "\n"
        "-overlap <int>:\n"
        "    Specifies an amount of pixels that the input images overlap each other;\n"
        "    this overlap will be cropped from the input images before combining them.\n"
        "\n"
        "-stack:\n"
        "    When this switch is specified, all input images will be stacked together on\n"
        "    top of each other. This should be used if the input images contain\n"
        "    regions of the final image and a background color or alpha\n"
        "    channel/transparency is present.\n"
        "\n"
        "-transparent <int> <int> <int>:\n"
        "    Sets a transparent color for the input images in the form of Red Green\n"
        "    Blue (in the range of 0-255 each). Pixels with this color will not be\n"
        "    copied to the final image.\n"
        "\n"
        "-bgcolor <int> <int> <int>:\n"
        "    Sets the background color of the output image in the form of Red Green\n"
        "    Blue (in the range of 0-255 each). Defaults to black.\n"
        "\n"
        "-compression <string>:\n"
        "    Overrides the default compression type of the output image format;\n"
        "    possible values are: None, BZip, Fax, Group4, JPEG, LZW, RLE, Zip.\n"
        "\n"
        "-quality <int>:\n"
        "    Sets the quality/compression level (in the range of 0-100) for image\n"
        "    formats that support it.\n"
        "\n"
        "-attribute* <string> <string>:\n"
        "    Adds an image attribute to the image (in the form of Name Value).\n"
        "\n"
        "-extradata* <string> <string> <string>:\n"
        "    Sets a definition string when encoding the output image (in the form\n"
        "    of Format Key Value); the meanings of the definitions are format specific.\n"
        "\n"
        "-help:\n"
        "    Displays this help message\n"
        "\n"
        "* denotes switches that can be passed multiple times\n";

    // An empty line is rejected, but the usage text depends on the table of switches and not on
    // the arguments, so ok is not checked.
    ParsedLine line({});
    EXPECT_EQ(std::string(line.cmdLine.GetUsage().utf8_str()), expected);
    // One more than the 20 switches in the text: -convert is accepted on the command line but left
    // out of the help.
    EXPECT_EQ(line.cmdLine.switches.size(), 21u);
}

} // namespace
