#include "misc/FileNameBytes.h"

#include <wx/strconv.h>

namespace FileNameBytes
{

namespace
{

// Where the conversion puts the bytes that are not UTF-8.
const wxUint32 FirstByteCharacter = 0x100000;

wxMBConvUTF8& Conversion()
{
    static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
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

wxString Shown(const wxString& text)
{
    wxString shown;
    shown.reserve(text.length());
    for (const wxUniChar c : text)
    {
        const wxUint32 value = c.GetValue();
        if (value >= FirstByteCharacter && value < FirstByteCharacter + 0x100)
            shown += wxString::Format("\\x%02X", static_cast<unsigned>(value - FirstByteCharacter));
        else
            shown += c;
    }
    return shown;
}

} // namespace FileNameBytes
