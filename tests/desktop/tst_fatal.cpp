#include <QtTest>
#include <QMessageBox>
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
    MR_CALL_STACK("FailingHandler::event")

private:
    void Fail()
    try
    {
        throw std::runtime_error("fault");
    }
    MR_CALL_STACK("FailingHandler::Fail")
};

struct BoxSeen
{
    QString title;
    QString text;
};

// Closes the next modal message box and reports what it showed.
void CloseNextBox(BoxSeen& seen)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
            seen.title = box->windowTitle();
            seen.text = box->text();
            timer->stop();
            timer->deleteLater();
            box->accept();
        }
    });
    timer->start(10);
}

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
    QFileInfo(LogPath()).isDir() ? void(QDir(LogPath()).removeRecursively()) : void(QFile::remove(LogPath()));
}

} // namespace

class TestFatal : public QObject
{
    Q_OBJECT

public:
    // What a fatal error logged before the application object existed.
    QByteArray logWithoutApplication;

private slots:
    void failureBeforeTheApplicationExistsIsLogged()
    {
        QVERIFY2(logWithoutApplication.endsWith("A function resulted in a fatal error. Call stack:\n"
                                                "MosaroCore::CreateCore\n\n"),
                 logWithoutApplication.constData());
    }

    void init()
    {
        RemoveLog();
        g_CallStack.clear();
    }

    void cleanupTestCase()
    {
        RemoveLog();
    }

    void exceptionInAnEventHandlerReachesTheLog()
    {
        FailingHandler handler;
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
        QVERIFY(ReadLog().contains("Call stack:\n\n\n"));
    }
};

int main(int argc, char* argv[])
{
    // No application object yet: the handler may only log, and must not crash.
    TestFatal test;
    RemoveLog();
    AddCallStackEntry("MosaroCore::CreateCore");
    HandleFatalError();
    test.logWithoutApplication = ReadLog();
    g_CallStack.clear();

    if (!Core::MosaroCore::CreateCore(argv))
        return 1;
    const int result = QTest::qExec(&test, argc, argv);
    Core::MosaroCore::DestroyCore();
    return result;
}

#include "tst_fatal.moc"
