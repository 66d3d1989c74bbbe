/*
 * Declares the model behind the command line: definitions of switches, records of their use, and
 * the parser that owns both. A record points to its switch and a switch points to its parser, so
 * results can be read from the switch itself. Pointers handed out are borrowed and end with the
 * parser, those to records already at Clear.
 */
#pragma once

#include <vector>
#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/variant.h>

#include "misc/Object.h"
#include "misc/StringEnum.h"

namespace CmdLine
{

namespace SwitchValueType
{
// An unscoped enum in a namespace: the names stay qualified, yet the values pass as the plain int
// that AddSwitch takes.
enum : int
{
    None = 0,
    String = 1,
    Int = 2,
    Float = 3,
    Bool = 4,
    Enum = 5
};
} // namespace SwitchValueType

namespace SwitchFlag
{
// Bits to be joined with "|". Without Optional a switch is mandatory for Verify; Hidden affects
// the usage text only.
enum : int
{
    Optional = 0x1,
    Multiple = 0x2,
    Hidden = 0x8000
};
} // namespace SwitchFlag

class CommandLineParser;
class CommandLineSwitch;

// One occurrence of a switch with its converted parameters.
class CommandLineValue : public Object
{
public:
    explicit CommandLineValue(CommandLineSwitch* parentSwitch) : parentSwitch(parentSwitch) {}

    int GetValueCount() const { return static_cast<int>(values.size()); }
    wxVariant GetValue(int index) const;
    bool IsValidValue(const wxString& token) const;
    bool AddValue(const wxString& token);

    // Borrowed. Checking and adding values read its type and limits, so it has to be alive then.
    CommandLineSwitch* parentSwitch;
    std::vector<wxVariant> values;
};

// The occurrence records of a parser, in command-line order.
class CommandLineValues : public Object
{
public:
    ~CommandLineValues() override;

    CommandLineValue* AddValue(CommandLineSwitch* parentSwitch);
    CommandLineValue* FindValue(const CommandLineSwitch* parentSwitch) const;
    std::vector<CommandLineValue*> GetValues(const CommandLineSwitch* parentSwitch) const;
    void Clear();

    // Owned; Clear deletes them.
    std::vector<CommandLineValue*> values;
};

// The definition of one switch. It holds no results: GetValue and GetValues look them up in the
// parser's records.
class CommandLineSwitch : public Object
{
public:
    CommandLineSwitch(CommandLineParser* parser, const wxString& name, int valueType, int flags,
                      int minParams, int maxParams, const Misc::StringEnum* allowedValues,
                      const wxString& description);

    wxString GetName() const { return name; }
    std::vector<CommandLineValue*> GetValues() const;
    wxVariant GetValue(int index) const;
    wxString GetUsage(bool longForm) const;
    wxString GetParameterText() const;

    CommandLineParser* parser;
    // In lower case and without the dash, as FindSwitch compares it.
    wxString name;
    int valueType;
    int flags;
    // The limits apply to each use of the switch, not to all uses together.
    int minParams;
    // -1 allows any number of parameters.
    int maxParams;
    Misc::StringEnum allowedValues;
    wxString description;
};

// A general parser for switches ("-" and a name) followed by parameters.
class CommandLineParser : public Object
{
public:
    ~CommandLineParser() override;

    CommandLineSwitch* AddSwitch(const wxString& name, int valueType, int flags, int minParams,
                                 int maxParams, const Misc::StringEnum* allowedValues,
                                 const wxString& description);
    CommandLineSwitch* AddSwitch(const wxString& name, const wxString& description);

    void SetCommandLine(int argc, char** argv);
    CommandLineSwitch* FindSwitch(const wxString& token) const;
    bool Parse();
    // Runs after Parse; an override can add rules on how switches combine.
    virtual bool Verify();
    wxString GetUsage() const;

    // The number of switch occurrences recorded while parsing.
    int GetValueCount() const { return static_cast<int>(values.values.size()); }

    std::vector<CommandLineSwitch*> switches;
    CommandLineValues values;
    wxArrayString tokens;
};

} // namespace CmdLine
