/*
 * Sends text to standard output: ConsolePrint formats it, and ConsoleWrite, which the other
 * printers go through, writes it as UTF-8.
 */
#include "process/Console.h"

#include <cstdarg>
#include <cstdio>

#include "misc/FileNameBytes.h"

void ConsolePrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}

void ConsoleWrite(const wxString& text)
{
    // Holds the converted bytes until they are written; their count is passed on, so a zero byte
    // inside does not cut the text.
    const wxScopedCharBuffer bytes = text.utf8_str();
    std::fwrite(bytes.data(), 1, bytes.length(), stdout);
    std::fflush(stdout);
}

void ConsolePrintSeparator()
{
    ConsoleWrite(wxString('=', 78) + "\n");
}

void ConsolePrintNewLines(int count)
{
    // A count of zero or less prints nothing.
    for (int i = 0; i < count; ++i)
        ConsoleWrite("\n");
}

void ConsolePrintRemarks(const std::vector<wxString>& remarks)
{
    // The library's text names the file: a line break in it is shown as any other.
    for (const wxString& remark : remarks)
        ConsoleWrite("    Warning: " + FileNameBytes::Shown(remark) + "\n");
}
