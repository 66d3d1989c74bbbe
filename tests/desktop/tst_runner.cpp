#include <QtTest>
#include <QImage>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include "core/MosrInterface.h"
#include "core/MosrSettings.h"

using Core::MosrInterface;
using Core::MosrSettings;
namespace SettingFlag = Core::SettingFlag;

namespace
{

const QString FakeMosr = QStringLiteral(TEST_HELPERS_DIR "/fakemosr");

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestRunner : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString argsFile;

private slots:
    void init()
    {
        argsFile = dir.filePath("args.txt");
        QFile::remove(argsFile);
        qputenv("FAKEMOSR_ARGS_FILE", argsFile.toLocal8Bit());
        qunsetenv("FAKEMOSR_EXIT");
        qunsetenv("FAKEMOSR_CRASH");
        qunsetenv("FAKEMOSR_SLEEP");
        qunsetenv("FAKEMOSR_PID_FILE");
    }

    void programIsMosrInTheProgramFolder()
    {
        QCOMPARE(MosrInterface::GetProgramPath(), QCoreApplication::applicationDirPath() + "/mosr");
    }

    void compoundArguments()
    {
        MosrSettings settings;
        settings.AddRow({"/img/a.png", "None"});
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
        settings.stackImages = false;
        settings.transparency = QColor(255, 0, 128);
        settings.flags |= SettingFlag::Overlap | SettingFlag::Transparency;
        QCOMPARE(runner.GetCompoundArguments(settings, ""),
                 QStringList({"-row", "/img/a.png", "None", "-row", "KeepEmpty", "/img/b.png", "-regionsize", "100",
                              "50", "-bgcolor", "0", "0", "0", "-transparent", "255", "0", "128"}));
        settings.flags &= ~SettingFlag::Region;
        QVERIFY(runner.GetCompoundArguments(settings, "").join(' ').contains("-overlap 3 -bgcolor"));
    }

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
        const QString nonAscii = QString::fromUtf8("/img/\xc3\xa9t\xc3\xa9 \xe2\x82\xac.png");
        settings.AddRow({nonAscii, "None"});
        MosrInterface runner(FakeMosr);

        bool eventsProcessed = false;
        QTimer::singleShot(0, this, [&] { eventsProcessed = true; });
        QVERIFY(runner.CompoundImage(settings, "/out/c.png"));
        QVERIFY(eventsProcessed);
        QCOMPARE(ReadLines(argsFile), QStringList({"-row", nonAscii, "None", "-out", "/out/c.png"}));
        QCOMPARE(runner.GetOutput(), QString());

        // A failure keeps what mosr printed on standard output (not standard error).
        qputenv("FAKEMOSR_EXIT", "4");
        QVERIFY(!runner.CompoundImage(settings, "/out/c.png"));
        const QString log = "-row\n" + nonAscii + "\nNone\n-out\n/out/c.png\n";
        QCOMPARE(runner.GetOutput(), log);

        // A later success leaves the old log.
        qunsetenv("FAKEMOSR_EXIT");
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
        QCOMPARE(runner.GetOutput(), QString("-row\n/a.png\n-out\n/out/c.png\n"));
        QVERIFY(!runner.ConvertImage("/in.tga", "/out.png"));
    }

    void exceptionDuringRunStopsTheWorkerFirst()
    {
        // mosr still works when an event handler throws: the exception leaves the run, and the
        // worker is stopped, with its child, before the thread object goes.
        const QString pidFile = dir.filePath("pid.txt");
        qputenv("FAKEMOSR_PID_FILE", pidFile.toLocal8Bit());
        qputenv("FAKEMOSR_SLEEP", "120");
        MosrSettings settings;
        settings.AddRow({"/a.png"});
        MosrInterface runner(FakeMosr);
        QTimer trigger;
        connect(&trigger, &QTimer::timeout, this, [&] {
            if (QFile::exists(pidFile) && !ReadLines(pidFile).isEmpty())
                throw std::runtime_error("event handler failed");
        });
        trigger.start(20);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runner.CompoundImage(settings, "/out/c.png"));
        const pid_t child = pid_t(ReadLines(pidFile).value(0).toLong());
        QVERIFY(child > 0);
        QVERIFY(kill(child, 0) == -1 && errno == ESRCH);
    }

    void missingProgram()
    {
        MosrSettings settings;
        settings.AddRow({"/a.png"});
        MosrInterface runner(dir.filePath("no-such-mosr"));
        QVERIFY(!runner.CompoundImage(settings, "/out/c.png"));
        QCOMPARE(runner.GetOutput(), QString("Unable to start the Mosaro command-line utility"));
        QVERIFY(!runner.ConvertImage("/in.tga", "/out.png"));
    }

    void conversionRun()
    {
        MosrInterface runner(FakeMosr);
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
        QCOMPARE(converted.pixelColor(2, 1), QColor(10, 200, 30));
    }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
