/*
 * Drives the combining of a grid of images into one file through the main window: the option
 * boxes, the settings copied to and from a MosrSettings, the run of the separate mosr program, and
 * what the user sees after success, failure or cancel. Tests build their own TestWnd, but the cell
 * engine behind it is reached through g_Core and shared, so init() empties basket and tray before
 * each test. SetUpGrid writes the images and fills grid and tray, saveAnswers queues the replies
 * to the save dialog, and a DialogWatcher records the boxes that open.
 */
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include "MainWndTestSupport.h"
#include "core/MosrSettings.h"
#include "engine/ImageCellEngine.h"
#include "ui/DesktopLauncher.h"

using namespace CellTest;
using namespace MainWndTest;
namespace SettingFlag = Core::SettingFlag;

namespace
{

// What the window looked like while mosr was running.
struct RunProbe
{
    // The defaults are the values of an idle window, so a probe that was never called fails the
    // checks instead of passing them by chance.
    bool ran = false;
    bool windowEnabled = true;
    bool waitCursor = false;
    // Stays empty, like statusText, when no visible status dialog is found.
    QString statusTitle;
    QString statusText;
    QString statusBar;
};

} // namespace

// QtTest runs the private slots as tests; the helpers above them are plain methods and so are not
// run by themselves.
class TestCompound : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files written by one test are still there for the next.
    // SetUpGrid writes its images again each time, which also brings back the one
    // failedRunShowsTheLog deletes.
    QTemporaryDir dir;

    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    // The runner processes events while mosr works: a call posted before the run is made
    // while it is running.
    void ProbeDuringRun(TestWnd& window, RunProbe& probe)
    {
        // A zero timer fires at the next turn of the event loop. Arm it directly before the run,
        // or events processed earlier would use it up on an idle window. The lambda keeps
        // references, so the probe has to outlive the call.
        QTimer::singleShot(0, &window, [&window, &probe] {
            probe.ran = true;
            probe.windowEnabled = window.isEnabled();
            // overrideCursor() is null while no override is set, so the pointer is tested before
            // shape() is called.
            probe.waitCursor = QApplication::overrideCursor() &&
                               QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            probe.statusBar = StatusField(window);
            // The status dialog is searched for by type among the top-level widgets; the cast
            // gives null for all other widgets, and a hidden dialog doesn't count.
            for (QWidget* widget : QApplication::topLevelWidgets())
            {
                auto* status = qobject_cast<UI::StatusDlg*>(widget);
                if (status && status->isVisible())
                {
                    probe.statusTitle = status->windowTitle();
                    probe.statusText = status->ui.lblStatus->text();
                }
            }
        });
    }

    // A 2 x 2 grid of 4 x 3 tiles, red and green over blue and an empty position, and a
    // tray image that must not reach the compound image.
    QStringList SetUpGrid(TestWnd& window)
    {
        const QStringList files = {WriteImage(dir.path(), "red.png", QColor(255, 0, 0), 4, 3),
                                   WriteImage(dir.path(), "green.png", QColor(0, 255, 0), 4, 3),
                                   WriteImage(dir.path(), "blue.png", QColor(0, 0, 255), 4, 3)};
        // Rows go from top to bottom, and "None" marks the position without an image. Two columns
        // of width 4 and two rows of height 3 give the 8 x 6 result that the tests expect.
        const QList<QStringList> rows = {{files[0], files[1]}, {files[2], "None"}};
        window.SetImageGridSize(2, 2, false);
        // The cells are handed to the engine, not to the widget, so the grid has to be filled in a
        // step of its own afterwards.
        engine().CreateCells(rows);
        window.ui.imageGrid->PopulateEntireGrid();
        // At 40 x 40 it is larger than the whole 8 x 6 result, so it couldn't slip in without
        // upsetting the size check.
        window.AddImagesToTray({WriteImage(dir.path(), "tray.png", QColor(255, 255, 255), 40, 40)});
        return files;
    }

    // A failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // carries on.
    void VerifyWindowIdle(const TestWnd& window)
    {
        QVERIFY(window.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<UI::StatusDlg*>(widget) || !widget->isVisible());
    }

