// Files that the image reader cannot decode are converted by mosr inside a load, once, on its
// workers: the window answers meanwhile, shows the load's progress under one wait cursor, and
// a close during the conversion ends mosr and leaves no file behind.
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include "MainWndTestSupport.h"
#include "engine/ImageCellEngine.h"

using namespace CellTest;
using namespace MainWndTest;

namespace
{

const QString FakeConvert = QStringLiteral(TEST_HELPERS_DIR "/fakeconvert");
// Set when this program runs as the desktop program does: "ACTION\nPROJECT\nSLOW FILE".
const char ProgramMode[] = "CONVERSIONLOADS_PROGRAM";
// Generous bound for what another process must do; reached only when something hangs.
constexpr int ProcessBound = 300000;

// The process id that the fake converter wrote for the source; 0 before it runs.
qint64 ConverterPid(const QString& source)
{
    QFile file(source + ".pid");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

bool Alive(qint64 pid)
{
    return pid > 0 && kill(pid_t(pid), 0) == 0;
}

// Whether exactly one wait cursor is set: the load's own.
bool OneWaitCursor()
{
    if (!QApplication::overrideCursor() || QApplication::overrideCursor()->shape() != Qt::WaitCursor)
        return false;
    QApplication::restoreOverrideCursor();
    const bool one = !QApplication::overrideCursor();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return one;
}

// The files of that name in "Temp" and in the private folders there that hold the copies.
QStringList TempEntries(const QString& prefix)
{
    QStringList entries;
    QDirIterator it(g_Core->GetAppSubPath(QString(), "Temp"), {prefix + "*"}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// A picture that the fake converter gives out for a file of this content.
QByteArray Convertible(const QByteArray& mark, const QColor& color)
{
    return mark + PngBytes(FilledImage(color, 300, 200));
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// This program as the desktop program runs: its own main window and event loop, with the fake
// converter as the mosr of its folder, which is the window's program and the default one alike.
// It opens the project. A probe on the window's thread watches the slow file's conversion:
// with "release" it lets the conversion end, and the window is closed once the open has
// returned; with "close" it closes the window instead, while mosr runs. The probe's doing, the
// boxes and whether the window closed go to "report.txt" in the program folder.
int RunAsProgram(char** argv)
{
    const QStringList mode = QString::fromLocal8Bit(qgetenv(ProgramMode)).split('\n');
    if (mode.size() != 3 || !Core::MosaroCore::CreateCore(argv) || !g_Core->InitializeCore())
        return 1;
    const QString& action = mode.at(0);
    const QString& project = mode.at(1);
    const QString& slow = mode.at(2);
    UI::MosaroWnd* window = g_Core->GetMainWindow();
    QStringList report;
    {
        MainWndTest::DialogWatcher watcher;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!report.isEmpty() || !Alive(ConverterPid(slow)))
                return;
            report << action;
            if (action == "close")
                window->close();
            else
                CellTest::WriteBytes(QFileInfo(slow).absolutePath(), QFileInfo(slow).fileName() + ".go", QByteArray());
        });
        probe.start(5);
        QTimer::singleShot(0, g_Core, [&] {
            QMetaObject::invokeMethod(window, "OnOpenProject", Q_ARG(QString, project));
            if (action != "close")
                window->close();
        });
        g_Core->RunCore();
        for (const MainWndTest::SeenDialog& dialog : std::as_const(watcher.seen))
            report << "box: " + dialog.text;
    }
    report << (window->isVisible() ? "window open" : "window closed");
    g_Core->ShutdownCore();
    Core::MosaroCore::DestroyCore();
    QFile file(Core::MosaroCore::GetAppPath("report.txt"));
    return file.open(QIODevice::WriteOnly) && file.write(report.join('\n').toUtf8()) > 0 ? 0 : 1;
}

} // namespace

class TestConversionLoads : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    // Puts a file that converts at once into the tray or the grid, ready to be reloaded.
    void Prepare(TestWnd& window, const QString& command, const QString& file)
    {
        if (command != "reload")
            return;
        WriteBytes(dir.path(), QFileInfo(file).fileName(), Convertible("FAKE", Qt::blue));
        QVERIFY(window.AddImagesToTray({file}));
        QCOMPARE(engine().GetTrayCells().size(), 1);
        QCOMPARE(engine().GetTrayCells().first()->thumbnail->pixelColor(10, 10), QColor(Qt::blue));
    }

