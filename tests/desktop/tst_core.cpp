/*
 * Tests the core object and the free helpers around it inside a running application: identity,
 * paths, message boxes, wait cursors, palette-based colours, built-in resources, and the start and
 * shutdown that read and write the options file. One core is created before the tests and
 * destroyed after them, so they share g_Core and application-wide state such as the palette. Each
 * test that starts the core also shuts it down, and the options file is deleted before each test
 * so that none reads what another wrote. A message box blocks its caller, so CloseNextBox has to
 * be armed before the call that opens one.
 */
#include <QtTest>
#include <QDirIterator>
#include <QMessageBox>
#include <QPushButton>

#include "core/MosaroCore.h"
#include "ui/MosaroWnd.h"

namespace
{

struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Presses the default button of the next modal message box and reports what it showed.
void CloseNextBox(BoxSeen& seen)
{
    auto* timer = new QTimer;
    // The ticks arrive through the box's own event loop while the caller is blocked in it. The
    // lambda holds seen by reference, so seen must live until a box has been closed.
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
            seen = {box->windowTitle(), box->text(), box->icon()};
            // Stopped before the click, so that no further tick can press a second box.
            // deleteLater is needed because the timer is still emitting the signal handled here.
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

QString ConfigFile()
{
    return QCoreApplication::applicationDirPath() + "/Config/Mosaro.cfg";
}

// A file that can't be opened reads as empty, which fails the startsWith checks on the options
// file.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(ConfigFile());
    }

    // Removes what the last shutdown wrote, since init does not run again after the last test.
    void cleanupTestCase()
    {
        QFile::remove(ConfigFile());
    }

    void identityAndPaths()
    {
        QCOMPARE(QCoreApplication::applicationName(), QString("Mosaro"));
        QCOMPARE(QCoreApplication::applicationVersion(), QString("2.0.0.100"));
        // The flag decides whether the fourth number is part of the text.
        QCOMPARE(GetVersionString(true), QString("2.0.0.100"));
        QCOMPARE(GetVersionString(false), QString("2.0.0"));

        const QString appDir = QCoreApplication::applicationDirPath();
        QCOMPARE(Core::MosaroCore::GetAppSubPath("Mosaro.cfg", "Config"), appDir + "/Config/Mosaro.cfg");
        QCOMPARE(Core::MosaroCore::GetAppPath("error.log"), appDir + "/error.log");
        QCOMPARE(GetHelpFile(), appDir + "/Mosaro.pdf");
        // Compared with the disk instead of a fixed answer, because the manual may or may not lie
        // beside the test program.
        QCOMPARE(HelpFileExists(), QFile::exists(appDir + "/Mosaro.pdf"));
    }

    void imageFileFilters()
    {
        QCOMPARE(Utils::GetImageFileFilters(true),
                 QString("PNG (*.png);;Bitmap (*.bmp);;JPEG (*.jpg);;Tiff (*.tif);;OpenEXR (*.exr);;Gif (*.gif);;"
                         "Photoshop (*.psd);;Targa (*.tga)"));
        // The single group also has *.jpeg, *.tiff and *.hdr, which the separate entries above
        // leave out.
        QCOMPARE(Utils::GetImageFileFilters(false),
                 QString("Images (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.exr *.hdr *.gif *.psd *.tga)"));
    }

