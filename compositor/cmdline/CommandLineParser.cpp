/*
 * Turns the program's arguments into typed records, one for each use of a switch, and builds the
 * usage text from the same switch definitions. SetCommandLine collects the tokens; Parse walks
 * them from left to right, finds the switch for each "-" token and gives the tokens after it to
 * the new record, which checks and converts them. Verify then looks for mandatory switches without
 * a record, and the GetValue methods read the records kept in the parser. Switches have to be
 * registered before Parse runs, because a parameter list with room left ends only at a token that
 * names a known switch.
 */
#include "cmdline/CommandLineParser.h"

#include <climits>

#include "misc/FileNameBytes.h"
#include "misc/Paths.h"

namespace CmdLine
{

namespace
{

// Parameters of a switch with an open end are shown with three places.
const int OpenEndPlaces = 3;

// Enum parameters are shown as "string", through the default branch. None does not get here from
// GetParameterText, which returns before asking.
wxString TypeWord(int valueType)
{
    switch (valueType)
    {
    case SwitchValueType::Int:
        return "int";
    case SwitchValueType::Float:
        return "float";
    case SwitchValueType::Bool:
        return "bool";
    default:
        return "string";
    }
}

// The whole token must be a decimal number: 2147483647 passes, while 2147483648 fits the wider
// long but fails the range test.
bool ReadInt(const wxString& token, long& value)
{
    // long is wider than 32 bits here; the switches take 32-bit values only.
    return token.ToLong(&value, 10) && value >= INT_MIN && value <= INT_MAX;
}

// Expects lower case. Any other word counts as false, so IsBoolWord has to have accepted the word
// first.
bool IsTrueWord(const wxString& lower)
{
    return lower == "true" || lower == "yes" || lower == "1";
}

bool IsBoolWord(const wxString& lower)
{
    return IsTrueWord(lower) || lower == "false" || lower == "no" || lower == "0";
}

} // namespace

// ---------------------------------------------------------------------------
// CommandLineValue

wxVariant CommandLineValue::GetValue(int index) const
{
    // An index outside the list gives an empty text, so a caller can ask for an optional parameter
    // that was not typed.
    if (index < 0 || index >= GetValueCount())
        return wxVariant(wxString());
    return values[index];
}

bool CommandLineValue::IsValidValue(const wxString& token) const
{
    // A maxParams of -1 means an open end. Otherwise a full record refuses further tokens,
    // whatever their type.
    if (parentSwitch->maxParams != -1 && GetValueCount() >= parentSwitch->maxParams)
        return false;

    switch (parentSwitch->valueType)
    {
    case SwitchValueType::None:
        return token.empty();
    case SwitchValueType::String:
        return true;
    case SwitchValueType::Int:
    {
        long value;
        return ReadInt(token, value);
    }
    case SwitchValueType::Float:
    {
        double value;
        return token.ToDouble(&value);
    }
    case SwitchValueType::Bool:
        return IsBoolWord(token.Lower());
    case SwitchValueType::Enum:
        return parentSwitch->allowedValues.HasString(token);
    default:
        return false;
    }
}

bool CommandLineValue::AddValue(const wxString& token)
{
    // All checks happen before anything is stored: a refused token leaves the record as it was,
    // and the conversions below can ignore their own results because the same token has just
    // passed them.
    if (!IsValidValue(token))
        return false;

    switch (parentSwitch->valueType)
    {
    case SwitchValueType::Int:
    {
        long value = 0;
        ReadInt(token, value);
        values.push_back(wxVariant(value));
        break;
    }
    case SwitchValueType::Float:
    {
        double value = 0.0;
        token.ToDouble(&value);
        values.push_back(wxVariant(value));
        break;
    }
    case SwitchValueType::Bool:
        values.push_back(wxVariant(IsTrueWord(token.Lower())));
        break;
    default:
        // Texts and enum names keep the case in which they were typed.
        values.push_back(wxVariant(token));
        break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CommandLineValues

CommandLineValues::~CommandLineValues()
{
    Clear();
}

CommandLineValue* CommandLineValues::AddValue(CommandLineSwitch* parentSwitch)
{
    // The list owns the record. It holds pointers, so the one returned here stays valid while more
    // records are added, until Clear. Repeated switches are not refused here; Parse does that
    // beforehand.
    values.push_back(new CommandLineValue(parentSwitch));
    return values.back();
}

CommandLineValue* CommandLineValues::FindValue(const CommandLineSwitch* parentSwitch) const
{
    // For a switch used several times this gives the first use on the command line; GetValues
    // gives them all.
    for (CommandLineValue* value : values)
        if (value->parentSwitch == parentSwitch)
            return value;
    return nullptr;
}

std::vector<CommandLineValue*> CommandLineValues::GetValues(const CommandLineSwitch* parentSwitch) const
{
    std::vector<CommandLineValue*> result;
    for (CommandLineValue* value : values)
        if (value->parentSwitch == parentSwitch)
            result.push_back(value);
    return result;
}

void CommandLineValues::Clear()
{
    while (!values.empty())
    {
        // The pointer leaves the list before its record is deleted, so the list never holds a
        // dangling one.
        CommandLineValue* value = values.back();
        values.pop_back();
        delete value;
    }
}

// ---------------------------------------------------------------------------
// CommandLineSwitch

CommandLineSwitch::CommandLineSwitch(CommandLineParser* parser, const wxString& name, int valueType,
                                     int flags, int minParams, int maxParams,
                                     const Misc::StringEnum* allowedValues,
                                     const wxString& description)
    : parser(parser), name(name.Lower()), valueType(valueType), flags(flags),
      minParams(minParams), maxParams(maxParams), description(description)
{
    if (allowedValues)
        this->allowedValues = *allowedValues;
    // "$" marks a line break of the help text; its lines are indented by four blanks.
    this->description.Replace("$", "\n    ");
}

std::vector<CommandLineValue*> CommandLineSwitch::GetValues() const
{
    return parser->values.GetValues(this);
}

wxVariant CommandLineSwitch::GetValue(int index) const
{
    // Reads the first use only. A switch that was not given yields the number 0, whereas a missing
    // parameter of a given switch yields an empty text. "-overlap 0" and no -overlap therefore
    // both read as 0, and only a look for the record tells them apart.
    const CommandLineValue* value = parser->values.FindValue(this);
    if (!value)
        return wxVariant(0L);
    return value->GetValue(index);
}

wxString CommandLineSwitch::GetUsage(bool longForm) const
{
    if (!longForm)
    {
        // The short form leaves out the parameters: an optional switch "out" appears as "[-out]".
        wxString text = "-" + name;
        if (flags & SwitchFlag::Optional)
            text = "[" + text + "]";
        return text;
    }

    wxString text = "-" + name;
    if (flags & SwitchFlag::Multiple)
        text += "*";
    text += GetParameterText();
    text += ":\n    ";
    text += description;
    return text;
}

wxString CommandLineSwitch::GetParameterText() const
{
    if (valueType == SwitchValueType::None)
        return wxString();

    const wxString type = TypeWord(valueType);
    const int places = maxParams == -1 ? OpenEndPlaces : maxParams;
    wxString text;
    // The first minParams places are shown as required, the rest as optional. One to two integers
    // give " <int> [int]"; one string with an open end gives " <string> [string] [string] [...]".
    for (int i = 0; i < places; ++i)
        text += i < minParams ? " <" + type + ">" : " [" + type + "]";
    if (maxParams == -1)
        text += " [...]";
    return text;
}

// ---------------------------------------------------------------------------
// CommandLineParser

CommandLineParser::~CommandLineParser()
{
    // The switches go before the records that point to them. That works because Clear only deletes
    // the records and does not follow parentSwitch.
    while (!switches.empty())
    {
        CommandLineSwitch* sw = switches.back();
        switches.pop_back();
        delete sw;
    }
    values.Clear();
}

CommandLineSwitch* CommandLineParser::AddSwitch(const wxString& name, int valueType, int flags,
                                                int minParams, int maxParams,
                                                const Misc::StringEnum* allowedValues,
                                                const wxString& description)
{
    // The parser owns the new switch and deletes it in its destructor; the caller only borrows the
    // pointer. If two switches had the same name, FindSwitch would return the one added first.
    CommandLineSwitch* sw = new CommandLineSwitch(this, name, valueType, flags, minParams,
                                                  maxParams, allowedValues, description);
    switches.push_back(sw);
    return sw;
}

CommandLineSwitch* CommandLineParser::AddSwitch(const wxString& name, const wxString& description)
{
    // A plain flag: optional, allowed once, without parameters.
    return AddSwitch(name, SwitchValueType::None, SwitchFlag::Optional, 0, 0, nullptr, description);
}

void CommandLineParser::SetCommandLine(int argc, char** argv)
{
    // Starts at 1 to skip the program name. Tokens are appended, so a second call adds to those of
    // the first.
    for (int i = 1; i < argc; ++i)
    {
        // Arguments arrive as bytes, usually UTF-8; a name that is not keeps its bytes. A
        // missing one counts as empty.
        const wxString argument = argv && argv[i] ? FileNameBytes::FromBytes(argv[i]) : wxString();
        tokens.Add(TrimString(argument));
    }
}

CommandLineSwitch* CommandLineParser::FindSwitch(const wxString& token) const
{
    // Names are stored in lower case, so "-OUT" finds "out". Just one dash is removed: "--out"
    // becomes "-out" and finds nothing. A token without a dash would match too, which is why Parse
    // tests for the dash itself.
    wxString name = token.Lower();
    if (name.StartsWith("-"))
        name.Remove(0, 1);
    for (CommandLineSwitch* sw : switches)
        if (sw->name == name)
            return sw;
    return nullptr;
}

bool CommandLineParser::Parse()
{
    const size_t count = tokens.GetCount();
    size_t p = 0;
    while (p < count)
    {
        // A reference into tokens, used until the end of this round for the messages; nothing in
        // the loop may change the array.
        const wxString& t = tokens[p];
        if (!t.StartsWith("-"))
            return SetError("Unexpected command-line token '%s'", t);

        CommandLineSwitch* sw = FindSwitch(t);
        if (!sw)
            return SetError("Unknown command-line switch %s", t);
        // Has to come before the record is added, or each switch would find its own record and
        // count as repeated.
        if (values.FindValue(sw) && !(sw->flags & SwitchFlag::Multiple))
            return SetError("Command-line switch %s can only be specified once", t);

        // The occurrence stays recorded even when its parameters fail below.
        CommandLineValue* occurrence = values.AddValue(sw);
        ++p;

        if (sw->valueType != SwitchValueType::None)
        {
            while (p < count)
            {
                // A full record ends the list without an error. With "-index 3 -5 -out a.png", -5
                // names no switch and becomes the second value, then the limit of two ends the
                // list and -out starts the next round. In "-index 1 2 3" the 3 is left over and
                // the next round rejects it as unexpected.
                if (sw->maxParams != -1 && occurrence->GetValueCount() >= sw->maxParams)
                    break;
                const wxString& u = tokens[p];
                // A "-" token that names no switch (a negative number) is a parameter.
                if (u.StartsWith("-") && FindSwitch(u))
                    break;
                ++p;
                if (!occurrence->AddValue(u))
                {
                    // Both texts go in verbatim: a "%s" inside the value must stay as typed.
                    return SetError("%s", "Invalid value '" + u + "' for command-line switch " + t);
                }
            }
        }

        // Covers both ways a list can end early, at the next switch or at the end of the line:
        // "-grid 4" has one value where two are needed.
        if (occurrence->GetValueCount() < sw->minParams)
            return SetError("Not enough parameters for command-line switch %s", t);
    }
    return true;
}

bool CommandLineParser::Verify()
{
    // Reports the first missing switch in registration order. It relies on the records, so Parse
    // has to run first.
    for (CommandLineSwitch* sw : switches)
        if (!(sw->flags & SwitchFlag::Optional) && !values.FindValue(sw))
            return SetError("The mandatory switch %s hasn't been specified", sw->name);
    return true;
}

wxString CommandLineParser::GetUsage() const
{
    wxString usage = "Usage: mosr ";
    // Hidden switches are left out of both passes, the summary line and the descriptions, but
    // Parse accepts them like the others.
    for (const CommandLineSwitch* sw : switches)
        if (!(sw->flags & SwitchFlag::Hidden))
            usage += sw->GetUsage(false) + " ";
    usage += "\n\n";

    for (const CommandLineSwitch* sw : switches)
        if (!(sw->flags & SwitchFlag::Hidden))
            usage += sw->GetUsage(true) + "\n\n";

    usage += "* denotes switches that can be passed multiple times\n";
    return usage;
}

} // namespace CmdLine
