#include "misc/FileNameBytes.h"

#include <cstring>
#include <cwchar>
#include <wx/strconv.h>

namespace FileNameBytes
{

namespace
{

// Where the conversion puts the bytes that are not UTF-8: lone low surrogates, which no
// valid UTF-8 (and so no project file or other text) can hold, so that a name read as
// text never turns into other bytes. Every such byte is 0x80 or above.
const wxUint32 FirstByteCharacter = 0xDC00;

bool IsByteCharacter(wxUint32 code)
{
    return code >= FirstByteCharacter + 0x80 && code < FirstByteCharacter + 0x100;
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the text (shortest form, no surrogate, at most
// U+10FFFF) and its character; 0 when there is none.
size_t DecodeOne(const unsigned char* text, size_t length, wxUint32& code)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
    {
        code = lead;
        return 1;
    }
    size_t count = 0;
    wxUint32 minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        count = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        count = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        count = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    }
    else
        return 0;
    if (length < count)
        return 0;
    for (size_t i = 1; i < count; ++i)
    {
        if (!IsContinuation(text[i]))
            return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return count;
}

// Hands every character of the bytes to `take`, in order, until it returns false: each
// valid UTF-8 sequence as its character, each other byte as a byte character of its own.
// Allocates nothing.
template <typename Take>
void DecodeBytes(const unsigned char* bytes, size_t length, Take take)
{
    for (size_t at = 0; at < length;)
    {
        wxUint32 code = 0;
        size_t count = DecodeOne(bytes + at, length - at, code);
        if (count == 0)
        {
            code = FirstByteCharacter + bytes[at];
            count = 1;
        }
        if (!take(code))
            return;
        at += count;
    }
}

size_t EncodeOne(wxUint32 code, unsigned char* out)
{
    if (IsByteCharacter(code))
    {
        out[0] = static_cast<unsigned char>(code - FirstByteCharacter);
        return 1;
    }
    if (code < 0x80)
    {
        out[0] = static_cast<unsigned char>(code);
        return 1;
    }
    if (code < 0x800)
    {
        out[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code >= 0xD800 && code <= 0xDFFF)
        return 0;
    if (code < 0x10000)
    {
        out[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 3;
    }
    if (code <= 0x10FFFF)
    {
        out[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        return 4;
    }
    return 0;
}

// The most bytes that ShowOne writes for one character.
constexpr size_t MostShownBytes = 8;

// One character of a name as the console shows it, written into `shown` without allocating:
// a byte that is not UTF-8 (a byte character) and a control character as "\xHH", a
// control of the second set by its two UTF-8 bytes, so that every "\xHH" stands for one
// byte of the name, a backslash as "\\", anything else as its UTF-8 bytes. Returns the
// length; 0 for a surrogate that stands for no byte.
size_t ShowOne(wxUint32 code, char* shown)
{
    static const char Hex[] = "0123456789ABCDEF";
    auto byte = [shown](size_t at, unsigned value) {
        shown[at] = '\\';
        shown[at + 1] = 'x';
        shown[at + 2] = Hex[(value >> 4) & 0xF];
        shown[at + 3] = Hex[value & 0xF];
    };
    if (IsByteCharacter(code))
    {
        byte(0, code - FirstByteCharacter);
        return 4;
    }
    if (code == '\\')
    {
        shown[0] = shown[1] = '\\';
        return 2;
    }
    if (code < 0x20 || code == 0x7F)
    {
        byte(0, code);
        return 4;
    }
    if (code >= 0x80 && code <= 0x9F)
    {
        byte(0, 0xC0 | (code >> 6));
        byte(4, 0x80 | (code & 0x3F));
        return 8;
    }
    return EncodeOne(code, reinterpret_cast<unsigned char*>(shown));
}

// UTF-8 in which every byte outside a valid sequence becomes a character of its own and
// back. The library's own lenient UTF-8 reads old five- and six-byte forms as characters
// that no UTF-8 text can show, and a few byte strings do not come back from it.
class ByteKeepingUtf8 : public wxMBConv
{
public:
    size_t ToWChar(wchar_t* destination, size_t destinationLength, const char* source,
                   size_t sourceLength = wxNO_LEN) const override
    {
        // Without a length the text ends with its NUL, which is converted too.
        if (sourceLength == wxNO_LEN)
            sourceLength = std::strlen(source) + 1;
        size_t written = 0;
        bool fits = true;
        DecodeBytes(reinterpret_cast<const unsigned char*>(source), sourceLength, [&](wxUint32 code) {
            if (destination)
            {
                if (written >= destinationLength)
                {
                    fits = false;
                    return false;
                }
                destination[written] = static_cast<wchar_t>(code);
            }
            ++written;
            return true;
        });
        return fits ? written : wxCONV_FAILED;
    }

    size_t FromWChar(char* destination, size_t destinationLength, const wchar_t* source,
                     size_t sourceLength = wxNO_LEN) const override
    {
        if (sourceLength == wxNO_LEN)
            sourceLength = std::wcslen(source) + 1;
        size_t written = 0;
        for (size_t i = 0; i < sourceLength; ++i)
        {
            unsigned char encoded[4];
            const size_t count = EncodeOne(static_cast<wxUint32>(source[i]), encoded);
            if (count == 0)
                return wxCONV_FAILED;
            if (destination)
            {
                if (written + count > destinationLength)
                    return wxCONV_FAILED;
                std::memcpy(destination + written, encoded, count);
            }
            written += count;
        }
        return written;
    }

    wxMBConv* Clone() const override { return new ByteKeepingUtf8; }
};

ByteKeepingUtf8& Conversion()
{
    static ByteKeepingUtf8 conversion;
    return conversion;
}

} // namespace

void Install()
{
    wxConvFileName = &Conversion();
}

wxString FromBytes(const char* bytes)
{
    return bytes ? wxString(bytes, Conversion()) : wxString();
}

wxString FromBytes(const std::string& bytes)
{
    return wxString(bytes.data(), Conversion(), bytes.size());
}

std::string ToBytes(const wxString& name)
{
    const wxScopedCharBuffer bytes = name.mb_str(Conversion());
    return std::string(bytes.data(), bytes.length());
}

size_t ShownBytes(const char* bytes, char* shown, size_t size)
{
    if (size == 0)
        return 0;
    size_t used = 0;
    DecodeBytes(reinterpret_cast<const unsigned char*>(bytes), std::strlen(bytes), [&](wxUint32 code) {
        char piece[MostShownBytes];
        const size_t pieceLength = ShowOne(code, piece);
        // A piece goes whole or not at all, with room left for the NUL.
        if (used + pieceLength >= size)
            return false;
        std::memcpy(shown + used, piece, pieceLength);
        used += pieceLength;
        return true;
    });
    shown[used] = '\0';
    return used;
}

wxString Shown(const wxString& text)
{
    std::string shown;
    shown.reserve(text.length());
    wxString result;
    for (const wxUniChar c : text)
    {
        char piece[MostShownBytes];
        const size_t pieceLength = ShowOne(c.GetValue(), piece);
        if (pieceLength > 0)
        {
            shown.append(piece, pieceLength);
            continue;
        }
        // A surrogate that stands for no byte stays as it is.
        result += wxString::FromUTF8(shown.data(), shown.size());
        shown.clear();
        result += c;
    }
    return result + wxString::FromUTF8(shown.data(), shown.size());
}

} // namespace FileNameBytes
