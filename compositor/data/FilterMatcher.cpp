#include "data/FilterMatcher.h"

#include <algorithm>

namespace Data
{

namespace
{

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// For every position p, the end of the run of digits that starts there (p itself when
// the character at p is no digit).
std::vector<size_t> DigitRunEnds(const wchar_t* name, size_t length)
{
    std::vector<size_t> ends(length + 1, length);
    for (size_t p = length; p-- > 0;)
        ends[p] = IsDigit(name[p]) ? ends[p + 1] : p;
    return ends;
}

// For every position q, the start of the run of digits that ends just before q (q itself
// when the character before q is no digit).
std::vector<size_t> DigitRunStarts(const wchar_t* name, size_t length)
{
    std::vector<size_t> starts(length + 1, 0);
    for (size_t q = 1; q <= length; ++q)
        starts[q] = IsDigit(name[q - 1]) ? starts[q - 1] : q;
    return starts;
}

const size_t Unbounded = static_cast<size_t>(-1);

} // namespace

void FilterMatcher::Build(const wxString& filter, const std::vector<wxString>& placeholders)
{
    pieces.clear();
    minimumLength = 0;
    size_t i = 0;
    while (i < filter.length())
    {
        bool placeholder = false;
        for (const wxString& name : placeholders)
        {
            if (filter.compare(i, name.length(), name) == 0)
            {
                Piece piece;
                piece.kind = Kind::Digits;
                pieces.push_back(piece);
                ++minimumLength;
                i += name.length();
                placeholder = true;
                break;
            }
        }
        if (placeholder)
            continue;

        const wxUniChar c = filter[i];
        if (c == '*' || c == '?')
        {
            // A run of wildcards is one piece: with a "*" in it any text, else at most as
            // many characters as it has "?" (as many as a regular expression can count).
            size_t end = i;
            bool star = false;
            while (end < filter.length() && (filter[end] == '*' || filter[end] == '?'))
                star = filter[end++] == '*' || star;
            Piece piece;
            piece.kind = Kind::Any;
            piece.maxLength = star ? Unbounded : std::min<size_t>(end - i, 65535);
            pieces.push_back(piece);
            i = end;
            continue;
        }

        Piece piece;
        piece.kind = Kind::Literal;
        piece.character = static_cast<wchar_t>(c.GetValue());
        pieces.push_back(piece);
        ++minimumLength;
        ++i;
    }
}

std::vector<std::vector<char>> FilterMatcher::Reach(const wchar_t* name, size_t length,
                                                    const std::vector<char>& ends) const
{
    const std::vector<size_t> runEnds = DigitRunEnds(name, length);
    std::vector<std::vector<char>> rows(pieces.size() + 1);
    rows[pieces.size()] = ends;
    // The nearest position at or after each one from which the next piece reaches an end.
    std::vector<size_t> nextReaching(length + 2);
    for (size_t k = pieces.size(); k-- > 0;)
    {
        const std::vector<char>& after = rows[k + 1];
        std::vector<char>& row = rows[k];
        row.assign(length + 1, 0);
        const Piece& piece = pieces[k];
        if (piece.kind == Kind::Literal)
        {
            for (size_t p = 0; p < length; ++p)
                row[p] = name[p] == piece.character && after[p + 1];
            continue;
        }
        nextReaching[length + 1] = Unbounded;
        for (size_t q = length + 1; q-- > 0;)
            nextReaching[q] = after[q] ? q : nextReaching[q + 1];
        for (size_t p = 0; p <= length; ++p)
        {
            if (piece.kind == Kind::Any)
            {
                const size_t last = piece.maxLength == Unbounded ? length : std::min(length, p + piece.maxLength);
                row[p] = nextReaching[p] <= last;
            }
            else
            {
                // At least one digit, at most the whole run that starts here.
                row[p] = p < length && nextReaching[p + 1] <= runEnds[p];
            }
        }
    }
    return rows;
}

bool FilterMatcher::Find(const wxString& name, std::vector<Capture>& captures) const
{
    captures.clear();
    // Every literal and every placeholder takes a character of its own. Characters, not
    // bytes: some file systems give names of more than 255 bytes.
    if (name.length() < minimumLength)
        return false;
    const std::wstring text = name.ToStdWstring();
    const wchar_t* chars = text.data();
    const size_t length = text.size();

    // The leftmost start: the first position from which the whole filter matches something.
    const std::vector<std::vector<char>> anyEnd = Reach(chars, length, std::vector<char>(length + 1, 1));
    const std::vector<char>& starts = anyEnd[0];
    const auto startAt = std::find(starts.begin(), starts.end(), 1);
    if (startAt == starts.end())
        return false;
    const size_t start = static_cast<size_t>(startAt - starts.begin());

    // The longest match from there: every position that the pieces reach one by one.
    const std::vector<size_t> runStarts = DigitRunStarts(chars, length);
    std::vector<char> reached(length + 1, 0);
    reached[start] = 1;
    std::vector<char> next(length + 1);
    // The nearest reached position at or before each one.
    std::vector<size_t> lastReached(length + 1);
    for (const Piece& piece : pieces)
    {
        std::fill(next.begin(), next.end(), 0);
        if (piece.kind == Kind::Literal)
        {
            for (size_t p = 0; p < length; ++p)
                next[p + 1] = reached[p] && chars[p] == piece.character;
        }
        else
        {
            size_t last = Unbounded;
            for (size_t q = 0; q <= length; ++q)
            {
                if (reached[q])
                    last = q;
                lastReached[q] = last;
            }
            for (size_t q = 0; q <= length; ++q)
            {
                if (piece.kind == Kind::Any)
                    next[q] = lastReached[q] != Unbounded &&
                              (piece.maxLength == Unbounded || q - lastReached[q] <= piece.maxLength);
                else
                    next[q] = q > 0 && lastReached[q - 1] != Unbounded && lastReached[q - 1] >= runStarts[q];
            }
        }
        reached.swap(next);
    }
    size_t end = length;
    while (!reached[end])
        --end;

    // Within [start, end), each piece in turn takes the most that still lets the rest end
    // exactly at end, as a backtracking engine's greedy repetitions do.
    std::vector<char> onlyEnd(length + 1, 0);
    onlyEnd[end] = 1;
    const std::vector<std::vector<char>> toEnd = Reach(chars, length, onlyEnd);
    const std::vector<size_t> runEnds = DigitRunEnds(chars, length);
    size_t p = start;
    for (size_t k = 0; k < pieces.size(); ++k)
    {
        const Piece& piece = pieces[k];
        const std::vector<char>& after = toEnd[k + 1];
        if (piece.kind == Kind::Literal)
        {
            ++p;
            continue;
        }
        const size_t first = piece.kind == Kind::Digits ? p + 1 : p;
        size_t q = piece.kind == Kind::Digits
                       ? runEnds[p]
                       : (piece.maxLength == Unbounded ? length : std::min(length, p + piece.maxLength));
        while (q > first && !after[q])
            --q;
        if (piece.kind == Kind::Digits)
            captures.push_back(Capture{p, q - p});
        p = q;
    }
    return true;
}

} // namespace Data
