#pragma once

// Helpers shared by the console program's tests: a scratch folder, running the real
// mosr, and reading pixels back on the 8-bit scale.

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <Magick++.h>

namespace MosrTest
{

// The image library, initialised once for the whole test program by every test
// source that includes this header.
class MagickEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { Magick::InitializeMagick(nullptr); }
};

inline const ::testing::Environment* const magickEnvironment =
    ::testing::AddGlobalTestEnvironment(new MagickEnvironment);

// A fresh folder for one test in the test's temporary folder (TEST_TMPDIR or TMPDIR, else
// /tmp, as GoogleTest's TempDir gives it), removed with everything in it at the end. The
// path is empty where it could not be made.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string& prefix = "mosr-test")
    {
        std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder()
    {
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << path;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return path + "/" + name; }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path.c_str()))
        {
            while (const dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string path;
};

struct RunResult
{
    int exitCode = -1;
    std::string output;
};

// Runs the real mosr with exactly these arguments (no shell), in workDir when one
// is given, and captures its standard output. A run that uses more than
// timeoutSeconds of processor time (0: no limit) is ended and gives exit code -1:
// processor time, unlike wall time, does not grow on a busy machine, so the bound
// only catches a run that loops; a run may map at most addressSpaceBytes of memory
// (0: no limit).
inline RunResult RunMosr(const std::vector<std::string>& arguments, const std::string& workDir = "",
                         unsigned timeoutSeconds = 0, unsigned long long addressSpaceBytes = 0)
{
    std::vector<std::string> storage = {MOSR_BINARY};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        // The limits survive the exec.
        if (timeoutSeconds > 0)
        {
            const struct rlimit processorTime = {timeoutSeconds, timeoutSeconds + 5};
            setrlimit(RLIMIT_CPU, &processorTime);
        }
        if (addressSpaceBytes > 0)
        {
            const struct rlimit limit = {addressSpaceBytes, addressSpaceBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    RunResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

struct Rgba
{
    int red, green, blue, alpha;
    bool operator==(const Rgba& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ", a" << c.alpha << ")";
}

inline int To8Bit(double quantum)
{
    return static_cast<int>(quantum / QuantumRange * 255.0 + 0.5);
}

// The pixel at (x, y) on the 8-bit scale; alpha 255 is opaque.
inline Rgba PixelAt(const Magick::Image& image, int x, int y)
{
    // Read the pixel itself: the colour-map lookup of pixelColor ignores the position.
    Magick::Color c(*image.getConstPixels(x, y, 1, 1));
    return {To8Bit(c.redQuantum()), To8Bit(c.greenQuantum()), To8Bit(c.blueQuantum()),
            255 - To8Bit(c.alphaQuantum())};
}

} // namespace MosrTest
