#pragma once

class QProcess;

namespace Core
{

// How long a stopped mosr may take to remove its files before it is killed.
constexpr int StopGraceTime = 10000;

// Ends a running child as a stopped mosr run is ended: SIGTERM first, so that it removes its
// temporary files, then a kill when it has not ended within the grace time. Returns once the
// child has been waited for. For the thread that started the child.
void StopProcess(QProcess& process, int graceTime = StopGraceTime);

} // namespace Core