    void messageBoxes()
    {
        // Outside the known kinds nothing is shown.
        QCOMPARE(ShowMessageBox(5, "text"), QMessageBox::NoButton);
        // No closer is armed for these two calls, so a box that did appear would block the test.
        QCOMPARE(ShowMessageBox(-1, "text"), QMessageBox::NoButton);

        BoxSeen seen;
        CloseNextBox(seen);
        // No is passed as the default although Yes is offered too, so the answer No shows that the
        // default reaches the box.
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
            WaitCursor outer;
            {
                WaitCursor inner;
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            // The end of the inner cursor may take back only its own; the outer one must still be
            // in force here.
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    void baseColorsFollowThePalette()
    {
        // The palette belongs to the whole application, so it is put back at the end for the tests
        // that follow.
        const QPalette original = QGuiApplication::palette();
        // Fixed grays make the expected colours independent of the desktop's theme.
        QPalette palette;
        palette.setColor(QPalette::Midlight, QColor(200, 200, 200));
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::Window, QColor(240, 240, 240));
        QGuiApplication::setPalette(palette);

        QCOMPARE(GetBaseColor(0).name(), QString("#a3a3a3"));
        // Colours 1 and 2 equal the Base and Window grays set above: 255 is ff and 240 is f0.
        QCOMPARE(GetBaseColor(1).name(), QString("#ffffff"));
        QCOMPARE(GetBaseColor(2).name(), QString("#f0f0f0"));
        QCOMPARE(GetBaseColor(3).name(), QString("#d8d8d8"));
        QCOMPARE(GetBaseColor(4).name(), QString("#686868"));
        QCOMPARE(GetBaseColor(5).name(), QString("#4b4b4b"));
        QVERIFY(!GetBaseColor(6).isValid());
        QVERIFY(!GetBaseColor(-1).isValid());

        QCOMPARE(ApplyStyleColors("QFrame { border: 1px solid lightgray; color: white; }"),
                 QString("QFrame { border: 1px solid #a3a3a3; color: #ffffff; }"));
        // The placeholders become colours 2 to 5 from above in decimal: f0 is 240, d8 is 216, 68
        // is 104 and 4b is 75.
        QCOMPARE(ApplyStyleColors("stop:0 $tb_grad1, stop:1 $tb_grad2, $dock_grad1 $dock_grad2"),
                 QString("stop:0 rgba(240, 240, 240, 255), stop:1 rgba(216, 216, 216, 255), "
                         "rgba(104, 104, 104, 255) rgba(75, 75, 75, 255)"));
        // Plain replacement, also inside longer words; case-sensitive.
        QCOMPARE(ApplyStyleColors("whitesmoke White"), QString("#ffffffsmoke White"));
        QCOMPARE(ApplyStyleColors("QLabel { color: red; }"), QString("QLabel { color: red; }"));

        QGuiApplication::setPalette(original);
    }

    void resourcesAreCompiledIn()
    {
        int icons = 0;
        QDirIterator it(":/res", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString path = it.next();
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            ++icons;
        }
        // With a wrong resource folder the loop would run zero times and pass unnoticed.
        QVERIFY(icons > 0);
        QCOMPARE(QImage(":/res/Elements/BrevoltLogo.png").size(), QSize(58, 200));
        QVERIFY(!QImage(":/res/Icons/MosaroIcon.png").isNull());
        QVERIFY(!QImage(":/res/Icons/Hourglass.png").isNull());
        QVERIFY(!QImage(":/res/Elements/ToolbarHandle.png").isNull());
        QVERIFY(QFile::exists(":/res/StyleSheets/Global.css"));
    }

    void startUpAndShutDownWriteTheOptions()
    {
        QVERIFY(!QFile::exists(ConfigFile()));
        // There is no options file yet and no closer is armed, so a warning box about the missing
        // file would block here.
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

        // Added after the start, so the entry can reach the file only through a later write.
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
        // Well-formed XML, but its root is Settings where the written file has Options.
        file.write("<Settings><RecentFiles><File0>/x.mosrp</File0></RecentFiles></Settings>");
        // Closed first, so that the content is on disk when the core reads it.
        file.close();

        BoxSeen seen;
        CloseNextBox(seen);
        QVERIFY(g_Core->InitializeCore());
        QCOMPARE(seen.text, QString("An error occurred while loading the Mosaro configuration."));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        g_Core->ShutdownCore();
        QVERIFY(ReadFile(ConfigFile()).startsWith("<Options>\n"));
    }
};

// No QApplication is made here; CreateCore has to come first because the tests use widgets and the
// application's folder.
int main(int argc, char* argv[])
{
    if (!Core::MosaroCore::CreateCore(argv))
        return 1;
    TestCore test;
    const int result = QTest::qExec(&test, argc, argv);
    Core::MosaroCore::DestroyCore();
    return result;
}

#include "tst_core.moc"
