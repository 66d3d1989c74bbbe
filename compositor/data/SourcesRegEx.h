#pragma once

#include <wx/regex.h>
#include <wx/string.h>

#include "misc/Object.h"

namespace Data
{

// The file-name part of a -sources filter as a regular expression: "*" and
// "?" are wildcards, "{row}", "{col}" and "{index}" capture decimal numbers.
class SourcesRegEx : public Object
{
public:
    bool Compile(const wxString& pattern);
    // True when the expression occurs anywhere in the name; the outputs are -1
    // unless their placeholder is part of the filter.
    bool Match(const wxString& name, int& row, int& column, int& index);
    // Whether the last Match failed because the engine gave up, not because the name
    // does not match.
    bool EngineFailed() const { return engineFailed; }

    static bool CheckPlaceholders(const wxString& pattern);
    void DetermineGroupOrder(const wxString& pattern);
    // The expression that the pattern stands for.
    static wxString TranslatePattern(const wxString& pattern);

    int GetRowGroup() const { return rowGroup; }
    int GetColumnGroup() const { return columnGroup; }
    int GetIndexGroup() const { return indexGroup; }

private:
    // Reads the number that a placeholder captured; false when it does not fit an int.
    static bool ReadGroup(wxRegEx& expression, const wxString& text, int rank, int& value);

    wxRegEx regEx;
    int rowGroup = -1;
    int columnGroup = -1;
    int indexGroup = -1;
    // The same expression, forced to end at the end of the text it is given.
    wxRegEx endAnchoredRegEx;
    bool engineFailed = false;
};

} // namespace Data
