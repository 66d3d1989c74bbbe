#pragma once

#include <wx/string.h>

// Console output of mosr: standard output only, flushed after every piece.
// Texts made from outside input go through ConsoleWrite, never as a format.
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWrite(const wxString& text);
void ConsolePrintSeparator();
void ConsolePrintNewLines(int count);
