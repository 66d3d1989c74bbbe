/*
 * Asks a running child to end, kills it when the grace time runs out, and blocks until then.
 */
#include "core/StopProcess.h"

#include <QProcess>

namespace Core
{

void StopProcess(QProcess& process, int graceTime)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceTime))
    {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace Core
