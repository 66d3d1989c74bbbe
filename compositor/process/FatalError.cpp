#include "process/FatalError.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <Magick++.h>

#include "misc/FileNameBytes.h"
#include "process/SignalGuard.h"

namespace FatalError
{

namespace
{

void WriteAll(const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t written = write(STDOUT_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Runs on whichever thread of the run met the error, while the others go on, and with
// memory exhausted: it allocates nothing and writes past standard output's buffer, which
// every console line leaves empty.
void OnFatalError(const MagickCore::ExceptionType severity, const char* reason, const char* description)
{
    // The first error ends the run; a thread that meets another one waits for that end.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true))
    {
        for (;;)
            pause();
    }
    SignalGuard::RemoveLeftoversNow();

    // The library's texts can carry names: they are shown as every name on the console is.
    char shownReason[400];
    char shownDescription[400];
    FileNameBytes::ShownBytes(reason ? reason : "An error of unknown kind", shownReason, sizeof shownReason);
    if (description)
        FileNameBytes::ShownBytes(description, shownDescription, sizeof shownDescription);
    char text[1024];
    int length;
    if (severity == MagickCore::ResourceLimitFatalError)
        length = std::snprintf(text, sizeof text, "\nThe run was stopped by an unexpected error:\n    Not enough memory\n\n");
    else
        length = std::snprintf(text, sizeof text, "\nThe run was stopped by an unexpected error:\n    %s%s%s%s\n\n",
                               shownReason, description ? " (" : "", description ? shownDescription : "",
                               description ? ")" : "");
    if (length > 0)
    {
        // A reason too long for the buffer still ends its lines.
        if (static_cast<size_t>(length) >= sizeof text)
        {
            length = sizeof text - 1;
            text[length - 2] = '\n';
            text[length - 1] = '\n';
        }
        WriteAll(text, static_cast<size_t>(length));
    }
    _exit(5);
}

} // namespace

void Install()
{
    MagickCore::SetFatalErrorHandler(OnFatalError);
}

} // namespace FatalError
