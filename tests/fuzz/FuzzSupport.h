#pragma once

// What every fuzz target of mosr shares: the utility library's assertions end the run,
// so that a call that the library thinks wrong is found like a crash.

#include <cstdio>
#include <cstdlib>
#include <string>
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

// Makes a folder of the run's own in TMPDIR (or /tmp), named after the target, and
// returns its path; ends the run when it cannot. The target removes what it puts there.
inline std::string MakeScratchFolder(const char* target)
{
    const char* temporary = std::getenv("TMPDIR");
    std::string name = std::string(temporary && *temporary ? temporary : "/tmp") + "/mosr-fuzz-" + target + "-XXXXXX";
    if (!mkdtemp(&name[0]))
        std::abort();
    return name;
}

} // namespace FuzzSupport
