#include "core/EndWithParent.h"

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace Core
{

void EndWithParent(QProcess& process)
{
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // In the child between fork and exec: async-signal-safe calls only.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The program ended before the tie was made: nothing would end this child later.
        if (getppid() != parent)
            _exit(127);
    });
}

} // namespace Core
