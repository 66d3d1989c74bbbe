// Stands in for mosr in the runner's tests. Prints its arguments to standard output, one a
// line, and a note to standard error; then behaves as the environment asks:
//   FAKEMOSR_ARGS_FILE  also write the arguments, one a line, to this file
//   FAKEMOSR_EXIT       exit with this code (default 0)
//   FAKEMOSR_CRASH      end by a fault of its own
//   FAKEMOSR_PID_FILE   write the process id to this file
//   FAKEMOSR_SLEEP      wait this many seconds before ending
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char* argv[])
{
    FILE* argsFile = nullptr;
    if (const char* path = std::getenv("FAKEMOSR_ARGS_FILE"))
        argsFile = std::fopen(path, "wb");

    for (int i = 1; i < argc; ++i)
    {
        std::printf("%s\n", argv[i]);
        if (argsFile)
            std::fprintf(argsFile, "%s\n", argv[i]);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "fakemosr: standard error\n");
    if (argsFile)
        std::fclose(argsFile);
    if (const char* path = std::getenv("FAKEMOSR_PID_FILE"))
    {
        if (FILE* pidFile = std::fopen(path, "wb"))
        {
            std::fprintf(pidFile, "%ld\n", static_cast<long>(getpid()));
            std::fclose(pidFile);
        }
    }
    if (const char* seconds = std::getenv("FAKEMOSR_SLEEP"))
        sleep(static_cast<unsigned>(std::atoi(seconds)));

    if (std::getenv("FAKEMOSR_CRASH"))
    {
        // Crash without leaving a core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::raise(SIGSEGV);
    }

    const char* code = std::getenv("FAKEMOSR_EXIT");
    return code ? std::atoi(code) : 0;
}
