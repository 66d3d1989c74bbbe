#pragma once

// What every fuzz target of mosr shares: the utility library's assertions end the run,
// so that a call that the library thinks wrong is found like a crash, and a scratch folder
// that goes with the target, however it ends.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "misc/FileNameBytes.h"

namespace FuzzSupport
{

inline void AbortOnAssertion(const wxString& file, int line, const wxString& function,
                             const wxString& condition, const wxString& message)
{
    std::fprintf(stderr, "wx assertion failed at %s:%d in %s: %s %s\n",
                 static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(function.utf8_str()),
                 static_cast<const char*>(condition.utf8_str()),
                 static_cast<const char*>(message.utf8_str()));
    std::abort();
}

// Log messages of the library are not printed for every input; logging itself stays
// on, since the program listens to some of them.
class SilentLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// Call once, from LLVMFuzzerInitialize. Sets up what mosr sets up at start.
inline void Initialize()
{
    wxSetAssertHandler(AbortOnAssertion);
    // Names keep the bytes that are not UTF-8 on their way to the library's file functions.
    FileNameBytes::Install();
    static SilentLog silent;
    wxLog::SetActiveTarget(&silent);
}

// Removes the folder once this process has ended, however it ends: a failing input ends a
// fuzz target by a crash, an abort, or libFuzzer's own exit on a timeout or leak, where no
// exit handler runs. A small process of its own session waits for the end of a pipe that
// only this process holds open (closed by the system when it ends) and then removes it.
inline void RemoveAtEnd(const std::string& folder)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    posix_spawnattr_init(&attributes);
    // Outside the target's session and process group, which a caller may end as a whole.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char script[] = "cat >/dev/null; rm -rf -- \"$1\"";
    char name[] = "mosr-fuzz-cleanup";
    std::string path = folder;
    char* arguments[] = {shell, option, script, name, &path[0], nullptr};
    pid_t watcher = 0;
    const int spawned = posix_spawn(&watcher, shell, &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (spawned != 0)
        std::abort();
    // The write end stays open, unused, until this process ends.
}

// Makes a folder of the run's own in TMPDIR (or /tmp), named after the target, and
// returns its path; ends the run when it cannot. The folder goes when the target ends,
// also on a failing input; at a normal end the target removes what it puts there.
inline std::string MakeScratchFolder(const char* target)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string name = std::string(temporary && *temporary ? temporary : "/tmp") + "/mosr-fuzz-" + target + "-XXXXXX";
    if (!mkdtemp(&name[0]))
        std::abort();
    RemoveAtEnd(name);
    return name;
}

} // namespace FuzzSupport
