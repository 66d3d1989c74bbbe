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
#include "process/TemporaryPath.h"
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

// A signal that reaches a worker thread while the tiles are combined on a canvas on disk.
// The other threads go on creating the library's files meanwhile (the next tiles' pixel
// caches): whatever they do, the folder goes, nothing lands in the working folder instead,
// and the run ends by the signal. Each run is held at the start of the combine: its output
// stops after "Combining images... [", so that the run cannot end before the signal, and
// the signal is sent once a worker has made a tile's pixel cache beside the canvas. The race
// is narrow, so the run is repeated; the threads and signals are taken in a fixed order.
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
    const std::vector<std::pair<std::string, std::string>> environment = {{"MAGICK_MEMORY_LIMIT", "1MiB"},
                                                                          {"MAGICK_MAP_LIMIT", "1MiB"}};

    // What the run prints up to the combine; every job folder's name is as long as the others.
    size_t held = 0;
    {
        JobFolder folder;
        const JobResult whole = RunJob(folder, arguments, environment);
        ASSERT_EQ(whole.code, 0) << whole.output;
        const std::string mark = "    Combining images... [";
        ASSERT_NE(whole.output.find(mark), std::string::npos) << whole.output;
        held = whole.output.find(mark) + mark.size();
    }

    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        const int signal = signals[run % std::size(signals)];
        JobFolder folder;
        MosrProcess mosr(folder, arguments, environment, false, {{RLIMIT_CORE, 0}}, held);
        // The canvas, made before the combine, and a tile's pixel cache, made by a worker.
        ASSERT_TRUE(mosr.WaitForEntries(folder.temp, 1, 120));
        const std::string runFolder = folder.temp + "/" + Names(folder.temp).front();
        ASSERT_TRUE(mosr.WaitForEntries(runFolder, 2, 120)) << ::testing::PrintToString(LibraryFiles(folder));

        // The workers live until every tile is drawn, which the held output does not allow yet.
        const std::vector<pid_t> threads = WorkerThreadIds(mosr.pid);
        ASSERT_FALSE(threads.empty());
        const pid_t thread = threads[static_cast<size_t>(run) % threads.size()];
        ASSERT_EQ(syscall(SYS_tgkill, mosr.pid, thread, signal), 0);

        ASSERT_TRUE(mosr.WaitForEnd(120));
        const int status = mosr.Finish(120);
        EXPECT_EQ(ShellCode(status), 128 + signal) << mosr.printed;
        EXPECT_EQ(mosr.printed.size(), held) << "the run went on past the combine's start:\n" << mosr.printed;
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
        TemporaryPath::Resolve();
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

// A temporary folder named by a relative name (TMPDIR=rel) keeps nothing after the run,
// whichever variable names it, for a combine and a -convert, at a normal end and when a
// signal ends the run. The clean-up leaves the working folder before it removes the run's
// folder, so that folder must be known by a name that does not depend on it. A signal is
// sent while the run is held after its start-up, with its folder made.
struct RelativeFolderCase
{
    std::string name;
    const char* variable;
    bool convert;
    int signal;  // 0 for a normal end
};

void PrintTo(const RelativeFolderCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RelativeFolderCase> RelativeFolderCases()
{
    std::vector<RelativeFolderCase> cases;
    for (const char* variable : {"TMPDIR", "MAGICK_TMPDIR", "MAGICK_TEMPORARY_PATH"})
        for (const bool convert : {false, true})
            for (const int signal : {0, SIGTERM, SIGINT, SIGUSR1, SIGXCPU})
            {
                const std::string ending = signal == 0 ? "NormalEnd" : sigabbrev_np(signal);
                cases.push_back({std::string(variable) + (convert ? "_Convert_" : "_Combine_") + ending, variable,
                                 convert, signal});
            }
    return cases;
}

class RelativeTemporaryFolder : public ::testing::TestWithParam<RelativeFolderCase> {};

TEST_P(RelativeTemporaryFolder, KeepsNothing)
{
    const RelativeFolderCase& c = GetParam();
    JobFolder folder;
    folder.Write("a.ppm", Ppm(64, 48, 7));
    const std::string relative = folder.File("rel");
    ASSERT_EQ(mkdir(relative.c_str(), 0755), 0);
    // Only the variable of the case names a folder.
    std::vector<std::pair<std::string, std::string>> environment = {
        {"MAGICK_TEMPORARY_PATH", ""}, {"MAGICK_TMPDIR", ""}, {"TMPDIR", ""}};
    for (auto& variable : environment)
        if (variable.first == c.variable)
            variable.second = "rel";
    const std::vector<std::string> arguments = c.convert ? std::vector<std::string>{"-convert", "a.ppm", "b.png"}
                                                         : std::vector<std::string>{"-row", "a.ppm", "a.ppm", "-out", "o.png"};
    const std::vector<std::pair<int, rlim_t>> limits = {{RLIMIT_CORE, 0}};

    const JobResult whole = RunJob(folder, arguments, environment, false, limits);
    ASSERT_EQ(whole.code, 0) << whole.output;
    EXPECT_TRUE(Names(relative).empty()) << ::testing::PrintToString(Names(relative));
    if (c.signal == 0)
        return;

    // Held after the start-up's lines: the run's folder is made by then.
    const size_t line = whole.output.find("    Configuration directory: ");
    ASSERT_NE(line, std::string::npos) << whole.output;
    const size_t held = whole.output.find('\n', line) + 1;
    MosrProcess mosr(folder, arguments, environment, false, limits, held);
    ASSERT_TRUE(mosr.WaitForEntries(relative, 1, 120));
    mosr.Signal(c.signal);
    ASSERT_TRUE(mosr.WaitForEnd(120));
    EXPECT_EQ(ShellCode(mosr.Finish(120)), 128 + c.signal) << mosr.printed;
    EXPECT_EQ(mosr.printed.size(), held) << mosr.printed;
    EXPECT_TRUE(Names(relative).empty()) << ::testing::PrintToString(Names(relative));
    EXPECT_TRUE(folder.Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RelativeTemporaryFolder, ::testing::ValuesIn(RelativeFolderCases()),
                         [](const auto& info) { return info.param.name; });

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
        TemporaryPath::Resolve();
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
        TemporaryPath::Resolve();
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
