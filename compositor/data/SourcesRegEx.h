#pragma once

#include <wx/string.h>

#include "data/FilterMatcher.h"
#include "misc/Object.h"

namespace Data
{

// The file-name part of a -sources filter: "*" and "?" are wildcards, "{row}", "{col}"
// and "{index}" capture decimal numbers, every other character stands for itself.
class SourcesRegEx : public Object
{
public:
    // False when a placeholder occurs more than once.
    bool Compile(const wxString& pattern);
    // True when the filter occurs anywhere in the name; the outputs are -1 unless their
    // placeholder is part of the filter. Takes time in proportion to the name's length
    // times the filter's; a name shorter than the filter's literal characters and
    // placeholders is refused at once.
    bool Match(const wxString& name, int& row, int& column, int& index);

    static bool CheckPlaceholders(const wxString& pattern);
    void DetermineGroupOrder(const wxString& pattern);

    int GetRowGroup() const { return rowGroup; }
    int GetColumnGroup() const { return columnGroup; }
    int GetIndexGroup() const { return indexGroup; }

private:
    FilterMatcher matcher;
    int rowGroup = -1;
    int columnGroup = -1;
    int indexGroup = -1;
};

} // namespace Data
