#pragma once

#include <QMutex>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace Core
{

// Runs mosr once on a worker thread and keeps its exit code and standard output.
class MosrThread : public QThread
{
    Q_OBJECT

public:
    MosrThread() = default;
    // Stops a run that still goes on (an exception left the caller's wait) and waits for the
    // thread: a running thread object must never be destroyed.
    ~MosrThread() override;

    // Ends a running mosr: SIGTERM first, so that it removes its temporary files, then a kill
    // when it does not end in time. The thread ends once mosr has been waited for.
    void Stop();

    // Program, arguments and environment of the run; set before the thread starts.
    void SetCommand(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::InheritFromParent);

    QString GetOutput() const;
    // 0 on success; -1 when the program cannot be started or does not end normally.
    int GetExitCode() const;

protected:
    void run() override;

private:
    QString program;
    QStringList arguments;
    QProcessEnvironment environment{QProcessEnvironment::InheritFromParent};
    mutable QMutex mutex;
    QString output;
    int exitCode = 0;
    std::atomic<bool> stopRequested{false};
};

} // namespace Core
