/*
 * Turns a file-name filter into a matcher and reads the placeholders' numbers back out of the
 * names it matches. Compile comes first: it refuses a repeated placeholder, ranks those present by
 * position and builds the matcher from the same pattern. Match uses each rank as an index into the
 * captures, so ranks and matcher have to stem from one pattern.
 */
#include "data/SourcesRegEx.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace Data
{

namespace
{

const wxString g_RowPlaceholder = "{row}";
const wxString g_ColumnPlaceholder = "{col}";
const wxString g_IndexPlaceholder = "{index}";

int CountOccurrences(const wxString& text, const wxString& part)
{
    int count = 0;
    // The part must not be empty, or the search would find the same place forever.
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
    // Positions differ, so they alone decide the order. Ranks count from 0: "{col}_{row}" has its
    // placeholders at 0 and 6, which gives columnGroup 0, rowGroup 1 and indexGroup -1.
    std::sort(present.begin(), present.end());
    for (size_t rank = 0; rank < present.size(); ++rank)
        *present[rank].second = static_cast<int>(rank);
}

bool SourcesRegEx::Compile(const wxString& pattern)
{
    // A refused pattern leaves the ranks and the matcher of the previous one in place.
    if (!CheckPlaceholders(pattern))
        return false;
    DetermineGroupOrder(pattern);
    matcher.Build(pattern, {g_RowPlaceholder, g_ColumnPlaceholder, g_IndexPlaceholder});
    return true;
}

bool SourcesRegEx::Match(const wxString& name, int& row, int& column, int& index)
{
    row = -1;
    column = -1;
    index = -1;
    std::vector<FilterMatcher::Capture> captures;
    if (!matcher.Find(name, captures))
        return false;

    // The placeholders' ranks are their places in the filter, as are the captures.
    int values[3] = {-1, -1, -1};
    const int ranks[3] = {rowGroup, columnGroup, indexGroup};
    for (int k = 0; k < 3; ++k)
    {
        if (ranks[k] < 0 || static_cast<size_t>(ranks[k]) >= captures.size())
            continue;
        // Leading zeros are allowed; a number too large for a grid position does not
        // count as a match.
        long long number = 0;
        const FilterMatcher::Capture& capture = captures[ranks[k]];
        for (size_t i = capture.start; i < capture.start + capture.length; ++i)
        {
            number = number * 10 + (name[i].GetValue() - '0');
            // Checked after each digit, so the next multiplication by ten cannot overflow. "007"
            // gives 7; "2147483648" is refused with all outputs still -1.
            if (number > INT_MAX)
                return false;
        }
        values[k] = static_cast<int>(number);
    }
    row = values[0];
    column = values[1];
    index = values[2];
    return true;
}

} // namespace Data
