#pragma once

#include <string>
#include <vector>
#include <Magick++.h>
#include <wx/filename.h>
#include <wx/string.h>

namespace Engine
{

// Reads one image file as a file and nothing else: the name reaches the image library
// only as an absolute path of an existing regular file, so that no "format:" prefix or
// "[...]" suffix in it is ever read as a coder or a read modifier, and a pipe or a
// device never blocks the run. Damaged pixel data fails with the library's reason;
// other warnings of the library leave a usable image and are handed back as remarks.
// Only the first frame of a file of many is read, and a PNG whose data cannot fill
// its declared size, or whose metadata expands beyond a bound, fails before the
// library takes memory for it.
// Touches nothing but its arguments, so that tiles may be read side by side.
bool ReadImageFile(Magick::Image& image, const wxFileName& file, bool pingOnly, wxString& error,
                   std::vector<wxString>& remarks);

// The file's path, made absolute against the current folder when it is relative.
std::string AbsolutePath(const wxFileName& file);

// The system's text for an error number, as messages give it in parentheses.
wxString SystemReason(int error);

// The text of a library exception as the program prints it.
wxString ExceptionText(const Magick::Exception& error);

// The message for an exception of the library's security policy about the file shown as
// `shown`: a format that is not allowed, or a helper program that a format's coder would run;
// empty for other exceptions.
wxString PolicyRefusalText(const Magick::Exception& error, const wxString& shown);

// The texts of a library warning and of the warnings nested in it.
std::vector<wxString> WarningTexts(const Magick::Exception& warning);

} // namespace Engine
