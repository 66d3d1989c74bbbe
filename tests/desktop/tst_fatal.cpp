/*
 * Exercises the application core: paths and version, message boxes, wait cursors, start-up and
 * shutdown with the options file, and how a fatal error is logged and shown. main provokes one
 * fatal error before any application object exists, keeps the resulting log in the test object,
 * and only then creates the core and runs the tests. The tests share g_CallStack, the log and the
 * configuration file beside the executable, so init resets all three before each test. Message
 * boxes are modal and block their caller, so a test arms CloseNextBox before the call that opens
 * one.
 */
#include <QtTest>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <stdexcept>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace
{

// An event handler that follows the call-stack convention and fails.
class FailingHandler : public QObject
{
public:
    bool event(QEvent* event) override
    try
    {
        if (event->type() == QEvent::User)
            Fail();
        return QObject::event(event);
    }
    // The macro stands where the handlers of the function try block belong. The tests expect it to
    // add the name to g_CallStack and let the exception travel on, so the innermost function comes
    // first.
    MR_CALL_STACK("FailingHandler::event")

private:
    void Fail()
    try
    {
        throw std::runtime_error("fault");
    }
    MR_CALL_STACK("FailingHandler::Fail")
};

// Copies of what a box showed, because the box itself may be gone when the test compares. NoIcon
// is also what a plain box has, so title and text are what prove that a box was seen.
struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Presses the default button of the next modal message box and reports what it showed.
void CloseNextBox(BoxSeen& seen)
{
    // On the heap, because this function returns before the box opens and the timer fires later,
    // inside the box's own event loop. The caller's seen must therefore live until the box is
    // closed.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        // The cast gives null while no modal widget is up, or while it is not a message box; the
        // next tick, 10 ms later, tries again.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
            seen = {box->windowTitle(), box->text(), box->icon()};
            // Stopped before the click, so one call closes exactly one box. Deletion is deferred
            // because the timer's own signal is still being delivered.
            timer->stop();
            timer->deleteLater();
            if (box->defaultButton())
                box->defaultButton()->click();
            else
                box->accept();
        }
    });
    timer->start(10);
}

// Needs the application object for its directory, so main must not use it before CreateCore.
QString ConfigFile()
{
    return QCoreApplication::applicationDirPath() + "/Config/Mosaro.cfg";
}


// A file that cannot be opened reads as empty, so a missing file fails the comparison in the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes through the core rather than the application object, because main needs the path before
// that object exists.
QString LogPath()
{
    return Core::MosaroCore::GetAppPath("error.log");
}

