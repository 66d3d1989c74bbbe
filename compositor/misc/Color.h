#pragma once

#include <Magick++.h>
#include <wx/string.h>

namespace Misc
{

// An 8-bit RGB colour with an opacity that is carried along but never applied.
class Color
{
public:
    Color() = default;
    Color(int r, int g, int b, float a = 1.0f, bool valid = true)
        : red(r), green(g), blue(b), alpha(a), isValid(valid) {}
    virtual ~Color() = default;

    // Reads "#rrggbb" by fixed two-character pieces; the colour is valid only when the
    // text is exactly "#" and six hexadecimal digits.
    static Color FromString(const wxString& text);

    // The colour on the library's own channel scale; alpha is not transferred.
    Magick::Color ToMagickColor() const;

    int red = 0;
    int green = 0;
    int blue = 0;
    float alpha = 1.0f;
    bool isValid = false;
};

} // namespace Misc
