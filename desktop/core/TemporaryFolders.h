#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace Core
{

// Where temporary files go: the desktop program's own, and those of the mosr that it starts.
//
// The two programs choose differently, and this is the one place of the desktop program that
// states either rule. The desktop program's private folders for runs and job files lie where Qt
// puts temporary files: TMPDIR, else /tmp. mosr takes MAGICK_TEMPORARY_PATH, MAGICK_TMPDIR or
// TMPDIR, the first that is set, else /tmp, as the image library does (mosr's own statement of
// it: compositor/process/TemporaryPath); from TMPDIR on the two rules agree.
namespace TemporaryFolders
{

// The desktop program's temporary folder: TMPDIR, else /tmp; never the current folder.
QString DesktopFolder();

// The folder in which mosr, started with this process's environment, would make its own folder.
// A folder named by one of the image library's variables that is missing would leave mosr without
// a folder of its own; the desktop program's folder serves then.
QString MosrFolder();

// Points mosr at `folder` (an absolute path): the variable that it reads first, and TMPDIR for
// whatever else it starts.
void PointMosrAt(QProcessEnvironment& environment, const QString& folder);

} // namespace TemporaryFolders

} // namespace Core
