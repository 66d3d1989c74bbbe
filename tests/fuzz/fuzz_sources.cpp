// The sources filter: its translation into an expression and the matching of file names.
// The first line is the filter's file-name part, every further line a file name.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include <wx/string.h>

#include "FuzzSupport.h"
#include "data/SourcesRegEx.h"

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

    const wxString pattern = wxString::FromUTF8(lines[0].data(), lines[0].size());
    Data::SourcesRegEx::TranslatePattern(pattern);
    Data::SourcesRegEx regEx;
    if (!regEx.Compile(pattern))
        return 0;

    for (size_t i = 1; i < lines.size(); ++i)
    {
        int row = 0;
        int column = 0;
        int index = 0;
        const bool matched = regEx.Match(wxString::FromUTF8(lines[i].data(), lines[i].size()), row, column, index);
        // Numbers are read only for placeholders that the filter has, and never below 0.
        const int values[] = {row, column, index};
        const int groups[] = {regEx.GetRowGroup(), regEx.GetColumnGroup(), regEx.GetIndexGroup()};
        for (int k = 0; k < 3; ++k)
        {
            if (values[k] < -1 || (!matched && values[k] != -1) || (groups[k] < 0 && values[k] != -1))
                std::abort();
        }
        if (matched && regEx.EngineFailed())
            std::abort();
    }
    return 0;
}
