// The desktop program's scan of a project file's bytes, which runs before Qt's XML reader sees
// the file. On every document that Qt's reader reads to its end without an error, in whatever
// encoding, the scan must agree with it: a document type is found as one, and an element with
// the most attributes passes at a limit of exactly that many and fails one below.

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/MarkupScan.h"

namespace
{

struct QtVerdict
{
    bool wellFormed = false;
    bool doctype = false;
    int mostAttributes = 0; // of one element, namespace declarations counted
};

QtVerdict ReadWithQt(const QByteArray& content)
{
    QtVerdict verdict;
    QXmlStreamReader reader(content);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd() && !reader.hasError())
    {
        switch (reader.readNext())
        {
        case QXmlStreamReader::DTD:
            verdict.doctype = true;
            break;
        case QXmlStreamReader::StartElement:
            verdict.mostAttributes = std::max(
                verdict.mostAttributes, int(reader.attributes().size() + reader.namespaceDeclarations().size()));
            break;
        default:
            break;
        }
    }
    verdict.wellFormed = !reader.hasError();
    return verdict;
}

void Fail(const char* what, int limit, Core::MarkupScan scan)
{
    std::fprintf(stderr, "the scan disagrees with Qt's reader: %s (limit %d, scan %d)\n", what, limit, int(scan));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    const Core::MarkupScan unlimited = Core::ScanMarkup(content, INT_MAX);
    if (unlimited == Core::MarkupScan::TooManyAttributes)
        Fail("too many attributes without a limit", INT_MAX, unlimited);

    const QtVerdict qt = ReadWithQt(content);
    if (!qt.wellFormed)
        return 0;
    if (qt.doctype)
    {
        if (unlimited != Core::MarkupScan::HasDoctype)
            Fail("document type not found", INT_MAX, unlimited);
        return 0;
    }
    const Core::MarkupScan atLimit = Core::ScanMarkup(content, qt.mostAttributes);
    if (atLimit != Core::MarkupScan::Plain)
        Fail("a well-formed document without a document type is refused", qt.mostAttributes, atLimit);
    if (qt.mostAttributes > 0)
    {
        const Core::MarkupScan belowLimit = Core::ScanMarkup(content, qt.mostAttributes - 1);
        if (belowLimit != Core::MarkupScan::TooManyAttributes)
            Fail("the element with the most attributes passes below their count", qt.mostAttributes - 1, belowLimit);
    }
    return 0;
}
