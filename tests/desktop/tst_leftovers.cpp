// Nothing of a compound run is left behind when the program is ended: a quit signal ends the
// run and the program cleanly, and a start removes the private folders of killed programs.
#include <QtTest>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/MosaroCore.h"
#include "core/MosrInterface.h"
#include "core/MosrSettings.h"
#include "core/PrivateFolder.h"
#include "core/QuitSignals.h"
#include "core/TemporaryProject.h"
#include "ui/MosaroWnd.h"

using Core::TemporaryProject;

namespace
{

const QString FakeMosr = QStringLiteral(TEST_HELPERS_DIR "/fakemosr");
// Set in the environment of this program when it runs as the program that gets killed, or
// as the one that gets a quit signal.
const char KilledRunMode[] = "LEFTOVERS_KILLED_RUN";
const char QuitRunMode[] = "LEFTOVERS_QUIT_RUN";
// Set to "FIRST SECOND" (signal numbers) when this program runs as one that gets two quit signals.
const char TwoSignalsMode[] = "LEFTOVERS_TWO_SIGNALS";

// Generous bound for what another process must do; reached only when something hangs.
constexpr int ProcessBound = 120000;

// Waits until the condition holds or the bound has passed, handling events meanwhile.
template <typename Condition>
bool WaitFor(Condition condition)
{
    QDeadlineTimer deadline(ProcessBound);
    while (!condition())
    {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QStringList PrivateFolders(const QString& base)
{
    return QDir(base).entryList({"mosaro-*", "mosr-*"}, QDir::AllEntries | QDir::System | QDir::Hidden);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The mark of a process that has ended: its id.
QByteArray EndedProcessMark()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return QByteArray::number(child) + "\n";
}

// Holds the lock on a mark through a file description of its own, as its owner does from
// another process, PID namespace or host; -1 when the lock could not be taken.
int HoldLock(const QString& mark)
{
    const int descriptor = open(QFile::encodeName(mark).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

// Whether a descriptor of the process refers to the file.
bool HasOpen(qint64 pid, const QString& file)
{
    const QString folder = QString("/proc/%1/fd").arg(pid);
    for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    {
        if (QFile::symLinkTarget(folder + "/" + entry) == file)
            return true;
    }
    return false;
}

Core::MosrSettings OneRow()
{
    Core::MosrSettings settings;
    settings.AddRow({"/a.png", "None"});
    return settings;
}

// A compound run through a private project, with a fake mosr that waits long.
bool RunWaitingMosr()
{
    Core::MosrInterface runner(FakeMosr);
    runner.SetCommandLineLimit(1);
    return runner.CompoundImage(OneRow(), "/out/c.png");
}

// The program's sequence with a compound run in its event loop; what became of the run and
// the window goes to "report.txt" in the program folder.
int RunUntilQuit(char** argv)
{
    Core::QuitSignals::Install();
    if (!Core::MosaroCore::CreateCore(argv) || !g_Core->InitializeCore())
        return 1;
    UI::MosaroWnd* window = g_Core->GetMainWindow();
    bool result = true;
    QTimer::singleShot(0, g_Core, [&] { result = RunWaitingMosr(); });
    g_Core->RunCore();
    const QByteArray report = QByteArray(result ? "run succeeded\n" : "run failed\n") +
                              (window->isVisible() ? "window open\n" : "window closed\n");
    g_Core->ShutdownCore();
    Core::MosaroCore::DestroyCore();
    return WriteFile(Core::MosaroCore::GetAppPath("report.txt"), report) ? 0 : 1;
}

// The program's handlers get the first signal, which starts a quit, then the second one while
// that quit is under way. Exit code 0 when the program lives through the second one.
int RunTwoSignals()
{
    const QList<QByteArray> numbers = qgetenv(TwoSignalsMode).split(' ');
    if (numbers.size() != 2 || !Core::QuitSignals::Install())
        return 2;
    std::raise(numbers.at(0).toInt());
    if (Core::QuitSignals::Received() != numbers.at(0).toInt())
        return 3;
    std::raise(numbers.at(1).toInt());
    return 0;
}

// Sets variables of this process's environment, and puts back what was there before.
class EnvironmentScope
{
public:
    ~EnvironmentScope()
    {
        for (auto it = saved.crbegin(); it != saved.crend(); ++it)
        {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    // A null value unsets the variable.
    void Set(const QByteArray& name, const QByteArray& value)
    {
        saved.append({name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray()});
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }

private:
    QList<QPair<QByteArray, QByteArray>> saved;
};

} // namespace

class TestLeftovers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    void WaitingMosrEnvironment(QProcessEnvironment* environment = nullptr)
    {
        const QList<QPair<QByteArray, QString>> values = {
            {"FAKEMOSR_PID_FILE", dir.filePath("mosr.pid")},
            {"FAKEMOSR_TERM_FILE", dir.filePath("mosr.term")},
            {"FAKEMOSR_SLEEP", "300"}};
        QFile::remove(dir.filePath("mosr.pid"));
        QFile::remove(dir.filePath("mosr.term"));
        for (const auto& value : values)
        {
            if (environment)
                environment->insert(QString::fromLatin1(value.first), value.second);
            else
                qputenv(value.first.constData(), value.second.toLocal8Bit());
        }
    }

private slots:
    void staleFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("kept");

        const QByteArray ended = EndedProcessMark();
        const QByteArray own = QByteArray::number(getpid()) + "\n";
        const QByteArray huge = "4294967296 1\n";
        const QString name = "mosaro-Ab12Cd";
        // The lock decides, whatever the mark says.
        QTest::newRow("lock free, process ended") << name << "marked" << ended << false << false;
        QTest::newRow("lock free, process id of a running one") << name << "marked" << own << false << false;
        QTest::newRow("lock free, mark of an older program") << name << "marked" << ended.trimmed() + " 4711\n"
                                                             << false << false;
        QTest::newRow("lock free, mark not understood") << name << "marked" << QByteArray("x:y") << false << false;
        QTest::newRow("lock held, process ended") << name << "marked" << ended << true << true;
        QTest::newRow("lock held, process and start time ended") << name << "marked" << ended.trimmed() + " 4711\n"
                                                                 << true << true;
        QTest::newRow("lock held, huge process id") << name << "marked" << huge << true << true;
        QTest::newRow("lock held, mark not understood") << name << "marked" << QByteArray("x:y") << true << true;
        QTest::newRow("process still running") << "" << "running" << QByteArray() << false << true;
        // Folders that are not ours to judge stay.
        QTest::newRow("no mark") << name << "unmarked" << QByteArray() << false << true;
        QTest::newRow("mark is a link") << name << "marklink" << ended << false << true;
        QTest::newRow("mark is a pipe") << name << "markfifo" << QByteArray() << false << true;
        QTest::newRow("folder is a link") << name << "folderlink" << ended << false << true;
        QTest::newRow("folder of another user") << name << "otheruser" << ended << false << true;
        QTest::newRow("sub-folder inside") << name << "subfolder" << ended << false << true;
        // What a killed mosr left in the folder goes with it.
        QTest::newRow("mosr's folder inside") << name << "mosr-Xy12Zw" << ended << false << false;
        QTest::newRow("mosr's folder inside, half removed")
            << name << "mosr-Xy12Zw.removed" << ended << false << false;
        QTest::newRow("mosr's folder inside, lock held") << name << "mosr-Xy12Zw" << ended << true << true;
        QTest::newRow("folder inside mosr's folder") << name << "mosr-Xy12Zw/sub" << ended << false << true;
        QTest::newRow("folder inside named like mosr's") << name << "mosr-Xy12Z" << ended << false << true;
        QTest::newRow("name too short") << "mosaro-Ab12C" << "marked" << ended << false << true;
        QTest::newRow("name too long") << "mosaro-Ab12Cde" << "marked" << ended << false << true;
        QTest::newRow("mosr's folder") << "mosr-Ab12Cd" << "marked" << ended << false << true;
        QTest::newRow("name of a backup") << "mosaro-Ab12Cd~" << "marked" << ended << false << true;
    }

    void staleFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QByteArray, mark);
        QFETCH(bool, locked);
        QFETCH(bool, kept);

        QTemporaryDir base;
        QTemporaryDir elsewhere;
        QString folder = base.filePath(name);
        std::unique_ptr<TemporaryProject> running;
        if (kind == "running")
        {
            // A project of this program, which runs: its folder is found by name.
            const QByteArray temp = qgetenv("TMPDIR");
            qputenv("TMPDIR", base.path().toLocal8Bit());
            running = std::make_unique<TemporaryProject>();
            const bool written = running->Write(OneRow());
            if (temp.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", temp);
            QVERIFY2(written, qPrintable(running->GetLastError()));
            folder = QFileInfo(running->GetFileName()).path();
        }
        else if (kind == "folderlink")
        {
            QVERIFY(WriteFile(elsewhere.filePath("mosaro.pid"), mark));
            QVERIFY(QFile::link(elsewhere.path(), folder));
        }
        else
        {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(WriteFile(folder + "/job-Xy12Zw.mosrp", "<Project/>"));
            if (kind == "marked" || kind == "otheruser" || kind == "subfolder" || kind.startsWith("mosr-"))
                QVERIFY(WriteFile(folder + "/mosaro.pid", mark));
            else if (kind == "marklink")
            {
                QVERIFY(WriteFile(elsewhere.filePath("mark"), mark));
                QVERIFY(QFile::link(elsewhere.filePath("mark"), folder + "/mosaro.pid"));
            }
            else if (kind == "markfifo")
                QVERIFY(mkfifo(QFile::encodeName(folder + "/mosaro.pid").constData(), 0600) == 0);
            if (kind == "subfolder")
                QVERIFY(QDir().mkpath(folder + "/sub"));
            if (kind.startsWith("mosr-"))
            {
                // A folder of files, as mosr makes it, with a link to a file elsewhere.
                const QString inside = folder + "/" + kind.section('/', 0, 0);
                QVERIFY(QDir().mkpath(folder + "/" + kind));
                QVERIFY(WriteFile(inside + "/magick-Ab12Cd34", "pixels"));
                QVERIFY(WriteFile(elsewhere.filePath("user.png"), "user"));
                QVERIFY(QFile::link(elsewhere.filePath("user.png"), inside + "/link"));
            }
            if (kind == "otheruser")
            {
                if (geteuid() != 0)
                    QSKIP("Only the superuser can give a folder to another user");
                QVERIFY(chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
            }
        }
        const int lock = locked ? HoldLock(folder + "/mosaro.pid") : -1;
        QCOMPARE(lock >= 0, locked);

        TemporaryProject::RemoveStaleFolders(base.path());
        if (lock >= 0)
            close(lock);
        QCOMPARE(QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(), kept);
        // A live folder keeps its files.
        if (locked)
            QVERIFY(QFileInfo::exists(folder + "/job-Xy12Zw.mosrp"));
        if (running)
            QVERIFY(QFileInfo::exists(running->GetFileName()));
        // What a link points to is never touched.
        QVERIFY(QFileInfo::exists(elsewhere.path()));
        if (kind == "folderlink")
            QVERIFY(QFileInfo::exists(elsewhere.filePath("mosaro.pid")));
        if (kind == "marklink")
            QVERIFY(QFileInfo::exists(elsewhere.filePath("mark")));
        if (kind.startsWith("mosr-"))
            QVERIFY(QFileInfo::exists(elsewhere.filePath("user.png")));
    }

    void killedProgramLeavesNothingAfterTheNextStart()
    {
        // This program runs again as the one that gets killed (kill -9) while mosr works.
        QTemporaryDir temp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        WaitingMosrEnvironment(&environment);
        environment.insert("TMPDIR", temp.path());
        environment.insert(KilledRunMode, "1");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(program.waitForStarted(ProcessBound));

        QVERIFY(WaitFor([&] {
            return QFileInfo(dir.filePath("mosr.pid")).size() > 0 || program.state() == QProcess::NotRunning;
        }));
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(PrivateFolders(temp.path()).size(), 1);
        // mosr does not hold the lock: after a kill it would keep the folder alive.
        const QString mark =
            QFileInfo(temp.filePath(PrivateFolders(temp.path()).first() + "/mosaro.pid")).canonicalFilePath();
        QVERIFY(HasOpen(program.processId(), mark));
        QVERIFY(!HasOpen(ReadFile(dir.filePath("mosr.pid")).trimmed().toLongLong(), mark));
        program.kill();
        QVERIFY(program.waitForFinished(ProcessBound));

        // mosr is told when its parent is gone, and ends by SIGTERM, as it cleans up then.
        QVERIFY(WaitFor([&] { return QFile::exists(dir.filePath("mosr.term")); }));
        // The killed program's folder stays until the next start removes it.
        QCOMPARE(PrivateFolders(temp.path()).size(), 1);
        TemporaryProject::RemoveStaleFolders(temp.path());
        QCOMPARE(PrivateFolders(temp.path()), QStringList());
    }

    // A mosr that has to be killed (a stopped one is, once its grace time has passed) cannot remove
    // its temporary folder: it makes it in a private folder of the run, which goes with the run.
    void killedMosrLeavesNothing_data()
    {
        QTest::addColumn<QString>("run");
        // Whether MAGICK_TEMPORARY_PATH names a folder for Mosaro: the run's folder lies there then.
        QTest::addColumn<bool>("libraryFolder");
        QTest::newRow("conversion") << "convert" << false;
        QTest::newRow("compound image") << "compound" << false;
        QTest::newRow("compound image through a job file") << "job" << false;
        QTest::newRow("conversion, the library's folder named") << "convert" << true;
    }

    void killedMosrLeavesNothing()
    {
        QFETCH(QString, run);
        QFETCH(bool, libraryFolder);
        QTemporaryDir temp;
        QTemporaryDir library;
        const QString base = libraryFolder ? library.path() : temp.path();
        const QString folderFile = dir.filePath("mosr.folder");
        QFile::remove(folderFile);
        EnvironmentScope environment;
        environment.Set("TMPDIR", QFile::encodeName(temp.path()));
        environment.Set("MAGICK_TEMPORARY_PATH", libraryFolder ? QFile::encodeName(library.path()) : QByteArray());
        environment.Set("MAGICK_TMPDIR", QByteArray());
        environment.Set("FAKEMOSR_FOLDER_FILE", QFile::encodeName(folderFile));
        WaitingMosrEnvironment();

        std::atomic<bool> done{false};
        bool result = true;
        std::thread runner([&] {
            Core::MosrInterface mosr(FakeMosr);
            if (run == "convert")
                result = mosr.ConvertImage(dir.filePath("in.psd"), dir.filePath("out.tif"), [] { return false; });
            else
            {
                if (run == "job")
                    mosr.SetCommandLineLimit(1);
                result = mosr.CompoundImage(OneRow(), dir.filePath("out.png"));
            }
            done = true;
        });
        const bool started = WaitFor([&] { return QFileInfo(dir.filePath("mosr.pid")).size() > 0 || done; });
        const pid_t pid = pid_t(ReadFile(dir.filePath("mosr.pid")).trimmed().toLong());
        const QString folder = QString::fromLocal8Bit(ReadFile(folderFile).trimmed());
        const bool folderMade = QFileInfo(folder + "/magick-cache").isFile();
        if (started && pid > 0)
            kill(pid, SIGKILL);
        const bool ended = WaitFor([&] { return bool(done); });
        if (!ended)
            kill(pid, SIGTERM);
        runner.join();
        QVERIFY(started && ended && pid > 0);
        QVERIFY(!result);
        QVERIFY2(folderMade, qPrintable(folder));

        for (const QString& place : {temp.path(), library.path()})
            QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
        // It was in the run's folder, by an absolute path.
        const QFileInfo runFolder(QFileInfo(folder).path());
        QVERIFY2(runFolder.fileName().startsWith("mosaro-") && runFolder.path() == QFileInfo(base).canonicalFilePath(),
                 qPrintable(folder));
    }

    // A second quit signal, while the first one's quit is under way, ends the program at once:
    // a quit that hangs can be forced.
    void secondQuitSignalEndsTheProgram_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("TERM, TERM") << int(SIGTERM) << int(SIGTERM);
        QTest::newRow("INT, INT") << int(SIGINT) << int(SIGINT);
        QTest::newRow("HUP, TERM") << int(SIGHUP) << int(SIGTERM);
        QTest::newRow("TERM, INT") << int(SIGTERM) << int(SIGINT);
    }

    void secondQuitSignalEndsTheProgram()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(TwoSignalsMode, QString("%1 %2").arg(first).arg(second));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(ProcessBound));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), second);
    }

    void realProgramQuitsOnSignal()
    {
        // The program itself, alone in a folder, so that its options land there.
        QTemporaryDir programDir;
        QTemporaryDir temp;
        const QString program = programDir.filePath("Mosaro");
        QVERIFY(QFile::copy(QStringLiteral(MOSARO_BINARY), program));
        const QString stale = temp.filePath("mosaro-Ab12Cd");
        QVERIFY(QDir().mkpath(stale));
        QVERIFY(WriteFile(stale + "/mosaro.pid", EndedProcessMark()));
        const QString foreign = temp.filePath("mosaro-Ab12Ce");
        QVERIFY(QDir().mkpath(foreign));
        // In the program's "Temp": the conversion of a killed program, one of a program that
        // runs, the user's own files and a link to a folder elsewhere.
        const QString programTemp = programDir.filePath("Temp");
        const QString killedConversion = programTemp + "/mosaro-Cv12Kd";
        QVERIFY(QDir().mkpath(killedConversion));
        QVERIFY(WriteFile(killedConversion + "/mosaro.pid", EndedProcessMark()));
        QVERIFY(WriteFile(killedConversion + "/x6k.png", QByteArray()));
        Core::PrivateFolder running;
        QVERIFY(running.Create(programTemp));
        const QString runningConversion = running.CreateFile("x6k.png");
        QVERIFY(!runningConversion.isEmpty());
        const QStringList userFiles = {programTemp + "/x6k.Ab12Cd.png", programTemp + "/mosaro.pid",
                                       programTemp + "/mosaro-Us12Er.png"};
        for (const QString& file : userFiles)
            QVERIFY(WriteFile(file, "user"));
        QTemporaryDir elsewhere;
        QVERIFY(WriteFile(elsewhere.filePath("mosaro.pid"), EndedProcessMark()));
        QVERIFY(WriteFile(elsewhere.filePath("x6k.png"), "user"));
        QVERIFY(QFile::link(elsewhere.path(), programTemp + "/mosaro-Li12Nk"));

        QProcess mosaro;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temp.path());
        mosaro.setProcessEnvironment(environment);
        mosaro.setProcessChannelMode(QProcess::ForwardedChannels);
        mosaro.start(program, {});
        QVERIFY(mosaro.waitForStarted(ProcessBound));
        // The stale folders go at start, after the handlers are in place.
        QVERIFY(WaitFor([&] {
            return (!QFileInfo::exists(stale) && !QFileInfo::exists(killedConversion)) ||
                   mosaro.state() == QProcess::NotRunning;
        }));
        QCOMPARE(mosaro.state(), QProcess::Running);
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(foreign));
        QVERIFY(!QFileInfo::exists(killedConversion));
        QVERIFY(QFileInfo::exists(runningConversion));
        for (const QString& file : userFiles)
            QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        QVERIFY(QFileInfo(programTemp + "/mosaro-Li12Nk").isSymLink());
        QVERIFY(QFileInfo::exists(elsewhere.filePath("x6k.png")));

        QVERIFY(kill(pid_t(mosaro.processId()), SIGTERM) == 0);
        QVERIFY(mosaro.waitForFinished(ProcessBound));
        // Ended by the signal, as its sender expects, with the options written.
        QCOMPARE(mosaro.exitStatus(), QProcess::CrashExit);
        QCOMPARE(mosaro.exitCode(), int(SIGTERM));
        QVERIFY(QFile::exists(programDir.filePath("Config/Mosaro.cfg")));
    }

    void quitSignalEndsTheRunAndClosesTheWindow()
    {
        // This program runs again from a folder of its own, with its options there, as the
        // program that gets SIGTERM while mosr works on a private project.
        QTemporaryDir programDir;
        QTemporaryDir temp;
        const QString program = programDir.filePath("tst_leftovers");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        WaitingMosrEnvironment(&environment);
        environment.insert("TMPDIR", temp.path());
        environment.insert(QuitRunMode, "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, {});
        QVERIFY(child.waitForStarted(ProcessBound));

        QVERIFY(WaitFor([&] {
            return QFileInfo(dir.filePath("mosr.pid")).size() > 0 || child.state() == QProcess::NotRunning;
        }));
        QCOMPARE(child.state(), QProcess::Running);
        QCOMPARE(PrivateFolders(temp.path()).size(), 1);
        QVERIFY(kill(pid_t(child.processId()), SIGTERM) == 0);
        QVERIFY(child.waitForFinished(ProcessBound));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // The run failed at once; the window was closed as by the user, so that its state
        // reached the options file.
        QCOMPARE(ReadFile(programDir.filePath("report.txt")), QByteArray("run failed\nwindow closed\n"));
        QVERIFY(ReadFile(programDir.filePath("Config/Mosaro.cfg")).contains("<MainWindow>"));
        // mosr got SIGTERM, so that it could remove its files, and was waited for.
        QVERIFY(QFile::exists(dir.filePath("mosr.term")));
        const pid_t mosr = pid_t(ReadFile(dir.filePath("mosr.pid")).trimmed().toLong());
        QVERIFY(mosr > 0);
        QVERIFY(kill(mosr, 0) == -1 && errno == ESRCH);
        QCOMPARE(PrivateFolders(temp.path()), QStringList());
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(KilledRunMode))
    {
        QCoreApplication application(argc, argv);
        return RunWaitingMosr() ? 0 : 1;
    }
    if (qEnvironmentVariableIsSet(QuitRunMode))
        return RunUntilQuit(argv);
    if (qEnvironmentVariableIsSet(TwoSignalsMode))
        return RunTwoSignals();

    // Each function waits on other processes with its own bounds, which a busy machine may need
    // in full: Qt's watchdog must not end a function before them.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "900000");
    QCoreApplication application(argc, argv);
    TestLeftovers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_leftovers.moc"
