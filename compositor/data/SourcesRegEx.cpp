#include "data/SourcesRegEx.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>
#include <wx/log.h>

namespace Data
{

namespace
{

const wxString g_RowPlaceholder = "{row}";
const wxString g_ColumnPlaceholder = "{col}";
const wxString g_IndexPlaceholder = "{index}";
const wxString g_NumberGroup = "(\\d+)";

// Collects the errors that the regular-expression class logs, instead of letting them
// reach standard error with a time stamp: its result alone cannot tell a name that does
// not match from a search that the engine gave up (for example at its match limit).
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

int CountOccurrences(const wxString& text, const wxString& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != wxString::npos; at = text.find(part, at + part.length()))
        ++count;
    return count;
}

} // namespace

bool SourcesRegEx::CheckPlaceholders(const wxString& pattern)
{
    return CountOccurrences(pattern, g_RowPlaceholder) <= 1 &&
           CountOccurrences(pattern, g_ColumnPlaceholder) <= 1 &&
           CountOccurrences(pattern, g_IndexPlaceholder) <= 1;
}

void SourcesRegEx::DetermineGroupOrder(const wxString& pattern)
{
    // The placeholders present, by their position in the pattern: the first
    // one is capture group 1, and so on.
    std::vector<std::pair<size_t, int*>> present;
    const std::pair<const wxString*, int*> placeholders[] = {
        {&g_RowPlaceholder, &rowGroup}, {&g_ColumnPlaceholder, &columnGroup}, {&g_IndexPlaceholder, &indexGroup}};
    for (const auto& placeholder : placeholders)
    {
        *placeholder.second = -1;
        size_t at = pattern.find(*placeholder.first);
        if (at != wxString::npos)
            present.emplace_back(at, placeholder.second);
    }
    std::sort(present.begin(), present.end());
    for (size_t rank = 0; rank < present.size(); ++rank)
        *present[rank].second = static_cast<int>(rank);
}

wxString SourcesRegEx::TranslatePattern(const wxString& pattern)
{
    // A backslash in a file name on our platform is an ordinary character, so it is
    // escaped together with the characters that would otherwise form classes, groups,
    // repetitions or quantifiers.
    const wxString special = "\\[].+-=(){}";
    const wxString placeholders[] = {g_RowPlaceholder, g_ColumnPlaceholder, g_IndexPlaceholder};
    wxString expression;
    expression.reserve(pattern.length() * 2);
    size_t i = 0;
    while (i < pattern.length())
    {
        // A placeholder captures a decimal number.
        bool placeholder = false;
        for (const wxString& name : placeholders)
        {
            if (pattern.compare(i, name.length(), name) == 0)
            {
                expression += g_NumberGroup;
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
            // A run of wildcards becomes one repetition: with a "*" in it, any text;
            // k "?" alone, at most k characters. Written one by one, they would make the
            // engine try every way of sharing a name among them.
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

bool SourcesRegEx::Compile(const wxString& pattern)
{
    if (!CheckPlaceholders(pattern))
        return false;
    DetermineGroupOrder(pattern);

    const wxString expression = TranslatePattern(pattern);
    EngineErrors errors;
    if (!regEx.Compile(expression, wxRE_ADVANCED))
        return false;
    // "(?![\s\S])" holds only at the very end of the text and, unlike "$", is
    // not switched off by wxRE_NOTEOL.
    return endAnchoredRegEx.Compile("(?:" + expression + ")(?![\\s\\S])", wxRE_ADVANCED);
}

bool SourcesRegEx::ReadGroup(wxRegEx& expression, const wxString& text, int rank, int& value)
{
    if (rank < 0)
        return true;
    const wxString digits = expression.GetMatch(text, rank + 1);
    // A placeholder in an alternative that took no part keeps -1.
    if (digits.empty())
        return true;
    long number = 0;
    if (!digits.ToLong(&number, 10) || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool SourcesRegEx::Match(const wxString& name, int& row, int& column, int& index)
{
    row = -1;
    column = -1;
    index = -1;
    engineFailed = false;
    EngineErrors errors;

    // The filter's meaning is the leftmost match and, of the matches that start
    // there, the longest one. The regex engine stops at the first match that
    // its backtracking finds: it starts at the same leftmost position (every
    // earlier position has been tried in full and failed) but may end earlier,
    // e.g. "a|a(\d+)" stops after "a" in "a12". So the text is searched once,
    // and then, from the longest end down to just past the first match's end,
    // the end-anchored expression is tried on the text cut at that end. Its
    // first match never starts before the leftmost start; starting there, it
    // is a match that ends at the cut, so the first such cut is the longest
    // match. "$" must not match at a cut that is not the real end, hence
    // wxRE_NOTEOL. Within a match of fixed extent the engine gives earlier
    // wildcards and groups the most characters, as leftmost-longest engines
    // do; among alternatives that span the same extent the first one wins.
    if (!regEx.Matches(name))
    {
        engineFailed = errors.Occurred();
        return false;
    }
    size_t start = 0;
    size_t length = 0;
    if (!regEx.GetMatch(&start, &length, 0))
        return false;

    wxRegEx* matched = &regEx;
    wxString matchedText = name;
    for (size_t end = name.length(); end > start + length; --end)
    {
        const wxString cut = name.Left(end);
        const int flags = end < name.length() ? wxRE_NOTEOL : 0;
        size_t cutStart = 0;
        size_t cutLength = 0;
        if (endAnchoredRegEx.Matches(cut, flags) && endAnchoredRegEx.GetMatch(&cutStart, &cutLength, 0) &&
            cutStart == start)
        {
            matched = &endAnchoredRegEx;
            matchedText = cut;
            break;
        }
        // Without every shorter cut tried, the longest match is not known.
        if (errors.Occurred())
        {
            engineFailed = true;
            return false;
        }
    }

    // A number too large for a grid position does not count as a match.
    int rowValue = -1;
    int columnValue = -1;
    int indexValue = -1;
    if (!ReadGroup(*matched, matchedText, rowGroup, rowValue) ||
        !ReadGroup(*matched, matchedText, columnGroup, columnValue) ||
        !ReadGroup(*matched, matchedText, indexGroup, indexValue))
        return false;
    row = rowValue;
    column = columnValue;
    index = indexValue;
    return true;
}

} // namespace Data