QByteArray ReadLog()
{
    QFile file(LogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void RemoveLog()
{
    // boxClaimsNoLogWhenNoneWasWritten leaves a folder at this path, which QFile::remove would not
    // delete. The results are dropped, since a log that is not there is no error.
    QFileInfo(LogPath()).isDir() ? void(QDir(LogPath()).removeRecursively()) : void(QFile::remove(LogPath()));
}

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT

public:
    // What a fatal error logged before the application object existed.
    QByteArray logWithoutApplication;

private slots:
    // Reads the copy taken in main, because init has already deleted the log itself. Only the end
    // is compared, which leaves the head of the record open.
    void failureBeforeTheApplicationExistsIsLogged()
    {
        QVERIFY2(logWithoutApplication.endsWith("A function resulted in a fatal error. Call stack:\n"
                                                "MosaroCore::CreateCore\n\n"),
                 logWithoutApplication.constData());
    }

    void init()
    {
        RemoveLog();
        QFile::remove(ConfigFile());
        g_CallStack.clear();
    }

    void cleanupTestCase()
    {
        RemoveLog();
        QFile::remove(ConfigFile());
    }

    void identityAndPaths()
    {
        QCOMPARE(QCoreApplication::applicationName(), QString("Mosaro"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("2.0.0.100"));
        QCOMPARE(GetVersionString(true), QString("2.0.0.100"));
        QCOMPARE(GetVersionString(false), QString("2.0.0"));

        const QString appDir = QCoreApplication::applicationDirPath();
        QCOMPARE(Core::MosaroCore::GetAppSubPath("Mosaro.cfg", "Config"), appDir + "/Config/Mosaro.cfg");
        QCOMPARE(Core::MosaroCore::GetAppPath("error.log"), appDir + "/error.log");
        QCOMPARE(GetHelpFile(), appDir + "/Mosaro.pdf");
        QCOMPARE(HelpFileExists(), QFile::exists(appDir + "/Mosaro.pdf"));
    }


    void imageFileFilters()
    {
        QCOMPARE(Utils::GetImageFileFilters(true),
                 QString("PNG (*.png);;Bitmap (*.bmp);;JPEG (*.jpg);;Tiff (*.tif);;OpenEXR (*.exr);;Gif (*.gif);;"
                         "Photoshop (*.psd);;Targa (*.tga)"));
        QCOMPARE(Utils::GetImageFileFilters(false),
                 QString("Images (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.exr *.hdr *.gif *.psd *.tga)"));
    }


    // The first two calls have no CloseNextBox armed, so a box opened by mistake would block the
    // test there.
    void messageBoxes()
    {
        // Outside the known kinds nothing is shown.
        QCOMPARE(ShowMessageBox(5, "text"), QMessageBox::NoButton);
        QCOMPARE(ShowMessageBox(-1, "text"), QMessageBox::NoButton);

        BoxSeen seen;
        CloseNextBox(seen);
        // The timer clicks the default button, so the answer No shows that the last argument
        // really became the default.
        QCOMPARE(ShowMessageBox(0, "plain", QMessageBox::Yes | QMessageBox::No, QMessageBox::No), QMessageBox::No);
        QCOMPARE(seen.title, QString("Mosaro"));
        QCOMPARE(seen.text, QString("plain"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);

        CloseNextBox(seen);
        QCOMPARE(ShowMessageBox(3, "careful"), QMessageBox::Ok);
        QCOMPARE(seen.icon, QMessageBox::Warning);
        CloseNextBox(seen);
        ShowMessageBox(4, "broken");
        QCOMPARE(seen.icon, QMessageBox::Critical);
    }


    void waitCursorsNest()
    {
        QVERIFY(!QApplication::overrideCursor());
        {
            // Each object holds its cursor until its closing brace. The end of inner must take
            // back only its own, so the wait cursor is still there for outer.
            WaitCursor outer;
            {
                WaitCursor inner;
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QVERIFY(!QApplication::overrideCursor());
    }


    void startUpAndShutDownWriteTheOptions()
    {
        QVERIFY(!QFile::exists(ConfigFile()));
        QVERIFY(g_Core->InitializeCore());
        QVERIFY(g_Core->GetMainWindow());
        QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + "/Config").isDir());
        QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + "/Temp").isDir());

        // The style sheet is in place with the palette's colours.
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.contains("QToolBar::handle"));
        QVERIFY(sheet.contains("url(:/res/Elements/ToolbarHandle.png)"));
        QVERIFY(!sheet.contains("lightgray") && !sheet.contains("white") && !sheet.contains("$tb_grad") &&
                !sheet.contains("$dock_grad"));

        // Added after start-up and before shutdown, so it can reach the file only if ShutdownCore
        // writes the current options.
        g_Core->GetOptions().AddRecentProject("/projects/one.mosrp");
        g_Core->ShutdownCore();
        QVERIFY(!g_Core->GetMainWindow());
        const QByteArray written = ReadFile(ConfigFile());
        QVERIFY(written.startsWith("<Options>\n    <RecentFiles>\n        <File0>/projects/one.mosrp</File0>\n"));
    }


    void unreadableOptionsWarnAndAreReplaced()
    {
        QFile file(ConfigFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed XML, but its root is Settings instead of the Options element that the core
        // writes.
        file.write("<Settings><RecentFiles><File0>/x.mosrp</File0></RecentFiles></Settings>");
        file.close();

        BoxSeen seen;
        CloseNextBox(seen);
        // Start-up still succeeds after the warning; the bad file is replaced only at shutdown.
        QVERIFY(g_Core->InitializeCore());
        QCOMPARE(seen.text, QString("An error occurred while loading the Mosaro configuration."));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        g_Core->ShutdownCore();
        QVERIFY(ReadFile(ConfigFile()).startsWith("<Options>\n"));
    }

    void exceptionInAnEventHandlerReachesTheLog()
    {
        FailingHandler handler;
        // Posted, not sent, so that the event is delivered by the event loop within RunCore and
        // the exception has to pass through it. Qt owns the event from here on.
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, g_Core->RunCore());
        QCOMPARE(g_CallStack.join("<-"),
                 QString("FailingHandler::Fail<-FailingHandler::event<-MosaroCore::RunCore"));

        BoxSeen seen;
        CloseNextBox(seen);
        HandleFatalError();
        // A second fatal error appends a second record.
        CloseNextBox(seen);
        HandleFatalError();

        // The call stack is not cleared between the two errors, so both records carry the same
        // three names. The anchors around the doubled record allow nothing before, between or
        // after them.
        const QString record = "< 2\\.0\\.0\\.100: \\d\\d:\\d\\d:\\d\\d >\n"
                               "A function resulted in a fatal error\\. Call stack:\n"
                               "FailingHandler::Fail<-FailingHandler::event<-MosaroCore::RunCore\n\n";
        const QRegularExpression pattern("\\A" + record + record + "\\z");
        QVERIFY2(pattern.match(QString::fromLocal8Bit(ReadLog())).hasMatch(), ReadLog().constData());

        QCOMPARE(seen.title, QString("Fatal error"));
        QCOMPARE(seen.text,
                 QString("<h3>Fatal error - Mosaro needs to terminate</h3>"
                         "<b>The following function resulted in a fatal error:</b>"
                         "<blockquote><font color='red'>FailingHandler::Fail</font></blockquote>"
                         "<b>Call stack:</b>"
                         "<blockquote>FailingHandler::Fail&lt;-FailingHandler::event&lt;-MosaroCore::RunCore"
                         "</blockquote><br>"
                         "The error has been logged to <font color='blue'>error.log</font> "
                         "in the application directory."));
    }

    void boxClaimsNoLogWhenNoneWasWritten()
    {
        // A folder in place of the log: the record cannot be written.
        QVERIFY(QDir().mkpath(LogPath()));
        AddCallStackEntry("OptionSet::SaveOptions");
        BoxSeen seen;
        CloseNextBox(seen);
        HandleFatalError();
        QVERIFY(seen.text.contains("<font color='red'>OptionSet::SaveOptions</font>"));
        QVERIFY(!seen.text.contains("error.log"));
    }

    void emptyCallStackDoesNotCrash()
    {
        BoxSeen seen;
        CloseNextBox(seen);
        HandleFatalError();
        QVERIFY(seen.text.contains("<font color='red'></font>"));
        // With no names, the line after the heading is empty: its own line break plus the two that
        // end a record make three.
        QVERIFY(ReadLog().contains("Call stack:\n\n\n"));
    }
};

int main(int argc, char* argv[])
{
    // No application object yet: the handler may only log, and must not crash.
    TestFrame test;
    RemoveLog();
    // Gives the record a known name to end with, since no function has failed yet.
    AddCallStackEntry("MosaroCore::CreateCore");
    HandleFatalError();
    test.logWithoutApplication = ReadLog();
    g_CallStack.clear();

    // Without a core the tests cannot run, so the program ends with a failure code. DestroyCore
    // comes after qExec because the tests use g_Core.
    if (!Core::MosaroCore::CreateCore(argv))
        return 1;
    const int result = QTest::qExec(&test, argc, argv);
    Core::MosaroCore::DestroyCore();
    return result;
}

#include "tst_fatal.moc"
