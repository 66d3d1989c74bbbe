#pragma once

#include <string>

// The folder in which the run keeps its temporary files, as the image library would choose
// it from the environment: MAGICK_TEMPORARY_PATH, MAGICK_TMPDIR or TMPDIR, the first that is
// set, or /tmp. It is read once, at start, and made absolute against the working folder of
// that moment: the clean-up of a run leaves the working folder, after which a relative name
// would find nothing, or another folder. The run's own folder is made inside it (SignalGuard).
//
// This is mosr's rule, and the only place that states it. The desktop program keeps its own
// private folders where Qt puts temporary files (TMPDIR, else /tmp) and predicts this rule for
// the mosr that it starts (desktop/core/TemporaryFolders).
namespace TemporaryPath
{

// The variables that name the folder, in the order in which they are read.
inline constexpr const char* Variables[] = {"MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR", "TMPDIR"};
// The folder where none of them is set.
inline constexpr const char* DefaultFolder = "/tmp";

// Reads the environment and the working folder; call at start, before either changes.
void Resolve();

// The folder as Resolve found it; resolved on first use where Resolve was not called.
std::string Folder();

// The variable that named the folder; empty where none was set and the folder is the default.
std::string Variable();

// Why the run cannot keep its files there (error: the system's reason, an errno value): the
// folder as bytes, what chose it and the reason.
std::string Refusal(int error);

} // namespace TemporaryPath
