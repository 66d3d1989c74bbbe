// The sources filter: its matching of file names, checked against the regular expression
// that the filter stands for. The first line is the filter's file-name part, every further
// line a file name.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <wx/log.h>
#include <wx/regex.h>
#include <wx/string.h>

#include "FuzzSupport.h"
#include "data/SourcesRegEx.h"
#include "misc/FileNameBytes.h"

namespace
{

// Notices the errors that the regular-expression class logs, such as its engine giving up.
class EngineErrors : public wxLog
{
public:
    EngineErrors() : previous(wxLog::SetActiveTarget(this)) {}
    ~EngineErrors() override { wxLog::SetActiveTarget(previous); }
    EngineErrors(const EngineErrors&) = delete;
    EngineErrors& operator=(const EngineErrors&) = delete;
    bool Occurred() const { return occurred; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Error)
            occurred = true;
    }

private:
    wxLog* previous;
    bool occurred = false;
};

// The regular expression that a filter's file-name part stands for: every character but
// the wildcards and placeholders stands for itself (a backslash, a bar and anchors
// included), a placeholder captures a decimal number, and a run of wildcards is one
// repetition (any text with a "*" in it, else at most as many characters as it has "?"),
// since written one by one they would make the engine try every way of sharing a name.
wxString ExpressionOf(const wxString& pattern)
{
    const wxString special = "\\[].+-=(){}|^$";
    const wxString placeholders[] = {"{row}", "{col}", "{index}"};
    wxString expression;
    size_t i = 0;
    while (i < pattern.length())
    {
        bool placeholder = false;
        for (const wxString& name : placeholders)
        {
            if (pattern.compare(i, name.length(), name) == 0)
            {
                expression += "(\\d+)";
                i += name.length();
                placeholder = true;
                break;
            }
        }
        if (placeholder)
            continue;

        const wxUniChar c = pattern[i];
        if (c == '*' || c == '?')
        {
            size_t end = i;
            bool star = false;
            while (end < pattern.length() && (pattern[end] == '*' || pattern[end] == '?'))
                star = pattern[end++] == '*' || star;
            const size_t count = end - i;
            if (star)
                expression += ".*";
            else if (count == 1)
                expression += ".?";
            else
                expression += wxString::Format(".{0,%u}", static_cast<unsigned>(std::min<size_t>(count, 65535)));
            i = end;
            continue;
        }

        if (special.find(c) != wxString::npos)
            expression += '\\';
        expression += c;
        ++i;
    }
    return expression;
}

// The numbers of the filter's expression matched by the regular-expression engine: the
// leftmost match, the longest of those that start there (found by trying the expression,
// forced to end at the cut, on the name cut shorter and shorter), greedy within it.
// False in decided when the engine gave up.
bool ReferenceMatch(const Data::SourcesRegEx& regEx, const wxString& expression, const wxString& name,
                    int values[3], bool& decided)
{
    decided = true;
    values[0] = values[1] = values[2] = -1;
    EngineErrors errors;
    wxRegEx search(expression, wxRE_ADVANCED);
    wxRegEx toEnd("(?:" + expression + ")(?![\\s\\S])", wxRE_ADVANCED);
    if (!search.IsValid() || !toEnd.IsValid())
    {
        decided = false;
        return false;
    }
    size_t start = 0;
    size_t length = 0;
    if (!search.Matches(name) || !search.GetMatch(&start, &length, 0))
    {
        decided = !errors.Occurred();
        return false;
    }
    wxRegEx* matched = &search;
    wxString matchedText = name;
    for (size_t end = name.length(); end > start + length; --end)
    {
        const wxString cut = name.Left(end);
        size_t cutStart = 0;
        size_t cutLength = 0;
        if (toEnd.Matches(cut) && toEnd.GetMatch(&cutStart, &cutLength, 0) && cutStart == start)
        {
            matched = &toEnd;
            matchedText = cut;
            break;
        }
    }
    if (errors.Occurred())
    {
        decided = false;
        return false;
    }
    const int ranks[3] = {regEx.GetRowGroup(), regEx.GetColumnGroup(), regEx.GetIndexGroup()};
    for (int k = 0; k < 3; ++k)
    {
        if (ranks[k] < 0)
            continue;
        long number = 0;
        if (!matched->GetMatch(matchedText, ranks[k] + 1).ToLong(&number, 10) || number > INT_MAX)
            return false;
        values[k] = static_cast<int>(number);
    }
    return true;
}

// The engine takes no lone surrogates, which carry the bytes of names that are not UTF-8:
// it is given the private-use characters U+100080 to U+1000FF in their place, where the
// texts hold none of those already.
bool HoldsStandIns(const wxString& text)
{
    for (const wxUniChar c : text)
        if (c.GetValue() >= 0x100080 && c.GetValue() <= 0x1000FF)
            return true;
    return false;
}

wxString ForTheEngine(const wxString& text)
{
    wxString mapped;
    for (const wxUniChar c : text)
        mapped += c.GetValue() >= 0xDC80 && c.GetValue() <= 0xDCFF ? wxUniChar(c.GetValue() - 0xDC00 + 0x100000) : c;
    return mapped;
}

// The engine backtracks: it is asked only where that stays quick.
bool SmallEnoughForTheEngine(const wxString& pattern, const wxString& name)
{
    int repetitions = 0;
    for (size_t i = 0; i < pattern.length(); ++i)
        if (pattern[i] == '*' || pattern[i] == '?' || pattern[i] == '{')
            ++repetitions;
    return name.length() <= 12 && repetitions <= 6 && pattern.find(wxUniChar(0)) == wxString::npos &&
           name.find(wxUniChar(0)) == wxString::npos;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    // File names have at most 255 bytes; so has a filter that can match one.
    for (const std::string& line : lines)
    {
        if (line.size() > 255)
            return 0;
    }
    if (lines.size() > 9)
        lines.resize(9);

    // Names and filters are read as mosr reads them: bytes that are not UTF-8 are kept.
    const wxString pattern = FileNameBytes::FromBytes(lines[0]);
    const wxString expression = ExpressionOf(pattern);
    Data::SourcesRegEx regEx;
    if (!regEx.Compile(pattern))
        return 0;

    for (size_t i = 1; i < lines.size(); ++i)
    {
        const wxString name = FileNameBytes::FromBytes(lines[i]);
        int row = 0;
        int column = 0;
        int index = 0;
        const bool matched = regEx.Match(name, row, column, index);
        // Numbers are read only for placeholders that the filter has, and never below 0.
        const int values[] = {row, column, index};
        const int groups[] = {regEx.GetRowGroup(), regEx.GetColumnGroup(), regEx.GetIndexGroup()};
        for (int k = 0; k < 3; ++k)
        {
            if (values[k] < -1 || (!matched && values[k] != -1) || (groups[k] < 0 && values[k] != -1) ||
                (matched && groups[k] >= 0 && values[k] < 0))
                std::abort();
        }

        // The same verdict and numbers as the regular expression.
        if (!SmallEnoughForTheEngine(pattern, name))
            continue;
        if (HoldsStandIns(expression) || HoldsStandIns(name))
            continue;
        int expected[3];
        bool decided = true;
        const bool expectedMatch = ReferenceMatch(regEx, ForTheEngine(expression), ForTheEngine(name), expected, decided);
        if (!decided)
            continue;
        if (matched != expectedMatch)
            std::abort();
        for (int k = 0; matched && k < 3; ++k)
            if (values[k] != expected[k])
                std::abort();
    }
    return 0;
}
