#pragma once

#include <string>
#include <wx/string.h>

// File names on this platform are bytes, not necessarily UTF-8. A name that the system
// gives (an argument, a folder listing) is decoded as UTF-8, and every byte that is not
// part of valid UTF-8 is carried in the wxString as a lone surrogate of its own
// (U+DC00 + byte, as U+DC80 to U+DCFF), which goes back to that byte on its way to the
// system. No valid UTF-8 text, such as a project file, can hold such a character, so a
// name from a text reaches the system as exactly its UTF-8 bytes, and no two names meet.
// The library's own UTF-8 conversion (utf8_str()) writes a lone surrogate as three other
// bytes: a name goes to the system only through ToBytes or the installed conversion.
// On the console such a byte is shown as "\xHH" (see Shown).
namespace FileNameBytes
{

// Makes the utility library's own file functions (folder listing, existence checks, the
// working directory) use this conversion. Call once at start, before any name is read.
void Install();

// A name as the system gives it, and back; also the bytes of any name read as text.
wxString FromBytes(const char* bytes);
wxString FromBytes(const std::string& bytes);
std::string ToBytes(const wxString& name);

// A name, or a text that holds names, as the console shows it: every byte that is not
// UTF-8 and every control character as "\xHH" (below U+0020, U+007F, and U+0080 to
// U+009F by their two UTF-8 bytes, "\xC2\x9B"), a backslash as "\\", the rest as it is.
// Each "\xHH" stands for one byte of the name, so different names never look alike, and
// nothing in a name can move the cursor or change the terminal. Every text of the console
// that carries a name goes through here once, line breaks of the layout outside of it.
wxString Shown(const wxString& text);

// The same for bytes, written into room for size bytes (cut at a whole character and ended
// with a NUL), without allocating: for a run that ends with memory exhausted. Returns the
// length written.
size_t ShownBytes(const char* bytes, char* shown, size_t size);

} // namespace FileNameBytes
