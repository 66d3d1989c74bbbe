#pragma once

#include <QByteArray>

namespace Core
{

enum class MarkupScan
{
    Plain,             // no document type declaration, no element above the attribute limit
    HasDoctype,        // a document type declaration
    TooManyAttributes, // a start tag with more than maxAttributes attributes
    NotXml             // a "<!" that opens no comment, CDATA section or document type
};

// One pass over an XML file's bytes that looks for what Qt's XML reader takes time for that
// grows with the square of its count: attributes of one element, and the declarations of a
// document type. Comments, processing instructions, CDATA sections and quoted attribute values
// are skipped as a parser skips them, so that a well-formed file gets an exact count. Other
// faults are left to the parser that reads the file afterwards. Takes time linear in the size.
MarkupScan ScanMarkup(const QByteArray& content, int maxAttributes);

} // namespace Core