private slots:
    // Called before every test function and every data row. A tray left over from an earlier test
    // would break the exact comparisons of tray files and opened addresses.
    void init()
    {
        engine().ClearBasket();
        engine().ClearTray();
    }

    void regionAndOverlapExcludeEachOther()
    {
        TestWnd window;
        // Overlap is ticked first, so ticking region has something to untick; the value fields
        // must follow their boxes.
        window.ui.chkUseOverlap->setChecked(true);
        window.ui.chkUseRegion->setChecked(true);
        QVERIFY(!window.ui.chkUseOverlap->isChecked());
        QVERIFY(window.ui.txtRegionWidth->isEnabled());
        QVERIFY(!window.ui.txtOverlap->isEnabled());

        // The same exclusion in the other direction.
        window.ui.chkUseOverlap->setChecked(true);
        QVERIFY(!window.ui.chkUseRegion->isChecked());

        // Unticking changes nothing else; the other boxes are independent.
        window.ui.chkUseBgColor->setChecked(true);
        window.ui.chkStackMode->setChecked(true);
        window.ui.chkUseOverlap->setChecked(false);
        QVERIFY(!window.ui.chkUseRegion->isChecked());
        // Both boxes off is a valid state: removing one tick must not set the other, as a pair of
        // radio buttons would.
        window.ui.chkUseRegion->setChecked(true);
        window.ui.chkUseRegion->setChecked(false);
        QVERIFY(!window.ui.chkUseOverlap->isChecked());
        QVERIFY(window.ui.chkUseBgColor->isChecked());
        QVERIFY(window.ui.chkStackMode->isChecked());
    }

    void resetKeepsTheGridSize()
    {
        TestWnd window;
        // The values set here differ from those expected after the reset, so a control that the
        // reset misses shows up.
        window.ui.chkUseRegion->setChecked(true);
        window.ui.txtRegionWidth->setValue(40);
        window.ui.txtRegionHeight->setValue(30);
        window.ui.txtOverlap->setValue(9);
        window.ui.chkUseBgColor->setChecked(true);
        window.ui.btnBgColor->SetColor(QColor(1, 2, 3));
        window.ui.chkUseTransparency->setChecked(true);
        window.ui.btnTransparency->SetColor(QColor(4, 5, 6));
        window.ui.chkStackMode->setChecked(true);
        // The one value that has to survive the click.
        window.ui.txtGridRows->setValue(5);

        window.ui.btnClearSettings->click();

        for (QCheckBox* box : {window.ui.chkUseRegion, window.ui.chkUseOverlap, window.ui.chkUseBgColor,
                               window.ui.chkUseTransparency, window.ui.chkStackMode})
            QVERIFY(!box->isChecked());
        // 5 and 1 are also the lower limits of these boxes, as settingsMoveInAndOut shows.
        QCOMPARE(window.ui.txtRegionWidth->value(), 5);
        QCOMPARE(window.ui.txtRegionHeight->value(), 5);
        QCOMPARE(window.ui.txtOverlap->value(), 1);
        QCOMPARE(window.ui.btnBgColor->GetColor(), QColor(0, 0, 0, 255));
        QCOMPARE(window.ui.btnTransparency->GetColor(), QColor(0, 0, 0, 255));
        QCOMPARE(window.ui.txtGridRows->value(), 5);
    }

    void settingsMoveInAndOut()
    {
        TestWnd window;
        SetUpGrid(window);

        // Region and overlap both given: the overlap box wins the panel, with the region's values
        // filled in, and only the overlap goes out again. Values are kept inside the spin boxes.
        Core::MosrSettings loaded;
        // All three numbers lie outside their boxes and are moved to the nearest limit: 2 becomes
        // 5, 20000 becomes 9999 and 0 becomes 1.
        loaded.regionWidth = 2;
        loaded.regionHeight = 20000;
        loaded.overlap = 0;
        loaded.background = QColor(10, 20, 30);
        // The StackImages flag below only says that a value is given; the value itself decides, so
        // the box must stay unticked.
        loaded.stackImages = false;
        loaded.flags = SettingFlag::Region | SettingFlag::Overlap | SettingFlag::Background | SettingFlag::StackImages;
        window.SetSettings(loaded);
        QVERIFY(window.ui.chkUseOverlap->isChecked());
        QVERIFY(!window.ui.chkUseRegion->isChecked());
        QCOMPARE(window.ui.txtRegionWidth->value(), 5);
        QCOMPARE(window.ui.txtRegionHeight->value(), 9999);
        QCOMPARE(window.ui.txtOverlap->value(), 1);
        QVERIFY(window.ui.chkUseBgColor->isChecked());
        QVERIFY(!window.ui.chkStackMode->isChecked());

        // A colour goes out only while its box is ticked; unticking keeps it shown.
        window.ui.chkUseTransparency->setChecked(true);
        window.ui.btnTransparency->SetColor(QColor(0, 255, 0));
        window.ui.chkUseBgColor->setChecked(false);
        QCOMPARE(window.ui.btnBgColor->GetColor(), QColor(10, 20, 30));

        Core::MosrSettings filled;
        window.FillMosrSettings(filled);
        // The whole set is compared, so a surplus flag fails too. Rows and Tray come from what
        // SetUpGrid filled in; Region, Background and StackImages are missing because their boxes
        // are unticked by now.
        QCOMPARE(filled.flags, SettingFlag::Rows | SettingFlag::Tray | SettingFlag::Overlap | SettingFlag::Transparency);
        QCOMPARE(filled.overlap, 1);
        QCOMPARE(filled.transparency, QColor(0, 255, 0));
        QCOMPARE(filled.rows, window.ui.imageGrid->GetRowFilenames());
        QCOMPARE(filled.trayFiles, QStringList({dir.filePath("tray.png")}));
        QString error;
        QVERIFY(filled.VerifySettings(error));
    }

    void combineWithMosr()
    {
        TestWnd window;
        // Has to exist before the click, because the result box opens and closes inside it.
        DialogWatcher watcher;
        SetUpGrid(window);
        window.ui.chkUseBgColor->setChecked(true);
        window.ui.btnBgColor->SetColor(QColor(10, 20, 30));
        window.ui.chkUseTransparency->setChecked(true);
        window.ui.btnTransparency->SetColor(QColor(0, 255, 0));

        // The name typed without an extension gets the one of the chosen format.
        const QString output = dir.filePath("combined.png");
        window.saveAnswers << qMakePair(dir.filePath("combined"), QString("PNG (*.png)"));
        RunProbe probe;
        ProbeDuringRun(window, probe);
        window.ui.btnGridCompound->click();

        // value(0) gives an empty string for an empty list, so a save dialog that never opened
        // fails the comparison instead of crashing the test.
        QCOMPARE(window.captions.value(0), QString("Save the compound image"));
        QCOMPARE(window.filters.value(0), QString("PNG (*.png);;Bitmap (*.bmp);;JPEG (*.jpg);;Tiff (*.tif);;OpenEXR "
                                                  "(*.exr);;Gif (*.gif);;Photoshop (*.psd);;Targa (*.tga);;All files (*.*)"));

        // While mosr ran: window disabled, wait cursor, status dialog and status text.
        QVERIFY(probe.ran);
        QVERIFY(!probe.windowEnabled);
        QVERIFY(probe.waitCursor);
        QCOMPARE(probe.statusTitle, QString("Combining images..."));
        QCOMPARE(probe.statusText, QString("The images are being combined into %1...").arg(output));
        QCOMPARE(probe.statusBar, QString("Combining images to '%1'...").arg(output));

        // The status dialog shown during the run is not counted here.
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().kind, QString("message"));
        QCOMPARE(watcher.Last().icon, int(QMessageBox::Information));
        QCOMPARE(watcher.Last().text, QString("The combined image has been saved to '%1'.").arg(output));
        // The detail lists each button as label=role, joined by bars.
        QCOMPARE(watcher.Last().detail, QString("&OK=%1|Open &folder=%2|Open &image=%3")
                                            .arg(QMessageBox::RejectRole)
                                            .arg(QMessageBox::NoRole)
                                            .arg(QMessageBox::YesRole));
        QCOMPARE(StatusField(window), QString("Combined image saved to '%1'").arg(output));
        VerifyWindowIdle(window);

        // Tiles at their places, the empty position in the background colour and the keyed-out
        // green transparent; the tray image is not part of it.
        QImage image(output);
        QCOMPARE(image.size(), QSize(8, 6));
        // Columns cover x 0-3 and 4-7, rows y 0-2 and 3-5. So (0,0) and (3,2) are opposite corners
        // of the red tile, (1,4) is in blue, (5,1) in green and (6,4) in the empty position.
        // QColor built from a pixel value drops the alpha, which is why the green tile is checked
        // with qAlpha.
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(255, 0, 0));
        QCOMPARE(QColor(image.pixel(3, 2)), QColor(255, 0, 0));
        QCOMPARE(QColor(image.pixel(1, 4)), QColor(0, 0, 255));
        QCOMPARE(qAlpha(image.pixel(5, 1)), 0);
        QCOMPARE(QColor(image.pixel(6, 4)), QColor(10, 20, 30));

        // Another format by its filter.
        window.saveAnswers << qMakePair(dir.filePath("combined"), QString("Bitmap (*.bmp)"));
        // This time through the menu action. The window keeps its grid and options, so the size is
        // again 8 x 6.
        window.ui.actGridCompound->trigger();
        QCOMPARE(QImageReader(dir.filePath("combined.bmp")).format(), QByteArray("bmp"));
        QCOMPARE(QImage(dir.filePath("combined.bmp")).size(), QSize(8, 6));
    }

    // After a combine, for the website and for the tray's images: what the desktop's launcher
    // is handed, and the box that says where the file or the website is when no program could
    // open it.
    void launchesThatFailAreReported_data()
    {
        // command picks the way to the launch, launched is what the replaced opener returns, urls
        // are the addresses it must receive in order, and message is the warning, left empty where
        // none is expected.
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("message");
        const QString image = QUrl::fromLocalFile(dir.filePath("launched.png")).toString();
        const QString website = QString::fromLatin1(MakerWebSite);
        // %1 is the kind of target and %2 its path; both are filled by a single arg() call, so a
        // percent sign in the path is not taken for a placeholder.
        const QString noProgram = "The %1 '%2' couldn't be opened: no program to open it could be started on this desktop.";
        const QStringList tray = {QUrl::fromLocalFile(dir.filePath("tray.png")).toString(),
                                  QUrl::fromLocalFile(dir.filePath("red.png")).toString()};
        // The command is also the label of the button to press, so it must match the button's text
        // including the ampersand.
        QTest::newRow("open image") << "Open &image" << true << QStringList{image} << QString();
        QTest::newRow("open image, no viewer")
            << "Open &image" << false << QStringList{image} << noProgram.arg("file", dir.filePath("launched.png"));
        QTest::newRow("open folder, no file manager")
            << "Open &folder" << false << QStringList{QUrl::fromLocalFile(dir.path()).toString()}
            << noProgram.arg("folder", dir.path());
        QTest::newRow("website") << "website" << true << QStringList{website} << QString();
        QTest::newRow("website, no browser")
            << "website" << false << QStringList{website}
            << QString("The website %1 couldn't be opened: no web browser could be started on this desktop.")
                   .arg(website);
        // One box for the first file: the others have no program either.
        QTest::newRow("tray images") << "tray" << true << tray << QString();
        // Only the first address is expected: after a failure the remaining files are not tried.
        QTest::newRow("tray images, no viewer")
            << "tray" << false << tray.mid(0, 1) << noProgram.arg("file", dir.filePath("tray.png"));
    }

    void launchesThatFailAreReported()
    {
        QFETCH(QString, command);
        QFETCH(bool, launched);
        QFETCH(QStringList, urls);
        QFETCH(QString, message);
        QStringList handed;
        // The opener is replaced for the whole program and refers to local variables of this test,
        // so it must not stay installed after the test ends.
        const UI::DesktopLauncher::Opener previous = UI::DesktopLauncher::SetOpener([&](const QUrl& address) {
            handed << address.toString();
            return launched;
        });
        TestWnd window;
        DialogWatcher watcher;
        if (command == "website")
            window.ui.actBrevoltWebsite->trigger();
        else if (command == "tray")
        {
            SetUpGrid(window);
            QVERIFY(window.AddImagesToTray({dir.filePath("red.png")}));
            // The open action works on the selection; both tray images are needed to tell one
            // launch from two.
            window.ui.imageTray->selectAll();
            window.ui.imageTray->GetOpenImageAction()->trigger();
        }
        else
        {
            SetUpGrid(window);
            window.saveAnswers << qMakePair(dir.filePath("launched.png"), QString("PNG (*.png)"));
            // Names the button to be pressed in the box that reports the saved image, which starts
            // the launch.
            watcher.messageButtons << command;
            window.ui.actGridCompound->trigger();
        }
        // Done ahead of the comparisons, since a failed one returns from the test at once.
        UI::DesktopLauncher::SetOpener(previous);

        QCOMPARE(handed, urls);
        // A combine shows its own success box first, and a failed launch adds a warning. "Open
        // &image" without a viewer gives 1 + 1 = 2 boxes, a website that opens gives 0 + 0.
        const int boxes = command == "website" || command == "tray" ? 0 : 1;
        QCOMPARE(watcher.seen.size(), boxes + (launched ? 0 : 1));
        if (!launched)
        {
            QCOMPARE(watcher.Last().kind, QString("message"));
            QCOMPARE(watcher.Last().icon, int(QMessageBox::Warning));
            QCOMPARE(watcher.Last().text, message);
        }
        VerifyWindowIdle(window);
    }

    void failedRunShowsTheLog()
    {
        TestWnd window;
        DialogWatcher watcher;
        const QStringList files = SetUpGrid(window);
        // The cell was loaded, but mosr finds the file gone.
        QVERIFY(QFile::remove(files[2]));
        const QString output = dir.filePath("failed.png");
        window.saveAnswers << qMakePair(output, QString("PNG (*.png)"));
        window.ui.actGridCompound->trigger();

        // The log viewer takes the place of the success message, it doesn't come on top of it.
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().kind, QString("textviewer"));
        QCOMPARE(watcher.Last().text, QString("<b>An error occurred while combining the image.</b><br>Output log of "
                                              "the Mosaro command-line utility:"));
        // The console output of mosr, which names the file.
        QVERIFY2(watcher.Last().detail.contains(files[2]), qPrintable(watcher.Last().detail));
        QCOMPARE(StatusField(window), QString("Failed to save combined image to '%1'").arg(output));
        VerifyWindowIdle(window);
    }

    void mosrThatCannotStart()
    {
        TestWnd window;
        DialogWatcher watcher;
        SetUpGrid(window);
        // A path in the temporary directory where no file is ever written.
        window.mosrProgram = dir.filePath("no-such-mosr");
        const QString output = dir.filePath("never.png");

        QString log;
        // Called directly first, to check the return value and the log without any dialogs.
        QVERIFY(!window.CreateCompoundImage(output, false, &log));
        // The log names the system's reason after the sentence.
        const QString failure =
            QString("Unable to start the Mosaro command-line utility (%1: No such file or directory)")
                .arg(window.mosrProgram);
        // The reason in brackets is the wording Unix-like systems use for a missing file.
        QCOMPARE(log, failure);
        VerifyWindowIdle(window);

        // The same failure by way of the menu: the viewer must show exactly the text that the
        // direct call put in the log.
        window.saveAnswers << qMakePair(output, QString("PNG (*.png)"));
        window.ui.actGridCompound->trigger();
        QCOMPARE(watcher.Last().kind, QString("textviewer"));
        QCOMPARE(watcher.Last().detail, failure);
        QVERIFY(!QFileInfo::exists(output));
    }

    void cancelledOrEmptyOutputStartsNothing()
    {
        TestWnd window;
        DialogWatcher watcher;
        SetUpGrid(window);
        const QString status = StatusField(window);

        // No answer is queued in saveAnswers, which stands for a cancelled save dialog.
        window.ui.actGridCompound->trigger();
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(StatusField(window), status);

        // Filled beforehand to prove that an empty output name returns before anything is written
        // to the log.
        QString log = "untouched";
        QVERIFY(!window.CreateCompoundImage(QString(), true, &log));
        QCOMPARE(log, QString("untouched"));
        VerifyWindowIdle(window);
    }
};

// The moc output is included after the class because a Q_OBJECT class declared in a .cpp file
// needs its generated code compiled in the same unit.
MOSARO_TEST_MAIN(TestCompound)
#include "tst_compound.moc"