    // Starts the command on a file whose conversion waits; returns once the command has.
    bool Run(TestWnd& window, const QString& command, const QString& file)
    {
        if (command == "tray")
            return window.AddImagesToTray({file});
        if (command == "pick")
            return window.ui.imageGrid->AssignImageToItem(window.ui.imageGrid->Item(0, 0), file);
        window.ui.imageTray->selectAll();
        window.ui.imageTray->GetReloadImageAction()->trigger();
        return true;
    }

private slots:
    void init()
    {
        engine().ClearBasket();
        engine().ClearTray();
        g_Core->GetOptions() = Core::MosaroOptions();
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("add images to the tray") << "tray";
        QTest::newRow("pick one image for a cell") << "pick";
        QTest::newRow("reload an image") << "reload";
    }

    // The conversion runs while the window's event loop does: a timer gets through while mosr
    // works, and sees the load's progress under one wait cursor.
    void conversionsLetTheWindowAnswer_data() { commands_data(); }
    void conversionsLetTheWindowAnswer()
    {
        QFETCH(QString, command);
        const QString file = dir.filePath("answer-" + command + ".psd");
        TestWnd window;
        window.mosrProgram = FakeConvert;
        DialogWatcher watcher;
        Prepare(window, command, file);
        WriteBytes(dir.path(), QFileInfo(file).fileName(), Convertible("HANG", Qt::red));

        QStringList during;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            const qint64 pid = ConverterPid(file);
            if (!during.isEmpty() || pid == 0)
                return;
            during << StatusField(window) << QString("enabled %1").arg(window.isEnabled())
                   << QString("one wait cursor %1").arg(OneWaitCursor()) << QString("mosr running %1").arg(Alive(pid));
            WriteBytes(dir.path(), QFileInfo(file).fileName() + ".go", QByteArray());
        });
        probe.start(5);
        QVERIFY(Run(window, command, file));
        probe.stop();

        QCOMPARE(during, QStringList({"Loading images: 0 of 1", "enabled 0", "one wait cursor 1", "mosr running 1"}));
        QVERIFY(watcher.seen.isEmpty());
        const QList<Engine::ImageCell*> cells = command == "pick" ? engine().GetBasketCells() : engine().GetTrayCells();
        QCOMPARE(cells.size(), 1);
        QCOMPARE(cells.first()->imageSize, QSize(300, 200));
        QCOMPARE(cells.first()->thumbnail->pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(TempEntries("answer-"), QStringList());
        QVERIFY(!StatusField(window).startsWith("Loading images"));
        QVERIFY(window.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // A close (as a quit signal closes the window) while mosr converts ends mosr by SIGTERM,
    // removes the copy it was writing, and closes the window once the load has ended.
    void closeDuringAConversionEndsIt_data() { commands_data(); }
    void closeDuringAConversionEndsIt()
    {
        QFETCH(QString, command);
        const QString file = dir.filePath("close-" + command + ".psd");
        TestWnd window;
        window.mosrProgram = FakeConvert;
        DialogWatcher watcher;
        Prepare(window, command, file);
        WriteBytes(dir.path(), QFileInfo(file).fileName(), Convertible("HANG", Qt::red));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        qint64 pid = 0;
        bool partialCopy = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (pid != 0 || !Alive(ConverterPid(file)))
                return;
            pid = ConverterPid(file);
            partialCopy = !TempEntries("close-").isEmpty();
            window.close();
        });
        probe.start(5);
        Run(window, command, file);
        probe.stop();

        QVERIFY(pid != 0);
        QVERIFY(partialCopy);
        QVERIFY(QFileInfo::exists(file + ".term"));
        QVERIFY(kill(pid_t(pid), 0) == -1 && errno == ESRCH);
        QCOMPARE(TempEntries("close-"), QStringList());
        // The private folder of the copy goes once the worker that made it has let it go.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(g_Core->GetAppSubPath(QString(), "Temp")).entryList({"mosaro-*"}, QDir::Dirs),
                                  QStringList(), 60000);
        QVERIFY(watcher.seen.isEmpty());
        QCoreApplication::sendPostedEvents();
        QVERIFY(!window.isVisible());
    }

    // The program with a project of damaged files among sound ones: each damaged file is
    // converted once, by a worker, while the window's thread runs its event loop (its probe is
    // what lets the slow conversion end); their failures are reported together in one box. A
    // close while mosr works ends mosr and the program, with no box.
    void damagedFilesAreConvertedOnceOffTheWindowsThread_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("load to its end") << "release";
        QTest::newRow("close during a conversion") << "close";
    }

    void damagedFilesAreConvertedOnceOffTheWindowsThread()
    {
        QFETCH(QString, action);
        QTemporaryDir programDir;
        const QString program = programDir.filePath("tst_conversionloads");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::copy(FakeConvert, programDir.filePath("mosr")));
        QTemporaryDir files;
        const QString slow = WriteBytes(files.path(), "scan.pcx", "SLOW cut short");
        const QString broken = WriteBytes(files.path(), "map.tga", "FAIL cut short");
        const QString sound1 = WriteImage(files.path(), "a.png", Qt::green, 8, 6);
        const QString sound2 = WriteImage(files.path(), "b.png", Qt::blue, 8, 6);
        const QString project = WriteBytes(files.path(), "damaged.mosrp",
                                           QString("<Project type=\"MosaroProject\" version=\"1\"><Rows>"
                                                   "<Row><File>%1</File><File>%2</File></Row>"
                                                   "<Row><File>%3</File><File>%4</File></Row>"
                                                   "</Rows><Settings/></Project>")
                                               .arg(slow, sound1, broken, sound2)
                                               .toUtf8());
        const QString runs = files.filePath("runs.log");

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(ProgramMode, action + "\n" + project + "\n" + slow);
        environment.insert("FAKECONVERT_RUNS", runs);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(program, {});
        QVERIFY(child.waitForFinished(ProcessBound));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        const QString error = "The image file '%1' couldn't be loaded or doesn't exist";
        const QStringList report = ReadLines(programDir.filePath("report.txt"));
        QStringList converted = ReadLines(runs);
        converted.sort();
        if (action == "release")
        {
            QCOMPARE(converted, QStringList({broken, slow}));
            QCOMPARE(report, QStringList({"release", "box: An error occurred while loading the project:",
                                          error.arg(slow), error.arg(broken), "window closed"}));
        }
        else
        {
            // The other damaged file may have been converted before the close, once at most.
            converted.removeOne(broken);
            QCOMPARE(converted, QStringList({slow}));
            QCOMPARE(report, QStringList({"close", "window closed"}));
            QVERIFY(QFileInfo::exists(slow + ".term"));
            const qint64 pid = ConverterPid(slow);
            QVERIFY(pid > 0 && kill(pid_t(pid), 0) == -1 && errno == ESRCH);
        }
        QCOMPARE(QDir(programDir.filePath("Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // A temporary status text shown before a load comes back after it as a temporary one.
    void temporaryStatusStaysTemporary()
    {
        const QString file = WriteImage(dir.path(), "status.png", Qt::green, 8, 6);
        TestWnd window;
        window.ui.statusBar->SetStatus("Project saved to 'x'", true);
        QVERIFY(window.AddImagesToTray({file}));
        QCOMPARE(StatusField(window), QString("Project saved to 'x'"));
        QTRY_COMPARE_WITH_TIMEOUT(StatusField(window), QString("Ready"), 60000);
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(ProgramMode))
        return RunAsProgram(argv);
    Core::MosaroCore::CreateCore(argv);
    if (!g_Core)
        return 1;
    g_Core->CreateAppFolders();
    int result = 0;
    {
        TestConversionLoads test;
        result = QTest::qExec(&test, argc, argv);
    }
    Core::MosaroCore::DestroyCore();
    return result;
}
#include "tst_conversionloads.moc"
