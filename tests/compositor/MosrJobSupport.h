#pragma once

// Helpers of the console tests that run mosr on hostile files: a run folder beside a
// temporary folder of its own for the image library, a child process that can be
// watched and signalled, and small files written without the image library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace MosrJob
{

inline std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
        {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of a regular file; empty for anything else.
inline std::string ReadBytes(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::string();
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything a pipe brings until its writers close it; the descriptor is closed.
inline std::string ReadToEnd(int fd)
{
    std::string bytes;
    char buffer[512];
    ssize_t length;
    while ((length = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(length));
    close(fd);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline mode_t ModeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A binary PPM of the size; every pixel's red holds its x, green its y, blue the mark.
inline std::string Ppm(int width, int height, int mark)
{
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            bytes += static_cast<char>(x & 0xff);
            bytes += static_cast<char>(y & 0xff);
            bytes += static_cast<char>(mark);
        }
    return bytes;
}

// The width and height in a PNG file's header; 0, 0 for anything else.
inline std::pair<int, int> PngSize(const std::string& path)
{
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto number = [&bytes](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return static_cast<int>((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
    };
    return {number(16), number(20)};
}

// A folder in which mosr runs ("work") and the folder that the image library is told to
// use for its temporary files ("temp"); removed afterwards.
class JobFolder
{
public:
    JobFolder()
    {
        std::string pattern = ::testing::TempDir() + "mosr-job-XXXXXX";
        char resolved[PATH_MAX];
        if (mkdtemp(pattern.data()) && realpath(pattern.c_str(), resolved))
        {
            root = resolved;
            work = root + "/work";
            temp = root + "/temp";
            mkdir(work.c_str(), 0755);
            mkdir(temp.c_str(), 0755);
        }
    }
    ~JobFolder()
    {
        if (!root.empty())
        {
            // Write protection set by a test must not keep anything from going.
            const std::string command = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
            if (std::system(command.c_str()) != 0)
                ADD_FAILURE() << "cannot remove " << root;
        }
    }
    std::string File(const std::string& name) const { return work + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const { WriteBytes(File(name), bytes); }
    // The text with every "@/" standing for the run folder.
    std::string Expand(std::string text) const
    {
        for (size_t at = text.find("@/"); at != std::string::npos; at = text.find("@/", at + work.size()))
            text.replace(at, 1, work);
        return text;
    }
    // What the image library left in its temporary folder.
    std::vector<std::string> Leftovers() const { return Names(temp); }

    std::string root;
    std::string work;
    std::string temp;
};

// The shell's view of a wait status: the exit code, or 128 + the signal that ended it.
inline int ShellCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// The real mosr as a child process in a job folder, its temporary folder pointed at the
// job's, its standard output read as it comes.
//
// Its output can be held: the pipe then takes the first `heldAfter` bytes that mosr prints
// and no more, so that mosr waits at its next write, whatever the machine's load, until
// the test reads. A run held there cannot end before the test lets it (or a signal ends it).
class MosrProcess
{
public:
    // As root, a test that needs a user whose file permissions count runs mosr as "nobody".
    // Resource limits (RLIMIT_*, value) are set for mosr alone, after that switch. A variable
    // of the environment with an empty value is removed. The program may be a copy of mosr
    // elsewhere.
    MosrProcess(const JobFolder& folder, const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {},
                bool withoutRoot = false, const std::vector<std::pair<int, rlim_t>>& limits = {},
                size_t heldAfter = 0, const std::string& program = MOSR_BINARY)
    {
        std::vector<std::string> storage = {program};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        int fds[2];
        if (pipe(fds) != 0)
            return;
        if (heldAfter > 0 && !FillPipe(fds[1], heldAfter))
        {
            ADD_FAILURE() << "cannot hold mosr's output after " << heldAfter << " bytes";
            close(fds[0]);
            close(fds[1]);
            return;
        }
        pid = fork();
        if (pid == 0)
        {
            dup2(fds[1], STDOUT_FILENO);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            setenv("MAGICK_TEMPORARY_PATH", folder.temp.c_str(), 1);
            for (const auto& variable : environment)
            {
                if (variable.second.empty())
                    unsetenv(variable.first.c_str());
                else
                    setenv(variable.first.c_str(), variable.second.c_str(), 1);
            }
            if (withoutRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(126);
            for (const auto& limit : limits)
            {
                const rlimit value = {limit.second, limit.second};
                if (setrlimit(limit.first, &value) != 0)
                    _exit(125);
            }
            if (chdir(folder.work.c_str()) != 0)
                _exit(127);
            std::vector<char*> argv;
            for (std::string& s : storage)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        output = fds[0];
        ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }

    ~MosrProcess()
    {
        if (pid > 0 && !finished)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0)
            close(output);
        if (ended >= 0)
            close(ended);
    }

    // Reads the output until it holds the text; false when the output ends first or when the
    // run is taken for a hang (see Over).
    bool WaitFor(const std::string& text, int seconds)
    {
        return ReadUntil(text, seconds) == Outcome::Found;
    }

    void Signal(int signal) const { kill(pid, signal); }

    // Waits, without reading the output, until the folder holds at least `count` entries;
    // false when mosr ends first or is taken for a hang (see Over).
    bool WaitForEntries(const std::string& folder, size_t count, int seconds)
    {
        const auto started = std::chrono::steady_clock::now();
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        // Watched before it is listed: no entry made in between is missed.
        bool found = watch >= 0 && inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) >= 0;
        while (found && Names(folder).size() < count)
        {
            pollfd requests[2] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
            if (poll(requests, 2, 1000) < 0 && errno != EINTR)
                found = false;
            else if (requests[1].revents != 0)
                found = Names(folder).size() >= count;
            else if (Over(seconds, started))
                found = false;
            char events[4096];
            while (read(watch, events, sizeof events) > 0)
            {
            }
        }
        if (watch >= 0)
            close(watch);
        return found;
    }

    // Waits, without reading the output, until mosr has ended; false when it is taken for a
    // hang. A run whose output is held can only end by a signal.
    bool WaitForEnd(int seconds)
    {
        const auto started = std::chrono::steady_clock::now();
        for (;;)
        {
            pollfd request{ended, POLLIN, 0};
            if (poll(&request, 1, 1000) > 0)
                return true;
            if (Over(seconds, started))
                return false;
        }
    }

    // The reader goes away, as `mosr | head` does: mosr's next line meets a closed pipe.
    void CloseOutput()
    {
        close(output);
        output = -1;
    }

    // Reads the rest of the output and waits for the end; a child taken for a hang is
    // killed. The wait status.
    int Finish(int seconds)
    {
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        bool hung = ReadUntil(std::string(), seconds) == Outcome::Over;
        while (!hung && waitpid(pid, &status, WNOHANG) == 0)
        {
            hung = Over(seconds, started);
            usleep(10000);
        }
        if (hung)
        {
            ADD_FAILURE() << "mosr used more than " << seconds << " s of processor time, or waited for "
                          << HangSeconds << " s";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        finished = true;
        return status;
    }

    std::string printed;
    pid_t pid = -1;

private:
    // A child that waits this long without ending is frozen, whatever the machine's load.
    static constexpr int HangSeconds = 1200;

    enum class Outcome
    {
        Found,
        Ended,
        Over
    };

    // Processor time that the child has used so far, every thread's, in seconds.
    double ProcessorSeconds() const
    {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The fields after the program's name, which may hold anything, start with the state.
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            return 0;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string field;
        unsigned long long ticks = 0;
        for (int number = 3; number <= 15 && fields >> field; ++number)
            if (number >= 14) // user and system time
                ticks += std::strtoull(field.c_str(), nullptr, 10);
        return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    // A run is taken for a hang when it has used more than `seconds` of processor time (a
    // loop) or has gone on for HangSeconds (a freeze). Processor time, unlike wall time, does
    // not grow when the machine is busy, so a slow but sound run is never taken for one.
    bool Over(int seconds, std::chrono::steady_clock::time_point started) const
    {
        return ProcessorSeconds() > seconds ||
               std::chrono::steady_clock::now() - started > std::chrono::seconds(HangSeconds);
    }

    // Makes the pipe as small as it can be and fills it but for `room` bytes.
    bool FillPipe(int pipeEnd, size_t room)
    {
        const int capacity = fcntl(pipeEnd, F_SETPIPE_SZ, 4096);
        if (capacity <= 0 || room > static_cast<size_t>(capacity))
            return false;
        filler = static_cast<size_t>(capacity) - room;
        const std::string bytes(filler, '#');
        return filler == 0 || write(pipeEnd, bytes.data(), filler) == static_cast<ssize_t>(filler);
    }

    Outcome ReadUntil(const std::string& text, int seconds)
    {
        const auto started = std::chrono::steady_clock::now();
        while (text.empty() || printed.find(text) == std::string::npos)
        {
            if (output < 0)
                return Outcome::Ended;
            if (Over(seconds, started))
                return Outcome::Over;
            pollfd request{output, POLLIN, 0};
            const int ready = poll(&request, 1, 100);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return Outcome::Ended;
            if (ready == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(output, buffer, sizeof(buffer));
            if (n <= 0)
                return Outcome::Ended;
            const size_t skipped = std::min(filler, static_cast<size_t>(n));
            filler -= skipped;
            printed.append(buffer + skipped, static_cast<size_t>(n) - skipped);
        }
        return Outcome::Found;
    }

    int output = -1;
    // Readable once mosr has ended.
    int ended = -1;
    // Bytes of the held pipe's filling that are still to be read before mosr's own.
    size_t filler = 0;
    bool finished = false;
};

// Runs mosr to its end (at most a minute of processor time: anything longer is a hang).
struct JobResult
{
    int code = -1;
    std::string output;
};

inline JobResult RunJob(const JobFolder& folder, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment = {},
                        bool withoutRoot = false, const std::vector<std::pair<int, rlim_t>>& limits = {},
                        const std::string& program = MOSR_BINARY)
{
    MosrProcess process(folder, arguments, environment, withoutRoot, limits, 0, program);
    const int status = process.Finish(60);
    return {ShellCode(status), process.printed};
}

} // namespace MosrJob
