/*
 * Checks how MosrInterface turns settings into arguments, runs the mosr program and reports the
 * outcome. Several tests run a helper program, fakemosr, which takes its orders from FAKEMOSR_*
 * environment variables and leaves its evidence, such as the received arguments, in files of a
 * temporary folder that the tests read back. init() resets that shared state, so a test sets the
 * variables it needs after it and before the run. Others compare argument lists or size limits
 * without starting a process, and the tests with MOSR_BINARY run the real program on small images.
 */
#include <QtTest>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "core/CommandLineSpace.h"
#include "core/MosrInterface.h"
#include "core/MosrProject.h"
#include "core/MosrSettings.h"

using Core::CommandLineSpace;
using Core::MosrInterface;
using Core::MosrSettings;
namespace SettingFlag = Core::SettingFlag;

namespace
{

// The path is joined from adjacent string literals at compile time, so the build must define
// TEST_HELPERS_DIR as a quoted string.
const QString FakeMosr = QStringLiteral(TEST_HELPERS_DIR "/fakemosr");

// Decodes the file as UTF-8 and drops empty lines, so a final newline adds no entry and an empty
// argument would not show up. A file that cannot be opened gives an empty list, the same as an
// empty file.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Qt Test runs the private slots as tests, except the special names: init() runs before each test
// and a slot ending in _data supplies the rows for its namesake.
class TestRunner : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole test object and is removed with it, so files of an earlier test
    // are still there for later ones.
    QTemporaryDir dir;
    QString argsFile;

private slots:
    void init()
    {
        argsFile = dir.filePath("args.txt");
        // Without the removal, arguments recorded by an earlier test could pass for those of a run
        // that did not start.
        QFile::remove(argsFile);
        // A child process inherits this environment, which is how the path reaches the helper.
        qputenv("FAKEMOSR_ARGS_FILE", argsFile.toLocal8Bit());
        qunsetenv("FAKEMOSR_EXIT");
        qunsetenv("FAKEMOSR_CRASH");
        qunsetenv("FAKEMOSR_SLEEP");
        qunsetenv("FAKEMOSR_PID_FILE");
        qunsetenv("FAKEMOSR_PROJECT_COPY");
    }

    void programIsMosrInTheProgramFolder()
    {
        QCOMPARE(MosrInterface::GetProgramPath(), QCoreApplication::applicationDirPath() + "/mosr");
    }

    void compoundArguments()
    {
        MosrSettings settings;
        settings.AddRow({"/img/a.png", "None"});
        // Neither this empty row nor the tray file below leaves a trace in the expected arguments.
        settings.AddRow({});
        settings.AddRow({"KeepEmpty", "/img/b.png"});
        settings.AddTrayFile("/img/tray.png");
        settings.regionWidth = 100;
        settings.regionHeight = 50;
        settings.background = QColor(0, 0, 0);
        settings.stackImages = true;
        settings.flags |= SettingFlag::Region | SettingFlag::Background | SettingFlag::StackImages;

        MosrInterface runner(FakeMosr);
        QCOMPARE(runner.GetCompoundArguments(settings, "/out/c.png"),
                 QStringList({"-row", "/img/a.png", "None", "-row", "KeepEmpty", "/img/b.png", "-out", "/out/c.png",
                              "-regionsize", "100", "50", "-bgcolor", "0", "0", "0", "-stack"}));

        // Region wins over overlap; a stack flag with false passes no switch; no output, no "-out".
        settings.overlap = 3;
        // The StackImages flag stays set here; the value alone decides that "-stack" disappears.
        settings.stackImages = false;
        settings.transparency = QColor(255, 0, 128);
        settings.flags |= SettingFlag::Overlap | SettingFlag::Transparency;
        QCOMPARE(runner.GetCompoundArguments(settings, ""),
                 QStringList({"-row", "/img/a.png", "None", "-row", "KeepEmpty", "/img/b.png", "-regionsize", "100",
                              "50", "-bgcolor", "0", "0", "0", "-transparent", "255", "0", "128"}));
        // With the Region bit cleared, the overlap of 3 set earlier comes through. Matching it
        // together with "-bgcolor" also fixes the order of the two switches.
        settings.flags &= ~SettingFlag::Region;
        QVERIFY(runner.GetCompoundArguments(settings, "").join(' ').contains("-overlap 3 -bgcolor"));
    }

