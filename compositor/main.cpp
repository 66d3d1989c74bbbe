#include <cstdio>
#include <exception>
#include <new>

#include "core/MosaroCore.h"
#include "misc/FileNameBytes.h"
#include "process/Console.h"
#include "process/ThreadWaitPolicy.h"

namespace
{

// An exception that nothing else caught ends the run like any other failure: with its
// reason on standard output and exit code 5, never with an abort.
void ReportUnexpectedError()
{
    const char* const heading = "\nThe run was stopped by an unexpected error:\n    ";
    const char* reason = "An error of unknown kind";
    try
    {
        throw;
    }
    catch (const std::bad_alloc&)
    {
        reason = "Not enough memory";
    }
    catch (const std::exception& error)
    {
        // The reason may name a file, which is shown as every name is. That takes memory,
        // which may be what has run out.
        try
        {
            ConsoleWrite(heading + FileNameBytes::Shown(FileNameBytes::FromBytes(error.what())) + "\n");
            return;
        }
        catch (...)
        {
            reason = "Not enough memory";
        }
    }
    catch (...)
    {
    }
    ConsolePrint("%s%s\n", heading, reason);
}

} // namespace

int main(int argc, char** argv)
{
    ThreadWaitPolicy::SleepWhileWaiting(argv);
    if (!Core::MosaroCore::CreateCore() || !g_Core)
        return 1;

    try
    {
        if (g_Core->InitializeCore(argc, argv))
            g_Core->RunCore();
    }
    catch (...)
    {
        ReportUnexpectedError();
        g_Core->SetExitCode(5);
    }

    // Every run ends with a line break, whatever happened.
    ConsolePrintNewLines(1);

    const int exitCode = g_Core->GetExitCode();
    g_Core->ClearGrid();
    delete g_Core;
    g_Core = nullptr;
    return exitCode;
}
