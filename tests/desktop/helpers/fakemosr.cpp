// Stands in for mosr in the runner's tests. Prints its arguments to standard output, one a
// line, and a note to standard error; then behaves as the environment asks:
//   FAKEMOSR_ARGS_FILE  also write the arguments, one a line, to this file
//   FAKEMOSR_EXIT       exit with this code (default 0)
//   FAKEMOSR_CRASH      end by a fault of its own
//   FAKEMOSR_FOLDER_FILE  make a temporary folder with a file in it where mosr makes its own
//                       (by mosr's rule, TemporaryPath) and write its path to this file;
//                       nothing removes it
//   FAKEMOSR_PID_FILE   write the process id to this file (after the folder)
//   FAKEMOSR_SLEEP      wait this many seconds before ending
//   FAKEMOSR_TERM_FILE  on SIGTERM, create this file and end by the signal (as mosr does
//                       after removing its temporary files)
//   FAKEMOSR_PROJECT_COPY  copy the file given after "-project" to this file, and write the
//                       permission bits of that file and of its folder, in octal, to this
//                       file with ".mode" appended
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// mosr's order of the variables that name its temporary folder; only its constants are used.
#include "process/TemporaryPath.h"

namespace
{

const char* termFile = nullptr;

void OnTerm(int signal)
{
    const int file = open(termFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0)
        close(file);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void CopyProject(const char* project, const char* copy)
{
    FILE* in = std::fopen(project, "rb");
    FILE* out = std::fopen(copy, "wb");
    if (in && out)
    {
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, n, out);
    }
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);

    const std::string file(project);
    const std::string folder = file.substr(0, file.rfind('/'));
    struct stat fileInfo{};
    struct stat folderInfo{};
    if (FILE* mode = std::fopen((std::string(copy) + ".mode").c_str(), "wb"))
    {
        if (stat(file.c_str(), &fileInfo) == 0 && stat(folder.c_str(), &folderInfo) == 0)
            std::fprintf(mode, "%03o %03o\n", unsigned(fileInfo.st_mode & 07777), unsigned(folderInfo.st_mode & 07777));
        std::fclose(mode);
    }
}

void MakeTemporaryFolder(const char* pathFile)
{
    const char* base = nullptr;
    for (const char* variable : TemporaryPath::Variables)
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            base = value;
            break;
        }
    }
    std::string folder = std::string(base ? base : TemporaryPath::DefaultFolder) + "/mosr-XXXXXX";
    if (!mkdtemp(&folder[0]))
        return;
    if (FILE* file = std::fopen((folder + "/magick-cache").c_str(), "wb"))
        std::fclose(file);
    if (FILE* file = std::fopen(pathFile, "wb"))
    {
        std::fprintf(file, "%s\n", folder.c_str());
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    termFile = std::getenv("FAKEMOSR_TERM_FILE");
    if (termFile)
        std::signal(SIGTERM, OnTerm);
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
    if (const char* copy = std::getenv("FAKEMOSR_PROJECT_COPY"))
    {
        for (int i = 1; i + 1 < argc; ++i)
        {
            if (std::strcmp(argv[i], "-project") == 0)
                CopyProject(argv[i + 1], copy);
        }
    }
    std::fprintf(stderr, "fakemosr: standard error\n");
    if (argsFile)
        std::fclose(argsFile);
    if (const char* path = std::getenv("FAKEMOSR_FOLDER_FILE"))
        MakeTemporaryFolder(path);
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
