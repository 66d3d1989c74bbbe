// Signals that end a run while mosr draws or saves: the old output stays, the hidden
// temporary output, a folder made for the output and the library's temporary files (a
// pixel cache on disk among them) go, and the run ends by the signal (status 128 + signal).
// Aborts and faults, a stack overflow among them, clean up on any thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

#include "MosrJobSupport.h"
#include "process/SignalGuard.h"
#include "process/WorkerThreads.h"

namespace
{

using namespace MosrJob;

struct SignalCase
{
    const char* name;
    int signal;
    bool cacheOnDisk;    // the compound image is kept in a file of the library's temporary folder
    std::string output;  // an existing file, unless it lies in a new folder
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalWhileSaving : public ::testing::TestWithParam<SignalCase> {};

// Pixels that compress badly, so that saving the compound image takes a while.
std::string NoiseTile(int size)
{
    std::string bytes = "P6\n" + std::to_string(size) + " " + std::to_string(size) + "\n255\n";
    unsigned int state = 12345;
    for (int i = 0; i < size * size * 3; ++i)
    {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

// The names of the files in the run's own temporary folder (inside the job's).
std::vector<std::string> LibraryFiles(const JobFolder& folder)
{
    std::vector<std::string> files;
    for (const std::string& run : Names(folder.temp))
        for (const std::string& name : Names(folder.temp + "/" + run))
            files.push_back(run + "/" + name);
    return files;
}

bool HasTemporaryOutput(const std::string& folder)
{
    for (const std::string& name : Names(folder))
        if (name.rfind(".mosr-", 0) == 0)
            return true;
    return false;
}

TEST_P(SignalWhileSaving, LeavesTheOldOutputAndNothingElse)
{
    const SignalCase& c = GetParam();
    JobFolder folder;
    folder.Write("n.ppm", NoiseTile(1500));
    const bool newFolder = c.output.find('/') != std::string::npos;
    if (!newFolder)
    {
        folder.Write(c.output, "old output");
        ASSERT_EQ(chmod(folder.File(c.output).c_str(), 0640), 0);
    }
    const std::vector<std::string> before = Names(folder.work);

    std::vector<std::pair<std::string, std::string>> environment;
    // A small area limit sends the compound image's pixels to disk.
    if (c.cacheOnDisk)
        environment.push_back({"MAGICK_AREA_LIMIT", "1MP"});
    MosrProcess mosr(folder, {"-row", "n.ppm", "n.ppm", "-row", "n.ppm", "n.ppm", "-extradata", "png",
                              "compression-level", "9", "-out", c.output},
                     environment);
    ASSERT_TRUE(mosr.WaitFor("    Saving to ", 120)) << mosr.printed;

    // Wait for the temporary output, so that the signal comes while it is being written; it
    // appears right after the saving line, and the bound (two minutes) only catches a freeze.
    const std::string outputFolder = newFolder ? folder.File(c.output.substr(0, c.output.find('/'))) : folder.work;
    for (int i = 0; i < 12000 && !HasTemporaryOutput(outputFolder); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(HasTemporaryOutput(outputFolder));
    if (c.cacheOnDisk)
    {
        EXPECT_FALSE(LibraryFiles(folder).empty()) << "the pixels are expected in a file on disk";
    }

    mosr.Signal(c.signal);
    const int status = mosr.Finish(60);
    EXPECT_EQ(ShellCode(status), 128 + c.signal) << mosr.printed;
    EXPECT_EQ(mosr.printed.find("done", mosr.printed.find("    Saving to ")), std::string::npos) << mosr.printed;

    EXPECT_EQ(Names(folder.work), before);
    if (!newFolder)
    {
        EXPECT_EQ(ReadBytes(folder.File(c.output)), "old output");
        EXPECT_EQ(ModeOf(folder.File(c.output)), 0640u);
    }
    EXPECT_TRUE(folder.Leftovers().empty()) << "the library's temporary files are gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalWhileSaving, ::testing::Values(
    SignalCase{"InterruptInMemory", SIGINT, false, "out.png"},
    SignalCase{"TerminateWithCacheOnDisk", SIGTERM, true, "out.png"},
    SignalCase{"HangUpWithCacheOnDisk", SIGHUP, true, "out.png"},
    SignalCase{"InterruptInANewFolder", SIGINT, true, "new/out.png"},
    // Ctrl+\ and a signal of the user's own, which end a process as well.
    SignalCase{"QuitWithCacheOnDisk", SIGQUIT, true, "out.png"},
    SignalCase{"User1InMemory", SIGUSR1, false, "out.png"}),
    [](const auto& info) { return std::string(info.param.name); });


// The system ends the run: the reader of its output has gone while the canvas is on disk
// (SIGPIPE at mosr's next line, as under `mosr | head`), or the output grows past the file
// size limit (SIGXFSZ, on whichever thread writes it).
enum class Ending
{
    ReaderGone,
    FileSizeLimit
};

struct SystemEndCase
{
    const char* name;
    Ending ending;
    int signal;
};

void PrintTo(const SystemEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndedByTheSystem : public ::testing::TestWithParam<SystemEndCase> {};

TEST_P(EndedByTheSystem, LeavesTheOldOutputAndNothingElse)
{
    const SystemEndCase& c = GetParam();
    JobFolder folder;
    folder.Write("n.ppm", NoiseTile(600));
    folder.Write("out.png", "old output");
    const std::vector<std::string> before = Names(folder.work);

    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::pair<int, rlim_t>> limits;
    if (c.ending == Ending::ReaderGone)
        environment = {{"MAGICK_MEMORY_LIMIT", "1MiB"}, {"MAGICK_MAP_LIMIT", "1MiB"}};
    else
        limits.push_back({RLIMIT_FSIZE, 100 << 10});  // far below the output's size
    MosrProcess mosr(folder, {"-row", "n.ppm", "n.ppm", "-row", "n.ppm", "n.ppm", "-out", "out.png"}, environment,
                     false, limits);
    if (c.ending == Ending::ReaderGone)
    {
        ASSERT_TRUE(mosr.WaitFor("    Combining images... [", 120)) << mosr.printed;
        EXPECT_FALSE(LibraryFiles(folder).empty()) << "the pixels are expected in a file on disk";
        mosr.CloseOutput();
    }
    const int status = mosr.Finish(120);
    EXPECT_EQ(ShellCode(status), 128 + c.signal) << mosr.printed;

    EXPECT_EQ(Names(folder.work), before);
    EXPECT_EQ(ReadBytes(folder.File("out.png")), "old output");
    EXPECT_TRUE(folder.Leftovers().empty()) << "the library's temporary files are gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, EndedByTheSystem, ::testing::Values(
    SystemEndCase{"ReaderGoneWhileDrawing", Ending::ReaderGone, SIGPIPE},
    SystemEndCase{"FileSizeLimit", Ending::FileSizeLimit, SIGXFSZ}),
    [](const auto& info) { return std::string(info.param.name); });

// The thread ids of a running process, its main thread (whose id is the process's) left out.
std::vector<pid_t> WorkerThreadIds(pid_t process)
{
    std::vector<pid_t> threads;
    for (const std::string& name : Names("/proc/" + std::to_string(process) + "/task"))
        if (std::atoi(name.c_str()) != process)
            threads.push_back(std::atoi(name.c_str()));
    std::sort(threads.begin(), threads.end());
    return threads;
}

// False once the process has ended (it may wait to be collected).
bool IsRunning(pid_t process)
{
    const std::string stat = ReadBytes("/proc/" + std::to_string(process) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < stat.size() && stat[nameEnd + 2] != 'Z';
}

// A signal that reaches a worker thread while the tiles are combined on a canvas on disk.
// The other threads go on creating the library's files meanwhile (the next tiles' pixel
// caches): whatever they do, the folder goes, nothing lands in the working folder instead,
// and the run ends by the signal. The race is narrow, so the run is repeated; the threads
// and signals are taken in a fixed order.
TEST(SignalOnAWorker, LeavesNothingWhileOtherThreadsCreateFiles)
{
    const int signals[] = {SIGXFSZ, SIGUSR1, SIGTERM, SIGUSR2};
    const int runs = 40;
    JobFolder tiles;
    // Each tile's pixels are larger than the memory and map limits: every tile read
    // creates a pixel cache file of its own.
    tiles.Write("n.ppm", NoiseTile(260));
    std::vector<std::string> arguments;
    for (int row = 0; row < 2; ++row)
    {
        arguments.push_back("-row");
        for (int column = 0; column < 5; ++column)
            arguments.push_back(tiles.File("n.ppm"));
    }
    arguments.insert(arguments.end(), {"-out", "out.png"});

    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const int signal = signals[run % std::size(signals)];
        JobFolder folder;
        MosrProcess mosr(folder, arguments, {{"MAGICK_MEMORY_LIMIT", "1MiB"}, {"MAGICK_MAP_LIMIT", "1MiB"}}, false,
                         {{RLIMIT_CORE, 0}});
        ASSERT_TRUE(mosr.WaitFor("    Combining images... [", 120)) << mosr.printed;
        // The canvas and a tile's pixel cache are on disk (they stay until the tile is drawn);
        // the bound (two minutes) only catches a run that never gets there.
        bool onDisk = false;
        for (int i = 0; i < 120000 && !onDisk && IsRunning(mosr.pid); ++i)
        {
            onDisk = LibraryFiles(folder).size() >= 2;
            if (!onDisk)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The threads come and go: a thread that has ended is passed over.
        bool sent = false;
        for (int attempt = 0; onDisk && attempt < 100 && !sent; ++attempt)
        {
            const std::vector<pid_t> threads = WorkerThreadIds(mosr.pid);
            if (threads.empty())
                break;
            const pid_t thread = threads[static_cast<size_t>(run + attempt) % threads.size()];
            sent = syscall(SYS_tgkill, mosr.pid, thread, signal) == 0;
        }

        // A machine too busy for this thread to see the run at work lets the run end first:
        // that run must then have ended well, and leave nothing all the same.
        const int status = mosr.Finish(120);
        EXPECT_EQ(ShellCode(status), sent ? 128 + signal : 0) << mosr.printed;
        EXPECT_TRUE(folder.Leftovers().empty()) << "left: " << ::testing::PrintToString(LibraryFiles(folder));
        EXPECT_TRUE(Names(folder.work).empty()) << ::testing::PrintToString(Names(folder.work));
        if (HasFailure())
            break;
    }
}

// The library's temporary folder holds links to the user's files as well: the guard removes
// the links and never what they point to, on a signal as at a normal end.
class GuardEnd : public ::testing::TestWithParam<int> {};

TEST_P(GuardEnd, RemovesTheFolderButNotWhatItsLinksPointTo)
{
    const int signal = GetParam();
    JobFolder folder;
    folder.Write("picture.png", "the user's file");
    const pid_t child = fork();
    if (child == 0)
    {
        setenv("MAGICK_TEMPORARY_PATH", folder.temp.c_str(), 1);
        SignalGuard::CreateTemporaryFolder();
        const std::string own = SignalGuard::TemporaryFolder();
        if (own.rfind(folder.temp + "/mosr-", 0) != 0)
            _exit(10);
        if (symlink(folder.File("picture.png").c_str(), (own + "/magick-link").c_str()) != 0)
            _exit(11);
        WriteBytes(own + "/magick-cache", std::string(4096, 'x'));
        SignalGuard::Install();
        if (chdir(folder.work.c_str()) != 0)
            _exit(12);
        if (signal != 0)
            raise(signal);
        SignalGuard::RemoveTemporaryFolder();
        // Relative names still work after a normal end.
        _exit(access("picture.png", F_OK) == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ShellCode(status), signal == 0 ? 0 : 128 + signal);
    EXPECT_TRUE(folder.Leftovers().empty());
    EXPECT_EQ(ReadBytes(folder.File("picture.png")), "the user's file");
}

// Every signal whose default action ends the process.
INSTANTIATE_TEST_SUITE_P(Ends, GuardEnd, ::testing::Values(0, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ,
                                                           SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                                           SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX),
    [](const auto& info) {
        if (info.param == 0)
            return std::string("NormalEnd");
        if (info.param >= SIGRTMIN)
            return std::string(info.param == SIGRTMIN ? "RTMIN" : "RTMAX");
        return std::string(sigabbrev_np(info.param));
    });

struct CrashCase
{
    const char* name;
    std::function<void()> crash;
    int signal;
};

void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashOnAnyThread : public ::testing::TestWithParam<CrashCase> {};

// Calls itself until the stack runs out.
__attribute__((noinline)) int Recurse(volatile int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    return Recurse(depth + 1) + frame[0];
}

// A write to an address that nothing maps (read at run time, so that the compiler
// writes the access as it stands).
volatile uintptr_t unmappedAddress = 16;

void WriteUnmapped()
{
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
}

// An abort or a fault ends the run by its signal, on whichever thread it comes, and the
// temporary output, a folder made for it and the library's temporary folder go first.
TEST_P(CrashOnAnyThread, LeavesNothingBehind)
{
    const CrashCase& c = GetParam();
    JobFolder folder;
    const pid_t child = fork();
    if (child == 0)
    {
        // No core dump of the crash, and no sanitizer's report of it: the default action
        // follows, as in a program built without them.
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        for (int signal : {SIGSEGV, SIGBUS})
            std::signal(signal, SIG_DFL);
        setenv("MAGICK_TEMPORARY_PATH", folder.temp.c_str(), 1);
        SignalGuard::CreateTemporaryFolder();
        WriteBytes(SignalGuard::TemporaryFolder() + "/magick-cache", std::string(4096, 'x'));
        const std::string created = folder.File("new");
        mkdir(created.c_str(), 0755);
        WriteBytes(created + "/.mosr-abc123", "half an image");
        SignalGuard::Install();
        SignalGuard::SetCreatedFolder(created);
        SignalGuard::SetTemporaryFile(created + "/.mosr-abc123");
        c.crash();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ShellCode(status), 128 + c.signal);
    EXPECT_TRUE(Names(folder.work).empty());
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashOnAnyThread, ::testing::Values(
    CrashCase{"AbortOnTheMainThread", [] { std::abort(); }, SIGABRT},
    CrashCase{"AbortOnAWorker", [] { std::thread([] { std::abort(); }).join(); }, SIGABRT},
    // std::terminate, as for an exception that leaves a thread.
    CrashCase{"ExceptionLeavingAWorker", [] { std::thread([] { throw std::runtime_error("lost"); }).join(); }, SIGABRT},
    CrashCase{"SegvSentToAWorker", [] { std::thread([] { pthread_kill(pthread_self(), SIGSEGV); }).join(); }, SIGSEGV},
    CrashCase{"BusSentToAWorker", [] { std::thread([] { pthread_kill(pthread_self(), SIGBUS); }).join(); }, SIGBUS},
    CrashCase{"BadWriteOnTheMainThread", [] { WriteUnmapped(); }, SIGSEGV},
    // The handler has no room left on the thread's own stack.
    CrashCase{"StackOverflowOnTheMainThread", [] { Recurse(0); }, SIGSEGV},
    CrashCase{"StackOverflowOnAWorker", [] {
        const pthread_t main = pthread_self();
        WorkerThreads::Run(2, [main] {
            if (!pthread_equal(pthread_self(), main))
                Recurse(0);
        });
    }, SIGSEGV}),
    [](const auto& info) { return std::string(info.param.name); });

// After the cleanup, a fault happens again where it happened, so that the handler that was
// there before (a sanitizer's) sees the real fault with its address and errno as the
// faulting code left it, not a signal sent to end the process.
TEST(FaultHandedOn, ThePreviousHandlerSeesTheRealFault)
{
    JobFolder folder;
    const pid_t child = fork();
    if (child == 0)
    {
        struct sigaction previous = {};
        previous.sa_flags = SA_SIGINFO;
        previous.sa_sigaction = [](int, siginfo_t* info, void*) {
            const bool real = info->si_code == SEGV_MAPERR && reinterpret_cast<uintptr_t>(info->si_addr) == unmappedAddress;
            _exit(!real ? 43 : errno != EDOM ? 44 : 42);
        };
        sigaction(SIGSEGV, &previous, nullptr);
        setenv("MAGICK_TEMPORARY_PATH", folder.temp.c_str(), 1);
        SignalGuard::CreateTemporaryFolder();
        // A folder in it makes the cleanup meet a failing call on its way.
        mkdir((SignalGuard::TemporaryFolder() + "/magick-folder").c_str(), 0700);
        SignalGuard::Install();
        errno = EDOM;
        WriteUnmapped();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(ShellCode(status), 42);
    EXPECT_TRUE(folder.Leftovers().empty());
}

} // namespace
