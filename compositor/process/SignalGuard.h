#pragma once

#include <csignal>
#include <string>

// What a run would leave behind when a signal ends it, and its removal.
//
// The image library keeps its temporary files (a pixel cache on disk, copies and links
// made for its coders) in a folder of the run's own, created inside the folder that the
// library would use otherwise. The output's hidden temporary file and an output folder
// that the run created are registered while they exist. Every signal whose default
// action ends the process is handled: the handler removes all of them and ends the
// process by the same signal, so that the caller sees the usual status 128 + signal; a
// normal end removes the folder as well. Signals from outside (INT, TERM, HUP, QUIT,
// PIPE when the reader has gone, XFSZ and XCPU from the limits, USR1, USR2, the timers,
// the real-time ones) are handled on the registering thread. Aborts and processor
// faults (ABRT, SEGV, BUS, FPE, ILL, SYS, TRAP) are handled on the thread that gets
// them and then take the action that they had before: a fault of an instruction happens
// again under it, so that a sanitizer reports the real fault and a core dump shows it.
// Handlers run on an alternate signal stack where the thread has one (SignalStack), so
// that a stack overflow is cleaned up as well. The handler only makes async-signal-safe
// calls and never throws.
//
// Other threads go on while a handler runs, and the library's may be creating files in
// its folder (the next tile's pixel cache). So the folder first moves away from the name
// that the library knows (to the same name ending in ".removed"), and the working folder
// becomes one that has been removed: the library's fallback, a file by a relative name,
// cannot be created there either. Then the folder is emptied and removed until it is
// gone. A signal ends the process with that working folder; only after an abort or a
// fault with core dumps on does it go back to the first one, for the dump.
namespace SignalGuard
{

// Creates the run's temporary folder and points the image library at it (call before
// the library is initialised). Returns 0, or the system's reason (an errno value) why no
// folder can be made there: the run must not go on then, or the library would put its
// files into the working folder, by relative names that no clean-up knows.
int CreateTemporaryFolder();

// Points the library's registry at the folder as well, which wins over a temporary
// path in the system's policy (call after the library is initialised).
void RegisterTemporaryFolder();

// The run's temporary folder; empty when there is none.
std::string TemporaryFolder();

// Installs the handlers, except of the outside signals that are ignored (SIGHUP under
// nohup, SIGPIPE for a caller that wants write errors instead), and gives the calling
// thread an alternate signal stack. The calling thread is the one that registers files:
// whichever thread receives an outside signal, it is handled there.
void Install();

// The output's temporary file and a folder that was created for the output; a
// signal removes them while they are registered. An empty path ends the registration.
void SetTemporaryFile(const std::string& path);
void SetCreatedFolder(const std::string& path);

// Removes the run's temporary folder with everything in it, as a handler does, and
// returns to the working folder; also done at exit. Any thread may call it.
void RemoveTemporaryFolder();

// Removes everything that a signal would remove, from any thread, without allocating: for
// a run that must end at once (the image library's fatal error).
void RemoveLeftoversNow();

// Keeps the guarded signals waiting on this thread while it lives, so that a file
// and its registration come and go together.
class Hold
{
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    sigset_t previous;
};

} // namespace SignalGuard
