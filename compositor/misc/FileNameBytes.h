#pragma once

#include <string>
#include <wx/string.h>

// File names on this platform are bytes, not necessarily UTF-8. Every byte that is not
// part of valid UTF-8 is carried in a wxString as a private-use character of its own
// (U+100000 + byte) and turned back into that byte on its way to the system, so that any
// name reaches the file it names and every text of bytes comes back unchanged; on the
// console such a byte is shown as "\xHH".
namespace FileNameBytes
{

// Makes the utility library's own file functions (folder listing, existence checks, the
// working directory) use this conversion. Call once at start, before any name is read.
void Install();

// A name as the system gives it, and back.
wxString FromBytes(const char* bytes);
wxString FromBytes(const std::string& bytes);
std::string ToBytes(const wxString& name);

// The text with every byte that is not UTF-8 written as "\xHH", for the console.
wxString Shown(const wxString& text);

} // namespace FileNameBytes
