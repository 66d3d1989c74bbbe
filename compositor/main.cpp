#include <cstdio>

#include "core/MosaroCore.h"
#include "misc/Console.h"

int main(int argc, char** argv)
{
    if (!Core::MosaroCore::CreateCore() || !g_Core)
        return 1;

    if (g_Core->InitializeCore(argc, argv))
        g_Core->RunCore();

    // Every run ends with a line break, whatever happened.
    ConsolePrintNewLines(1);

    const int exitCode = g_Core->GetExitCode();
    g_Core->ClearGrid();
    delete g_Core;
    g_Core = nullptr;
    return exitCode;
}
