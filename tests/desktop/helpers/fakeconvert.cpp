// Stands in for mosr in conversion tests: "-convert SOURCE TARGET".
// A source that starts with "FAKE" is converted by writing the bytes after that
// mark to the target (exit code 0). One that starts with "FAIL" writes them too
// but ends with exit code 5, like a conversion that broke off; anything else
// ends with 5 at once.
// One that starts with "HANG" is a conversion that takes long: it writes half of the
// bytes to the target and SOURCE.pid with its process id, then waits until SOURCE.go
// exists, and finishes as "FAKE" does. SIGTERM meanwhile creates SOURCE.term and ends
// it by the signal, as mosr ends. A generous bound ends the wait with exit code 5 when
// nobody releases it (a test whose waiting side hangs). One that starts with "SLOW" waits as
// "HANG" does, then fails as "FAIL" does: a damaged file that takes mosr a while.
// With FAKECONVERT_RUNS set, every run first appends a line with SOURCE to that file.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
QByteArray termFile;

void OnTerm(int signal)
{
    const int fd = ::open(termFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0)
        ::close(fd);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Waits for SOURCE.go; false when the bound passes first.
bool WaitForRelease(const QString& source)
{
    constexpr int BoundSeconds = 120;
    for (int i = 0; i < BoundSeconds * 100; ++i)
    {
        if (QFileInfo::exists(source + ".go"))
            return true;
        QThread::msleep(10);
    }
    return false;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || args.at(1) != "-convert")
        return 3;
    const QString sourceName = args.at(2);
    const QByteArray runs = qgetenv("FAKECONVERT_RUNS");
    if (!runs.isEmpty())
    {
        // One write of a whole line: the lines of runs side by side do not mix.
        const QByteArray line = QFile::encodeName(sourceName) + '\n';
        const int fd = ::open(runs.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0 || ::write(fd, line.constData(), size_t(line.size())) != line.size())
            return 5;
        ::close(fd);
    }
    QFile source(sourceName);
    if (!source.open(QIODevice::ReadOnly))
        return 5;
    const QByteArray bytes = source.readAll();
    const QByteArray mark = bytes.left(4);
    if (mark != "FAKE" && mark != "FAIL" && mark != "HANG" && mark != "SLOW")
        return 5;
    QFile target(args.at(3));
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 5;
    const QByteArray picture = bytes.mid(4);
    if (mark == "HANG" || mark == "SLOW")
    {
        termFile = QFile::encodeName(sourceName + ".term");
        std::signal(SIGTERM, OnTerm);
        target.write(picture.left(picture.size() / 2));
        target.flush();
        QFile pid(sourceName + ".pid");
        if (!pid.open(QIODevice::WriteOnly) || pid.write(QByteArray::number(qint64(getpid()))) <= 0)
            return 5;
        pid.close();
        if (!WaitForRelease(sourceName))
            return 5;
        target.write(picture.mid(picture.size() / 2));
    }
    else
    {
        target.write(picture);
    }
    target.close();
    return mark == "FAIL" || mark == "SLOW" ? 5 : 0;
}
