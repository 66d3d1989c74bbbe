#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace
{
// Exit codes besides the event loop's own result.
constexpr int ExitNoCore = 1;
constexpr int ExitNotInitialized = 2;
constexpr int ExitFatalError = 3;
} // namespace

int main(int, char* argv[])
{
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
        return exitCode;
    }
    catch (...)
    {
        // Nothing is saved or cleaned up after a fatal error.
        HandleFatalError();
        return ExitFatalError;
    }
}
