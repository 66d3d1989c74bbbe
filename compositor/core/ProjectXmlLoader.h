#pragma once

#include <cstddef>
#include <wx/string.h>
#include <wx/xml/xml.h>

namespace Core
{

// Loads a project file into an XML document in time and memory linear in its size.
//
// Only a regular file of at most MaxFileSize bytes is read, and it is parsed in one
// pass; elements nested deeper than MaxDepth (the root counting as 1) end the parse at
// once, and so do an element with more than MaxAttributes attributes and a document
// type declaration (real projects have neither). The tree is the one that the XML
// library's own loader builds: element, text, CDATA, comment and processing-instruction
// nodes under a document node, texts as UTF-8 decoded, text pieces made only of white
// space dropped.
class ProjectXmlLoader
{
public:
    static constexpr long long MaxFileSize = 64LL << 20;
    static constexpr int MaxDepth = 32;
    static constexpr int MaxAttributes = 64;

    enum class Result
    {
        Loaded,
        CannotOpen,
        NotRegular,
        TooLarge,
        TooDeep,
        TooManyAttributes,
        HasDoctype,
        NotWellFormed
    };

    // Loads the file (its name as UTF-8) into document. On failure the document is
    // left empty and error holds the message that the project reader reports.
    static Result Load(const wxString& file, wxXmlDocument& document, wxString& error);

    // Parses a document held in memory; the same rules except for the file checks.
    static Result Parse(const char* data, size_t size, wxXmlDocument& document);

    // The message that the project reader reports for a result; size is the file's size.
    static wxString Message(Result result, long long size);
};

} // namespace Core
