#include "core/MarkupScan.h"

#include <QString>
#include <QStringDecoder>

#include <optional>
#include <string_view>

#include "core/CallStack.h"

namespace Core
{

namespace
{

// The scan runs over bytes of an encoding whose bytes below 128 are always ASCII characters, or
// over the UTF-16 code units that Qt's reader decodes. Markup is ASCII either way; in UTF-16 no
// code unit below 128 is part of another character, whatever surrogates stand around it.
template <typename Char>
class Scanner
{
public:
    using Text = std::basic_string_view<Char>;
    static constexpr size_t None = Text::npos;

    explicit Scanner(Text scanned) : text(scanned) {}

    bool StartsWith(size_t at, std::string_view prefix) const
    {
        if (text.size() - at < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (text[at + i] != Char(prefix[i]))
                return false;
        return true;
    }

    size_t Find(std::string_view what, size_t at) const
    {
        for (; (at = text.find(Char(what[0]), at)) != None; ++at)
            if (StartsWith(at, what))
                return at;
        return None;
    }

    size_t FindFirstOf(std::string_view set, size_t at) const
    {
        for (; at < text.size(); ++at)
            if (text[at] < 128 && set.find(char(text[at])) != std::string_view::npos)
                return at;
        return None;
    }

    // The value of the encoding pseudo-attribute of an XML declaration at the start of the text,
    // and where the declaration ends. False when the declaration is not one that a parser
    // reads: the reader then refuses the document, or reads it otherwise than the scan would.
    bool ReadDeclaration(QString& encoding, size_t& end) const
    {
        encoding.clear();
        end = 0;
        const auto isSpace = [this](size_t at) {
            return at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n');
        };
        if (!StartsWith(0, "<?xml") || !isSpace(5))
            return true;
        size_t at = 5;
        for (;;)
        {
            while (isSpace(at))
                ++at;
            if (StartsWith(at, "?>"))
            {
                end = at + 2;
                return true;
            }
            // name = "value" or name = 'value'
            const size_t nameStart = at;
            while (at < text.size() && !isSpace(at) && text[at] != '=' && text[at] != '?')
                ++at;
            const Text name = text.substr(nameStart, at - nameStart);
            while (isSpace(at))
                ++at;
            if (name.empty() || at >= text.size() || text[at] != '=')
                return false;
            ++at;
            while (isSpace(at))
                ++at;
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                return false;
            const Char quote = text[at++];
            const size_t valueEnd = text.find(quote, at);
            if (valueEnd == None)
                return false;
            if (Scanner(name).StartsWith(0, "encoding") && name.size() == 8)
            {
                for (size_t i = at; i < valueEnd; ++i)
                    encoding += QChar(char16_t(text[i]));
            }
            at = valueEnd + 1;
        }
    }

    MarkupScan Scan(size_t at, int maxAttributes) const
    {
        // Moves past the next `end`, or to the end of the text when there is none.
        const auto skipPast = [this, &at](std::string_view end) {
            at = Find(end, at);
            at = at == None ? text.size() : at + end.size();
        };

        while ((at = text.find(Char('<'), at)) != None)
        {
            if (StartsWith(at, "<!--"))
            {
                at += 4;
                skipPast("-->");
            }
            else if (StartsWith(at, "<![CDATA["))
            {
                at += 9;
                skipPast("]]>");
            }
            else if (StartsWith(at, "<!DOCTYPE"))
                return MarkupScan::HasDoctype;
            else if (StartsWith(at, "<!"))
                return MarkupScan::NotXml;
            else if (StartsWith(at, "<?"))
            {
                at += 2;
                skipPast("?>");
            }
            else if (StartsWith(at, "</"))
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
                    at = FindFirstOf("=\"'>", at);
                    if (at == None)
                        return MarkupScan::Plain;
                    const char found = char(text[at++]);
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

private:
    Text text;
};

MarkupScan ScanDecoded(const QString& text, size_t from, int maxAttributes)
{
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.constData()), size_t(text.size()));
    return Scanner<char16_t>(units).Scan(from, maxAttributes);
}

} // namespace

MarkupScan ScanMarkup(const QByteArray& content, int maxAttributes)
try
{
    // The text is read as Qt's XML reader reads it. The reader decodes the bytes in the encoding
    // that their first characters show (UTF-8 when they show none); an encoding named in the
    // XML declaration then decodes all of the bytes afresh, and reading goes on at the same
    // character after the declaration. Each decoder keeps what it cannot decode as it is or
    // replaces it (an unpaired surrogate in UTF-16 stays one): the scan uses the same decoders on
    // the whole text. UTF-8 is scanned in its bytes, where markup is the same ASCII.
    const QStringConverter::Encoding detected =
        QStringConverter::encodingForData(content, u'<').value_or(QStringConverter::Utf8);
    QString decoded;
    QString declared;
    size_t declarationEnd = 0;
    if (detected == QStringConverter::Utf8)
    {
        const std::string_view bytes(content.constData(), size_t(content.size()));
        const std::string_view bom("\xEF\xBB\xBF");
        const size_t start = bytes.substr(0, 3) == bom ? 3 : 0;
        if (!Scanner<char>(bytes.substr(start)).ReadDeclaration(declared, declarationEnd))
            return MarkupScan::NotXml;
        if (declared.isEmpty() || QStringConverter::encodingForName(declared.toUtf8().constData()) ==
                                      std::optional(QStringConverter::Utf8))
        {
            return Scanner<char>(bytes).Scan(start + declarationEnd, maxAttributes);
        }
    }
    else
    {
        decoded = QStringDecoder(detected).decode(content);
        const std::u16string_view units(reinterpret_cast<const char16_t*>(decoded.constData()), size_t(decoded.size()));
        if (!Scanner<char16_t>(units).ReadDeclaration(declared, declarationEnd))
            return MarkupScan::NotXml;
        if (declared.isEmpty())
            return ScanDecoded(decoded, declarationEnd, maxAttributes);
    }

    // A declared encoding that Qt does not know fails the reader; one that it knows decodes the
    // whole file again, the declaration's bytes included.
    QStringDecoder decoder(declared.toUtf8().constData());
    if (!decoder.isValid())
        return MarkupScan::NotXml;
    decoded = decoder.decode(content);
    return ScanDecoded(decoded, declarationEnd, maxAttributes);
}
MR_CALL_STACK("ScanMarkup")

} // namespace Core
