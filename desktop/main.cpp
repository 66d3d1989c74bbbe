#include <csignal>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/MosrRunFolder.h"
#include "core/PrivateFolder.h"
#include "core/QuitSignals.h"
#include "core/TemporaryProject.h"

namespace
{
// Exit codes besides the event loop's own result.
constexpr int ExitNoCore = 1;
constexpr int ExitNotInitialized = 2;
constexpr int ExitFatalError = 3;

// After a clean quit on a signal the program ends by that signal, as its sender expects.
int EndBySignal(int signal, int exitCode)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return exitCode;
}
} // namespace

int main(int, char* argv[])
{
    // SIGTERM, SIGINT and SIGHUP quit as a close of the window does; the handlers come before
    // any thread. Then the private folders of runs and conversions whose program was killed go.
    Core::QuitSignals::Install();
    Core::TemporaryProject::RemoveStaleFolders();
    if (Core::MosrRunFolder::GetBaseFolder() != Core::TemporaryProject::GetBaseFolder())
        Core::TemporaryProject::RemoveStaleFolders(Core::MosrRunFolder::GetBaseFolder());
    Core::PrivateFolder::RemoveStaleFolders(Core::MosaroCore::GetAppPath("Temp"));

    // The desktop program takes no command-line arguments: only the program name is used.
    try
    {
        if (!Core::MosaroCore::CreateCore(argv) || !g_Core)
            return ExitNoCore;

        int exitCode = ExitNotInitialized;
        if (g_Core->InitializeCore())
            exitCode = g_Core->RunCore();

        g_Core->ShutdownCore();
        Core::MosaroCore::DestroyCore();
        if (const int signal = Core::QuitSignals::Received())
            return EndBySignal(signal, exitCode);
        return exitCode;
    }
    catch (...)
    {
        // Nothing is saved or cleaned up after a fatal error.
        HandleFatalError();
        return ExitFatalError;
    }
}
