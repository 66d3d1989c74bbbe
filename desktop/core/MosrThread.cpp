#include "core/MosrThread.h"

#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>

#include "core/EndWithParent.h"
#include "core/StopProcess.h"

namespace Core
{

namespace
{
// How often the worker looks whether its run must stop while mosr works.
constexpr int StopCheckInterval = 100;

// The system's reason why the program did not start, without the name of the call that failed
// ("execvp: No such file or directory").
QString StartFailureReason(const QProcess& process)
{
    static const QRegularExpression callPrefix("^exec\\w*: ");
    return QString(process.errorString()).remove(callPrefix);
}
} // namespace

MosrThread::~MosrThread()
{
    Stop();
    wait();
}

void MosrThread::Stop()
{
    stopRequested = true;
}

void MosrThread::SetCommand(const QString& program, const QStringList& arguments,
                            const QProcessEnvironment& environment)
{
    this->program = program;
    this->arguments = arguments;
    this->environment = environment;
}

QString MosrThread::GetOutput() const
{
    QMutexLocker locker(&mutex);
    return output;
}

int MosrThread::GetExitCode() const
{
    QMutexLocker locker(&mutex);
    return exitCode;
}

void MosrThread::run()
{
    // The process object lives on this thread for the whole run.
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setProcessEnvironment(environment);
    EndWithParent(process);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(-1))
    {
        QMutexLocker locker(&mutex);
        exitCode = -1;
        output = tr("Unable to start the Mosaro command-line utility") +
                 QString(" (%1: %2)").arg(program, StartFailureReason(process));
        return;
    }

    // No time-out: mosr may work for hours. Only a stop of the thread object ends the child early.
    while (!process.waitForFinished(StopCheckInterval) && process.state() != QProcess::NotRunning)
    {
        if (stopRequested)
        {
            StopProcess(process);
            break;
        }
    }

    QMutexLocker locker(&mutex);
    // A crash reports the signal as its exit code: it must never count as a result of mosr.
    exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // mosr prints file names in the system's encoding (UTF-8).
    output = QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace Core