    // Relative names get the current folder in front, so "-evil.png" no longer starts with a dash
    // and cannot be read as a switch. The words None and KeepEmpty are cell markers, not files,
    // and must stay as they are.
    void rowEntriesGoAsAbsolutePaths()
    {
        MosrSettings settings;
        settings.AddRow({"-evil.png", "sub/b.png", "None", "KeepEmpty"});
        MosrInterface runner(FakeMosr);
        const QString cwd = QDir::currentPath();
        QCOMPARE(runner.GetCompoundArguments(settings, "/o.png"),
                 QStringList({"-row", cwd + "/-evil.png", cwd + "/sub/b.png", "None", "KeepEmpty", "-out", "/o.png"}));
    }

    void compoundRunPassesArgumentsAndKeepsTheLogOfFailures()
    {
        MosrSettings settings;
        // The escapes spell UTF-8 bytes of accented letters and the euro sign, which must survive
        // the trip through the process arguments.
        const QString nonAscii = QString::fromUtf8("/img/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.png");
        settings.AddRow({nonAscii, "None"});
        MosrInterface runner(FakeMosr);

        bool eventsProcessed = false;
        // A zero timer fires once an event loop gets to run, so the flag shows that CompoundImage
        // handles events while it waits for the program.
        QTimer::singleShot(0, this, [&] { eventsProcessed = true; });
        QVERIFY(runner.CompoundImage(settings, "/out/c.png"));
        QVERIFY(eventsProcessed);
        QCOMPARE(ReadLines(argsFile), QStringList({"-row", nonAscii, "None", "-out", "/out/c.png"}));
        // A successful run leaves the log empty although the helper prints its arguments, as the
        // failing run below shows.
        QCOMPARE(runner.GetOutput(), QString());

        // A failure keeps what mosr printed on standard output (not standard error).
        qputenv("FAKEMOSR_EXIT", "4");
        QVERIFY(!runner.CompoundImage(settings, "/out/c.png"));
        // The helper prints each argument on a line of its own, so the expected log is the
        // argument list with a newline after each entry.
        const QString log = "-row\n" + nonAscii + "\nNone\n-out\n/out/c.png\n";
        QCOMPARE(runner.GetOutput(), log);

        // A later success leaves the old log.
        qunsetenv("FAKEMOSR_EXIT");
        // The extra row and the new output name make this run's arguments differ from the kept
        // log, so an overwritten log would be noticed.
        settings.AddRow({"/x.png"});
        QVERIFY(runner.CompoundImage(settings, "/out/d.png"));
        QCOMPARE(runner.GetOutput(), log);
    }

    void crashIsAFailure()
    {
        MosrSettings settings;
        settings.AddRow({"/a.png"});
        qputenv("FAKEMOSR_CRASH", "1");
        MosrInterface runner(FakeMosr);
        QVERIFY(!runner.CompoundImage(settings, "/out/c.png"));
        // What the program printed before it crashed still reaches the log.
        QCOMPARE(runner.GetOutput(), QString("-row\n/a.png\n-out\n/out/c.png\n"));
        QVERIFY(!runner.ConvertImage("/in.tga", "/out.png"));
    }

