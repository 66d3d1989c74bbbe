#pragma once

#include <string>

// The folder in which the run keeps its temporary files, as the image library would choose
// it from the environment: MAGICK_TEMPORARY_PATH, MAGICK_TMPDIR or TMPDIR, the first that is
// set, or /tmp. It is read once, at start, and made absolute against the working folder of
// that moment: the clean-up of a run leaves the working folder, after which a relative name
// would find nothing, or another folder. The run's own folder is made inside it (SignalGuard).
namespace TemporaryPath
{

// Reads the environment and the working folder; call at start, before either changes.
void Resolve();

// The folder as Resolve found it; resolved on first use where Resolve was not called.
std::string Folder();

} // namespace TemporaryPath
