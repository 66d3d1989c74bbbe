#pragma once

#include <cstddef>
#include <vector>
#include <wx/string.h>

namespace Data
{

// Matches file names against a -sources filter in time proportional to the name's length
// times the filter's, whatever the filter: a table over (piece of the filter, position in
// the name) replaces the backtracking of a regular-expression engine, which can take
// exponential time on names of digits or repeated characters. A name shorter than the
// filter's literal characters and placeholders together is refused before any table is
// built, so that a filter longer than any file name costs nothing per name.
//
// A filter is a row of pieces: literal characters (every character that is not a wildcard
// or a placeholder, "|", "^", "$", "\" and brackets included), "*" (any text), a run of k
// "?" (at most k characters; a run of wildcards with a "*" in it is one "*") and the
// placeholders, which take one or more decimal digits. A match may lie anywhere in the
// name. The one taken is the same that the filter's regular expression gives: it starts
// as far left as possible, of the matches that start there it is the longest, and within
// it every piece takes as many characters as the pieces after it leave, from left to right.
class FilterMatcher
{
public:
    // A run of digits that a placeholder took: its first character and its length.
    struct Capture
    {
        size_t start = 0;
        size_t length = 0;
    };

    // The pieces of the filter; each of the placeholders (written as given) takes digits.
    void Build(const wxString& filter, const std::vector<wxString>& placeholders);

    // Whether the filter occurs in the name; captures gets one entry per placeholder of the
    // filter, in the order in which they stand in it.
    bool Find(const wxString& name, std::vector<Capture>& captures) const;

private:
    enum class Kind
    {
        Literal,
        Any,    // up to maxLength characters of any kind
        Digits  // one or more of "0" to "9"
    };
    struct Piece
    {
        Kind kind = Kind::Literal;
        wchar_t character = 0;
        size_t maxLength = 0;
    };

    // From which positions the pieces from the given one on reach one of the given ends:
    // a row of flags over the name's positions 0 to n for each piece, the last row being
    // the ends themselves.
    std::vector<std::vector<char>> Reach(const wchar_t* name, size_t length, const std::vector<char>& ends) const;

    std::vector<Piece> pieces;
    // The fewest characters that a match takes: one per literal and per placeholder.
    size_t minimumLength = 0;
};

} // namespace Data