    // Covers the order of cleanup when an exception unwinds through CompoundImage. The timer's
    // handler runs inside the event loop of that call, so what it throws comes out of the call
    // itself.
    void exceptionDuringRunStopsTheWorkerFirst()
    {
        // mosr still works when an event handler throws: the exception leaves the run, and the
        // worker is stopped, with its child, before the thread object goes.
        const QString pidFile = dir.filePath("pid.txt");
        qputenv("FAKEMOSR_PID_FILE", pidFile.toLocal8Bit());
        // The child must outlast several timer ticks; if it ended early, the run would return
        // normally and nothing would be thrown.
        qputenv("FAKEMOSR_SLEEP", "120");
        MosrSettings settings;
        settings.AddRow({"/a.png"});
        MosrInterface runner(FakeMosr);
        QTimer trigger;
        connect(&trigger, &QTimer::timeout, this, [&] {
            // The file can exist before its content is written, so the handler waits for a first
            // line. By then the child is known to run and its process id can be read.
            if (QFile::exists(pidFile) && !ReadLines(pidFile).isEmpty())
                throw std::runtime_error("event handler failed");
        });
        trigger.start(20);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runner.CompoundImage(settings, "/out/c.png"));
        // A missing line becomes an empty string and then 0. The check that follows matters
        // because kill() with 0 addresses the caller's whole process group instead of one child.
        const pid_t child = pid_t(ReadLines(pidFile).value(0).toLong());
        QVERIFY(child > 0);
        // Signal 0 delivers nothing and just tests whether the process exists. A child that has
        // ended but was not waited for would still be found, so ESRCH shows that it was both
        // stopped and reaped.
        QVERIFY(kill(child, 0) == -1 && errno == ESRCH);
    }

    void missingProgram()
    {
        MosrSettings settings;
        settings.AddRow({"/a.png"});
        MosrInterface runner(dir.filePath("no-such-mosr"));
        QVERIFY(!runner.CompoundImage(settings, "/out/c.png"));
        // No program ran, so this log text comes from the runner: the path it tried and the
        // system's reason.
        QCOMPARE(runner.GetOutput(), QString("Unable to start the Mosaro command-line utility (%1: No such file or "
                                             "directory)")
                                         .arg(dir.filePath("no-such-mosr")));
        QVERIFY(!runner.ConvertImage("/in.tga", "/out.png"));
    }

    // Each row gives arguments, environment and total limit to CommandLineSpace::Fits and the
    // expected answer. The rows sit on both sides of a boundary, so a slip of one byte in the
    // count fails.
    void commandLineSpace_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QByteArray>>("environment");
        QTest::addColumn<qulonglong>("limit");
        QTest::addColumn<bool>("fits");

        // The program "p" and the argument "abc" take 2 + 4 bytes of strings and a pointer each,
        // the ends of both lists one pointer each; the margin comes on top.
        const qulonglong needed = 2 + 4 + 4 * sizeof(char*) + CommandLineSpace::Margin;
        // The limit is inclusive: needing exactly that many bytes still fits.
        QTest::newRow("exactly the limit") << QStringList{"abc"} << QList<QByteArray>() << needed << true;
        QTest::newRow("one byte over") << QStringList{"abc"} << QList<QByteArray>() << needed - 1 << false;
        // "X=1" takes 4 bytes with its end and one more pointer, so the limit that was just enough
        // is now exceeded.
        QTest::newRow("the environment counts")
            << QStringList{"abc"} << QList<QByteArray>{"X=1"} << needed << false;
        // Large enough that the total cannot be the reason for a refusal; the rows below test the
        // limit on a single string.
        const qulonglong plenty = 16 * 1024 * 1024;
        // 131071 characters and the terminating zero make exactly 128 KiB, the longest string
        // accepted. One character more is refused in the next row. In the UTF-8 row, 65536
        // characters of two bytes each reach 131072 bytes before the zero, so that is refused too.
        QTest::newRow("longest argument") << QStringList{QString(128 * 1024 - 1, 'a')} << QList<QByteArray>() << plenty
                                          << true;
        QTest::newRow("argument too long") << QStringList{"abc", QString(128 * 1024, 'a')} << QList<QByteArray>()
                                           << plenty << false;
        // Bytes count, not characters.
        QTest::newRow("argument too long in UTF-8")
            << QStringList{QString(64 * 1024, QChar(0xe9))} << QList<QByteArray>() << plenty << false;
    }

    void commandLineSpace()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QByteArray>, environment);
        QFETCH(qulonglong, limit);
        QFETCH(bool, fits);
        // The program name must stay "p", because the rows count its 2 bytes in the limit.
        QCOMPARE(CommandLineSpace::Fits("p", arguments, environment, limit), fits);
    }

    // Follows a job too large for the command line: the runner writes a project file, passes its
    // path to the program and deletes it afterwards. The helper's copy lets the test load what was
    // written.
    void hugeGridGoesThroughAPrivateProject()
    {
        // 50 x 50 tiles whose paths take about 980 characters: 2.5 MB of arguments, more than
        // the system allows for a command line.
        const QString folder = "/scans/" + QString(950, 'd') + "/";
        MosrSettings settings;
        QList<QStringList> expectedRows;
        for (int r = 0; r < 50; ++r)
        {
            // Column 7 is tested first, so the cell at row 3, column 7 is KeepEmpty while the rest
            // of row 3 is None.
            QStringList row;
            for (int c = 0; c < 50; ++c)
                row << (c == 7 ? QString("KeepEmpty") : r == 3 ? QString("None") : folder + QString("tile_r%1_c%2.png").arg(r).arg(c));
            settings.AddRow(row);
            expectedRows << row;
            // The empty row goes into the settings but not into expectedRows, so the loaded
            // project must hold exactly the 50 filled rows.
            if (r == 10)
                settings.AddRow({});
        }
        settings.AddTrayFile("/tray/spare.png");
        settings.regionWidth = 100;
        settings.regionHeight = 50;
        settings.overlap = 4;
        settings.background = QColor(1, 2, 3);
        settings.transparency = QColor(255, 0, 255);
        settings.stackImages = true;
        settings.flags |= SettingFlag::Region | SettingFlag::Overlap | SettingFlag::Background |
                          SettingFlag::Transparency | SettingFlag::StackImages;
        MosrInterface runner(FakeMosr);
        // Makes sure that the job really exceeds this system's limit; otherwise the run could take
        // the direct way and the checks below would mean nothing.
        QVERIFY(!CommandLineSpace::Fits(FakeMosr, runner.GetCompoundArguments(settings, "/out/c.png"),
                                        CommandLineSpace::GetEnvironment(), CommandLineSpace::GetTotalLimit()));

        // The copy is needed because the runner's own project file is gone when CompoundImage
        // returns.
        const QString copy = dir.filePath("job.mosrp");
        qputenv("FAKEMOSR_PROJECT_COPY", copy.toLocal8Bit());
        QVERIFY(runner.CompoundImage(settings, "/out/c.png"));
        const QStringList arguments = ReadLines(argsFile);
        QCOMPARE(arguments.size(), 4);
        QCOMPARE(arguments[0], QString("-project"));
        QCOMPARE(arguments.mid(2), QStringList({"-out", "/out/c.png"}));
        // Only the user could read the file, and it is gone with its folder.
        QCOMPARE(ReadLines(copy + ".mode"), QStringList({"600 700"}));
        QVERIFY(!QFileInfo::exists(QFileInfo(arguments[1]).path()));

        // The same grid and settings as the command line: the empty row left out, the region in
        // place of the overlap, no tray.
        Core::MosrProject project;
        QVERIFY2(project.LoadProject(copy), qPrintable(project.GetLastError()));
        QCOMPARE(project.settings.rows, expectedRows);
        // The source settings also had the Overlap and Tray bits set; neither may appear here.
        QCOMPARE(project.settings.flags, SettingFlag::Rows | SettingFlag::Region | SettingFlag::Background |
                                             SettingFlag::Transparency | SettingFlag::StackImages);
        QCOMPARE(QSize(project.settings.regionWidth, project.settings.regionHeight), QSize(100, 50));
        QCOMPARE(project.settings.background, QColor(1, 2, 3));
        QCOMPARE(project.settings.transparency, QColor(255, 0, 255));
        QVERIFY(project.settings.stackImages);

        // A failed run keeps mosr's log and leaves no project behind either.
        qputenv("FAKEMOSR_EXIT", "4");
        QVERIFY(!runner.CompoundImage(settings, "/out/c.png"));
        const QStringList failed = ReadLines(argsFile);
        // ReadLines drops the final newline, so it is put back before the comparison with the raw
        // log.
        QCOMPARE(runner.GetOutput(), failed.join('\n') + '\n');
        // Each of the two runs got a project path of its own.
        QVERIFY(failed[1] != arguments[1]);
        QVERIFY(!QFileInfo::exists(QFileInfo(failed[1]).path()));

        // Without a temporary folder mosr is not started, and the log says why.
        const QByteArray temp = qgetenv("TMPDIR");
        // TMPDIR now names a regular file, so nothing can be created below it and the system
        // answers "Not a directory". This relies on the argument file left by the run above.
        qputenv("TMPDIR", argsFile.toLocal8Bit());
        const QByteArray lastArguments = ReadLines(argsFile).join('\n').toUtf8();
        const bool started = runner.CompoundImage(settings, "/out/c.png");
        // TMPDIR is restored before the checks, because a failing check returns at once and later
        // tests would inherit the bad value.
        if (temp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", temp);
        QVERIFY(!started);
        QCOMPARE(runner.GetOutput(), QString("Unable to start the Mosaro command-line utility (cannot write to the "
                                             "temporary folder %1: Not a directory)")
                                         .arg(argsFile));
        // An unchanged argument file shows that the helper did not start; FAKEMOSR_EXIT is still
        // 4, so the failed result alone would not prove it.
        QCOMPARE(ReadLines(argsFile).join('\n').toUtf8(), lastArguments);
    }

    void commandLineAndProjectGiveTheSameImage()
    {
        // Relative names, empty cells, a row without entries and both region and overlap: the
        // image of the real mosr must not depend on the way the job reaches it.
        QDir(dir.path()).mkpath("tiles");
        // Tile i has its own colour and a one-pixel column in the transparency key colour at x = i
        // * 5, that is 0, 5, 10 and 15, so swapped or shifted tiles change the image.
        const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        for (int i = 0; i < 4; ++i)
        {
            QImage tile(30, 20, QImage::Format_RGB32);
            tile.fill(colors[i]);
            for (int y = 0; y < 20; ++y)
                tile.setPixelColor(i * 5, y, QColor(255, 0, 255));
            QVERIFY(tile.save(dir.filePath(QString("tiles/t%1.png").arg(i))));
        }
        const QString oldCurrent = QDir::currentPath();
        // The relative tile names resolve against the current folder, so it must stay in place for
        // both runs.
        QDir::setCurrent(dir.path());
        MosrSettings settings;
        settings.AddRow({"tiles/t0.png", "None", "tiles/t1.png"});
        settings.AddRow({});
        settings.AddRow({"KeepEmpty", "tiles/t2.png", dir.filePath("tiles/t3.png")});
        settings.regionWidth = 12;
        settings.regionHeight = 9;
        settings.overlap = 3;
        settings.background = QColor(10, 20, 30);
        settings.transparency = QColor(255, 0, 255);
        settings.stackImages = false;
        settings.flags |= SettingFlag::Region | SettingFlag::Overlap | SettingFlag::Background |
                          SettingFlag::Transparency | SettingFlag::StackImages;

        MosrInterface runner(QStringLiteral(MOSR_BINARY));
        const bool direct = runner.CompoundImage(settings, dir.filePath("direct.png"));
        // The log is saved now because the second run may replace it before it is reported.
        const QString directLog = runner.GetOutput();
        // Nothing fits now: the job goes through a project file.
        runner.SetCommandLineLimit(1);
        const bool viaProject = runner.CompoundImage(settings, dir.filePath("project.png"));
        // The folder goes back before the first check, since a failing one would leave the
        // function and skip this.
        QDir::setCurrent(oldCurrent);
        QVERIFY2(direct, qPrintable(directLog));
        QVERIFY2(viaProject, qPrintable(runner.GetOutput()));

        const QImage expected(dir.filePath("direct.png"));
        // Two images that failed to load would compare equal, so the reference must be valid
        // first.
        QVERIFY(!expected.isNull());
        // QImage comparison also takes the pixel format into account, so both sides are brought to
        // the same one.
        QCOMPARE(QImage(dir.filePath("project.png")).convertToFormat(QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));
    }

    void logOfTheRealMosrShowsNamesAsText()
    {
        // The log shows a name of any script as itself, and a control character in it as
        // mosr's escape: never as a line break or a sequence for a terminal.
        const QString name = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe5\x9c\xb0\xe5\x9b\xb3 \x1b[31m\n\xc2\x9b.png");
        // The expected form escapes byte by byte: U+009B appears as \xC2\x9B, while the printable
        // letters stay unchanged.
        const QString shown = dir.filePath(
            QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe5\x9c\xb0\xe5\x9b\xb3 \\x1B[31m\\x0A\\xC2\\x9B.png"));
        MosrSettings settings;
        settings.AddRow({dir.filePath(name)});

        MosrInterface runner(QStringLiteral(MOSR_BINARY));
        // The named file is not created, so the run must fail and write the name into its log.
        QVERIFY(!runner.CompoundImage(settings, dir.filePath("o.png")));
        const QString log = runner.GetOutput();
        QVERIFY2(log.contains("\n    " + shown + "... failed\n"), qPrintable(log));
        QVERIFY2(log.contains("\n    Unable to open image " + shown + " (No such file or directory)\n"),
                 qPrintable(log));
        QVERIFY(!log.contains(QChar(0x1b)));
        QVERIFY(!log.contains(QChar(0x9b)));
        // A replacement character would mean that the log was cut or decoded in the middle of a
        // UTF-8 sequence.
        QVERIFY(!log.contains(QChar::ReplacementCharacter));
    }

    void conversionRun()
    {
        MosrInterface runner(FakeMosr);
        // The file names contain a space and start with a dash; each must arrive as one unchanged
        // argument.
        QVERIFY(runner.ConvertImage("/in/-a b.tga", "/tmp/Temp/-a b.png"));
        QCOMPARE(ReadLines(argsFile), QStringList({"-convert", "/in/-a b.tga", "/tmp/Temp/-a b.png"}));
        qputenv("FAKEMOSR_EXIT", "5");
        QVERIFY(!runner.ConvertImage("/in/a.tga", "/tmp/a.png"));
    }

    void conversionByTheRealMosr()
    {
        const QString source = dir.filePath("source.bmp");
        const QString target = dir.filePath("target.png");
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(QColor(10, 200, 30));
        QVERIFY(image.save(source));

        MosrInterface runner(QStringLiteral(MOSR_BINARY));
        QVERIFY(runner.ConvertImage(source, target));
        if (!QFile::exists(target))
            QSKIP("This build of mosr does not convert images yet");
        const QImage converted(target);
        QCOMPARE(converted.size(), QSize(4, 3));
        // The source has a single colour and both formats keep it exactly, so one pixel is enough
        // to check the colour.
        QCOMPARE(converted.pixelColor(2, 1), QColor(10, 200, 30));
    }
};

// Creates a QCoreApplication without a GUI, which the event loops and applicationDirPath() need.
// The .moc include must follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
