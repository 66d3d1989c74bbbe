#pragma once

class QProcess;

namespace Core
{

// Has the system send SIGTERM to the process once the thread that starts it ends, also when
// the whole program is killed (kill -9): mosr then removes its own temporary files instead of
// running on as an orphan. The thread must wait for the process, as the runner's threads do.
void EndWithParent(QProcess& process);

} // namespace Core
