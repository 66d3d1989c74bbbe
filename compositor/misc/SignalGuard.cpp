#include "misc/SignalGuard.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <Magick++.h>

#include "misc/SignalStack.h"

namespace SignalGuard
{

namespace
{

// Signals from outside the run whose default action ends it: a user or the desktop
// program (INT, TERM, HUP, QUIT, USR1, USR2), a reader that has gone (PIPE), the
// system's limits (XFSZ, XCPU), timers (ALRM, VTALRM, PROF) and the rest (real-time
// signals follow in GuardedSet).
const int GuardedSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU,  SIGUSR1,
                              SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// An abort (an exception that nothing caught, a check of the C library) and a processor
// fault end the run on the thread where they happen; what the run made goes first.
const int FatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
// What these signals did before, so that a sanitizer's report still comes.
struct sigaction previousActions[NSIG];

// Fixed buffers: the handler may read them at any moment and must not allocate.
// A path is written before its flag is set and its flag cleared before it changes.
char temporaryFolder[PATH_MAX];
volatile sig_atomic_t folderDescriptor = -1;
char temporaryFile[PATH_MAX];
volatile sig_atomic_t hasTemporaryFile = 0;
char createdFolder[PATH_MAX];
volatile sig_atomic_t hasCreatedFolder = 0;

// The thread that registers files. It holds the signals while it changes a registration;
// a signal that another thread (a worker, the library's own) receives is sent on to it.
pthread_t mainThread;
volatile pid_t mainThreadId = 0;

sigset_t GuardedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : GuardedSignals)
        sigaddset(&set, signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaddset(&set, signal);
    return set;
}

bool CopyPath(char* target, const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return false;
    std::memcpy(target, path.c_str(), path.size() + 1);
    return true;
}

// Removes every entry of the folder; async-signal-safe. Entries removed while the
// folder is being read may hide others, so it is read again until nothing is left.
void EmptyFolder(int folder)
{
    alignas(8) char buffer[4096];
    for (int pass = 0; pass < 64; ++pass)
    {
        bool removed = false;
        if (lseek(folder, 0, SEEK_SET) != 0)
            return;
        ssize_t length;
        while ((length = getdents64(folder, buffer, sizeof(buffer))) > 0)
        {
            for (ssize_t at = 0; at < length;)
            {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                    continue;
                // A link goes, never what it points to.
                if (unlinkat(folder, name, 0) == 0 || unlinkat(folder, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        if (!removed)
            return;
    }
}

// Everything registered goes; async-signal-safe.
void RemoveLeftovers()
{
    if (hasTemporaryFile)
        unlink(temporaryFile);
    if (hasCreatedFolder)
        rmdir(createdFolder);
    const int folder = folderDescriptor;
    if (folder >= 0)
    {
        EmptyFolder(folder);
        rmdir(temporaryFolder);
    }
}

bool IsFatal(int signal)
{
    for (int fatal : FatalSignals)
        if (signal == fatal)
            return true;
    return false;
}

// Raises the signal again under `action`, which ends the process by it.
void EndBySignal(int signal, const struct sigaction& action)
{
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

// A fault that an instruction caused, which happens again when the handler returns.
bool IsInstructionFault(int signal, const siginfo_t* info)
{
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    return fault && info && info->si_code > 0;
}

void OnFatalSignal(int signal, const siginfo_t* info)
{
    RemoveLeftovers();

    // The previous action ends the process (the default one, where it ignored the signal).
    struct sigaction action = previousActions[signal];
    if (action.sa_handler == SIG_IGN)
        action.sa_handler = SIG_DFL;
    // The faulting instruction runs again under it, so that a sanitizer, a debugger or a
    // core dump sees the real fault with its address rather than a signal sent from here.
    if (IsInstructionFault(signal, info))
    {
        sigaction(signal, &action, nullptr);
        return;
    }
    EndBySignal(signal, action);
}

void OnSignal(int signal, siginfo_t* info, void*)
{
    if (IsFatal(signal))
    {
        OnFatalSignal(signal, info);
        return;
    }
    if (mainThreadId != 0 && static_cast<pid_t>(syscall(SYS_gettid)) != mainThreadId)
    {
        pthread_kill(mainThread, signal);
        return;
    }
    RemoveLeftovers();

    // End by the same signal with its default action.
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    EndBySignal(signal, action);
}

void RemoveAtExit()
{
    RemoveTemporaryFolder();
}

} // namespace

void CreateTemporaryFolder()
{
    if (folderDescriptor >= 0)
        return;

    // The folder that the library would choose.
    const char* base = nullptr;
    for (const char* variable : {"MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR", "TMPDIR"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            base = value;
            break;
        }
    }
    std::string pattern = std::string(base ? base : "/tmp") + "/mosr-XXXXXX";
    if (pattern.size() >= PATH_MAX || !mkdtemp(&pattern[0]))
        return;
    const int folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        rmdir(pattern.c_str());
        return;
    }

    Hold hold;
    CopyPath(temporaryFolder, pattern);
    folderDescriptor = folder;
    setenv("MAGICK_TEMPORARY_PATH", pattern.c_str(), 1);
    static bool registered = false;
    if (!registered)
        registered = std::atexit(RemoveAtExit) == 0;
}

void RegisterTemporaryFolder()
{
    if (folderDescriptor < 0)
        return;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path", temporaryFolder, exception);
    MagickCore::DestroyExceptionInfo(exception);
}

std::string TemporaryFolder()
{
    return folderDescriptor >= 0 ? std::string(temporaryFolder) : std::string();
}

void Install()
{
    // A stack overflow leaves no room for the handler on the thread's own stack.
    static SignalStack mainStack;
    mainThread = pthread_self();
    mainThreadId = static_cast<pid_t>(syscall(SYS_gettid));
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // One cleanup at a time, whichever of the signals comes.
    action.sa_mask = GuardedSet();
    for (int signal : FatalSignals)
        sigaddset(&action.sa_mask, signal);
    sigset_t guarded = GuardedSet();
    for (int signal = 1; signal < NSIG; ++signal)
    {
        if (!sigismember(&guarded, signal))
            continue;
        // A signal that the caller ignores (SIGHUP under nohup) stays ignored.
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
    // An abort ends the process even where SIGABRT is ignored, and a fault cannot be
    // ignored: these are always handled.
    for (int signal : FatalSignals)
    {
        struct sigaction previous;
        if (sigaction(signal, &action, &previous) == 0 && previous.sa_sigaction != OnSignal)
            previousActions[signal] = previous;
    }
}

void SetTemporaryFile(const std::string& path)
{
    Hold hold;
    hasTemporaryFile = 0;
    if (!path.empty() && CopyPath(temporaryFile, path))
        hasTemporaryFile = 1;
}

void SetCreatedFolder(const std::string& path)
{
    Hold hold;
    hasCreatedFolder = 0;
    if (!path.empty() && CopyPath(createdFolder, path))
        hasCreatedFolder = 1;
}

void RemoveTemporaryFolder()
{
    Hold hold;
    const int folder = folderDescriptor;
    if (folder < 0)
        return;
    EmptyFolder(folder);
    rmdir(temporaryFolder);
    folderDescriptor = -1;
    close(folder);
}

void RemoveLeftoversNow()
{
    RemoveLeftovers();
}

Hold::Hold()
{
    const sigset_t set = GuardedSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous);
}

Hold::~Hold()
{
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace SignalGuard
