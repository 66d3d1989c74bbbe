#include "misc/Color.h"

#include <wx/wxcrt.h>

namespace Misc
{

namespace
{

// An optional sign, then the leading hexadecimal digits; no digit reads as 0.
int ReadHexPiece(const wxString& piece)
{
    size_t i = 0;
    bool negative = false;
    if (i < piece.length() && (piece[i] == '+' || piece[i] == '-'))
    {
        negative = piece[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < piece.length(); ++i)
    {
        wxUniChar c = piece[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

} // namespace

Color Color::FromString(const wxString& text)
{
    wxString digits = text;
    digits.Replace("#", "");
    // A piece that reaches past the end is shorter or empty.
    auto piece = [&digits](size_t start) {
        return start < digits.length() ? digits.Mid(start, 2) : wxString();
    };
    // Only "#" and six hexadecimal digits name a colour; any other text ("#fff", "red",
    // "#12345g") would be read as some other colour than the one meant.
    bool valid = text.length() == 7 && text[0] == '#';
    for (size_t i = 1; valid && i < text.length(); ++i)
        valid = wxIsxdigit(text[i]) && text[i].IsAscii();
    return Color(ReadHexPiece(piece(0)), ReadHexPiece(piece(2)), ReadHexPiece(piece(4)), 1.0f, valid);
}

Magick::Color Color::ToMagickColor() const
{
    // Never assume the library's channel range: scale from 8 bits.
    return Magick::ColorRGB(red / 255.0, green / 255.0, blue / 255.0);
}

} // namespace Misc
