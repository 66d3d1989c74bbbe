#pragma once

#include <vector>
#include <wx/string.h>

// Console output of mosr: standard output only, flushed after every piece.
// Texts made from outside input go through ConsoleWrite, never as a format. Names and
// the texts that hold them (error texts, the library's remarks) are shown through
// FileNameBytes::Shown; ConsoleWrite writes its text as it is.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWrite(const wxString& text);
void ConsolePrintSeparator();
void ConsolePrintNewLines(int count);

// The image library's remarks (warnings that leave a usable image), each on a line of
// its own inside a stage: print them once the progress line has ended.
void ConsolePrintRemarks(const std::vector<wxString>& remarks);
