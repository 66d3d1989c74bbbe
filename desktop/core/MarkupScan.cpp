#include "core/MarkupScan.h"

#include <QStringDecoder>

#include <optional>
#include <string_view>

#include "core/CallStack.h"

namespace Core
{

namespace
{

bool StartsWith(std::string_view text, size_t at, std::string_view prefix)
{
    return text.compare(at, prefix.size(), prefix) == 0;
}

// The scan over text in an encoding whose bytes below 128 are always ASCII characters.
MarkupScan ScanAscii(std::string_view text, int maxAttributes)
{
    constexpr size_t None = std::string_view::npos;
    size_t at = 0;
    // Moves past the next `end`, or to the end of the text when there is none.
    const auto skipPast = [&text, &at](std::string_view end) {
        at = text.find(end, at);
        at = at == None ? text.size() : at + end.size();
    };

    while ((at = text.find('<', at)) != None)
    {
        if (StartsWith(text, at, "<!--"))
        {
            at += 4;
            skipPast("-->");
        }
        else if (StartsWith(text, at, "<![CDATA["))
        {
            at += 9;
            skipPast("]]>");
        }
        else if (StartsWith(text, at, "<!DOCTYPE"))
            return MarkupScan::HasDoctype;
        else if (StartsWith(text, at, "<!"))
            return MarkupScan::NotXml;
        else if (StartsWith(text, at, "<?"))
        {
            at += 2;
            skipPast("?>");
        }
        else if (StartsWith(text, at, "</"))
        {
            at += 2;
            skipPast(">");
        }
        else
        {
            // A start tag: each of its attributes has one "=" outside the quoted values.
            ++at;
            int attributes = 0;
            for (;;)
            {
                at = text.find_first_of("=\"'>", at);
                if (at == None)
                    return MarkupScan::Plain;
                const char found = text[at++];
                if (found == '>')
                    break;
                if (found == '=')
                {
                    if (++attributes > maxAttributes)
                        return MarkupScan::TooManyAttributes;
                }
                else
                {
                    skipPast(std::string_view(&found, 1));
                }
            }
        }
    }
    return MarkupScan::Plain;
}

} // namespace

MarkupScan ScanMarkup(const QByteArray& content, int maxAttributes)
try
{
    // UTF-16 and UTF-32 files, recognised the way Qt's XML reader recognises them, are scanned
    // in UTF-8. In every other encoding the reader takes, markup is ASCII bytes. (In Shift_JIS
    // and similar ones a two-byte character may end in "]", which could end a CDATA section
    // early: no project is written so.)
    const std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(content, u'<');
    if (encoding && *encoding != QStringConverter::Utf8)
    {
        const QByteArray utf8 = QString(QStringDecoder(*encoding).decode(content)).toUtf8();
        return ScanAscii(std::string_view(utf8.constData(), size_t(utf8.size())), maxAttributes);
    }
    return ScanAscii(std::string_view(content.constData(), size_t(content.size())), maxAttributes);
}
MR_CALL_STACK("ScanMarkup")

} // namespace Core
