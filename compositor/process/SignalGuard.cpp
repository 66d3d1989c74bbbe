#include "process/SignalGuard.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <Magick++.h>

#include "process/SignalStack.h"
#include "process/TemporaryPath.h"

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

// Fixed buffers: the handler may read them at any moment, on any thread, and must not
// allocate. A path is written before its flag is set (release) and its flag cleared
// before it changes; a handler reads the flag (acquire) before the path.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<pid_t>::is_always_lock_free,
              "the handlers read these flags");
char temporaryFolder[PATH_MAX];
// The name that the folder takes while it is being removed, beside it.
char removedFolder[PATH_MAX];
// The folder's descriptor stays open until the process ends: a handler on another thread
// may be using it at any moment.
int folderDescriptor = -1;
std::atomic<bool> hasFolder{false};
// The working folder at the start, where a core dump goes; open until the process ends.
int startFolder = -1;
char temporaryFile[PATH_MAX];
std::atomic<bool> hasTemporaryFile{false};
char createdFolder[PATH_MAX];
std::atomic<bool> hasCreatedFolder{false};

// The thread that registers files. It holds the signals while it changes a registration;
// a signal that another thread (a worker, the library's own) receives is sent on to it.
pthread_t mainThread;
std::atomic<pid_t> mainThreadId{0};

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

// Makes the working folder one that has been removed: nothing can be created in it, not
// even by root. The library creates its files by a relative name when its temporary
// folder is gone; with this, that fails as well. Async-signal-safe.
void LeaveWorkingFolder(int folder)
{
    static const char name[] = ".end";
    mkdirat(folder, name, 0700);
    const int end = openat(folder, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Where it cannot be opened, a cleanup on another thread has it in hand.
    if (end < 0)
        return;
    fchdir(end);
    unlinkat(folder, name, AT_REMOVEDIR);
    close(end);
}

bool IsGone(int folder)
{
    struct stat info;
    return fstat(folder, &info) == 0 && info.st_nlink == 0;
}

// Removes the library's folder whatever other threads do meanwhile; async-signal-safe.
// A thread of the library may be creating a file in it (another tile's pixel cache)
// while it is emptied, so no new file must be able to appear first. The folder moves
// away from the name that the library knows, and the library's fallback, a relative
// name, meets a working folder that is gone. A creation that had found the folder before
// it moved may still land in it: it is emptied and removed until it is gone.
void RemoveFolder(int folder, bool leaveWorkingFolder)
{
    if (leaveWorkingFolder)
        LeaveWorkingFolder(folder);
    rename(temporaryFolder, removedFolder);
    // Under either name: a cleanup on another thread may be at work as well.
    for (int pass = 0; pass < 256; ++pass)
    {
        EmptyFolder(folder);
        if (rmdir(removedFolder) == 0 || rmdir(temporaryFolder) == 0 || IsGone(folder))
            return;
    }
}

bool IsFatal(int signal)
{
    for (int fatal : FatalSignals)
        if (signal == fatal)
            return true;
    return false;
}

// Everything registered goes before the signal ends the process; async-signal-safe.
// Registered names may be relative: they go before the working folder changes. After an
// abort or a fault, where core dumps are on, the working folder is the first one again,
// so that the dump lands where it would have; a thread that creates a file of the library
// meanwhile may then leave it there.
void RemoveLeftovers(int signal)
{
    if (hasTemporaryFile.load(std::memory_order_acquire))
        unlink(temporaryFile);
    if (hasCreatedFolder.load(std::memory_order_acquire))
        rmdir(createdFolder);
    if (!hasFolder.load(std::memory_order_acquire))
        return;
    RemoveFolder(folderDescriptor, true);
    struct rlimit core;
    if (startFolder >= 0 && IsFatal(signal) && getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0)
        fchdir(startFolder);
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
    RemoveLeftovers(signal);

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
    // The interrupted code finds errno as it left it where the handler returns.
    const int savedErrno = errno;
    if (IsFatal(signal))
    {
        OnFatalSignal(signal, info);
        errno = savedErrno;
        return;
    }
    const pid_t registering = mainThreadId.load(std::memory_order_acquire);
    if (registering != 0 && static_cast<pid_t>(syscall(SYS_gettid)) != registering)
    {
        pthread_kill(mainThread, signal);
        errno = savedErrno;
        return;
    }
    RemoveLeftovers(signal);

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

int CreateTemporaryFolder()
{
    // One folder per process: its descriptor stays open to the end.
    if (folderDescriptor >= 0)
        return 0;

    // Inside the folder that the library would choose, by an absolute name: the clean-up
    // renames and removes it after it has left the working folder.
    std::string pattern = TemporaryPath::Folder() + "/mosr-XXXXXX";
    const std::string removedSuffix = ".removed";
    // A signal waits until the folder is registered, or it would find it unknown and leave it.
    Hold hold;
    if (pattern.size() + removedSuffix.size() >= PATH_MAX)
        return ENAMETOOLONG;
    if (!mkdtemp(&pattern[0]))
        return errno;
    const int folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
    {
        const int error = errno;
        rmdir(pattern.c_str());
        return error;
    }

    CopyPath(temporaryFolder, pattern);
    CopyPath(removedFolder, pattern + removedSuffix);
    startFolder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    folderDescriptor = folder;
    hasFolder.store(true, std::memory_order_release);
    setenv("MAGICK_TEMPORARY_PATH", pattern.c_str(), 1);
    static bool registered = false;
    if (!registered)
        registered = std::atexit(RemoveAtExit) == 0;
    return 0;
}

void RegisterTemporaryFolder()
{
    if (!hasFolder.load(std::memory_order_acquire))
        return;
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::SetImageRegistry(MagickCore::StringRegistryType, "temporary-path", temporaryFolder, exception);
    MagickCore::DestroyExceptionInfo(exception);
}

std::string TemporaryFolder()
{
    return hasFolder.load(std::memory_order_acquire) ? std::string(temporaryFolder) : std::string();
}

void Install()
{
    // A stack overflow leaves no room for the handler on the thread's own stack.
    static SignalStack mainStack;
    mainThread = pthread_self();
    mainThreadId.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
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
    hasTemporaryFile.store(false, std::memory_order_release);
    if (!path.empty() && CopyPath(temporaryFile, path))
        hasTemporaryFile.store(true, std::memory_order_release);
}

void SetCreatedFolder(const std::string& path)
{
    Hold hold;
    hasCreatedFolder.store(false, std::memory_order_release);
    if (!path.empty() && CopyPath(createdFolder, path))
        hasCreatedFolder.store(true, std::memory_order_release);
}

void RemoveTemporaryFolder()
{
    Hold hold;
    if (!hasFolder.load(std::memory_order_acquire))
        return;
    // The run may go on after this (an exit, another thread's last steps): relative names
    // work again afterwards. A working folder that cannot be opened to return to is kept.
    const int working = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    RemoveFolder(folderDescriptor, working >= 0);
    hasFolder.store(false, std::memory_order_release);
    if (working >= 0)
    {
        fchdir(working);
        close(working);
    }
}

void RemoveLeftoversNow()
{
    // As for a signal that is no fault: the run ends in a removed folder, so that threads still
    // working create nothing anywhere meanwhile.
    RemoveLeftovers(0);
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
