/*
 * Drives the main window through its own actions, widgets and status fields and compares what the
 * grid, the tray, the status bar and the dialogs show afterwards. Each window test builds a
 * TestWnd on top of the global g_Core, whose cell engine and options outlive the window, so init()
 * empties them before a test starts. Answers for file choices go into the window's
 * openFilesAnswers and answers for other dialogs into a DialogWatcher, both before the action is
 * triggered. The watcher lists the dialogs it met in "seen", so tests check their number and order
 * as well as their text. Slots ending in _data supply the rows for the slot of the same name.
 */
#include <QImageReader>
#include <QLineEdit>
#include <QSlider>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QTemporaryDir>
#include <QtTest>

#include "MainWndTestSupport.h"
#include "engine/ImageCellEngine.h"
#include "ui/SaveFileDialog.h"
#include "ui/controls/ElidedLabel.h"
#include "ui/controls/ToolBarHeader.h"

using namespace CellTest;
using namespace MainWndTest;

class TestMainWnd : public QObject
{
    Q_OBJECT

private:
    // One folder serves all tests of the run and is removed with the test object. Equal names give
    // equal paths, so tests that need separate sets of files pass different prefixes.
    QTemporaryDir dir;

    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    // Returns the paths in the order of their numbers, which the tests rely on when they compare
    // positions. The red value is 20 * i, so count must stay at 13 or below: i = 13 would give
    // 260, beyond the range of QColor. The 8 x 6 size also matters, because the save test works
    // out its expected result from it.
    QStringList WriteImages(int count, const QString& prefix = "img")
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << WriteImage(dir.path(), QString("%1%2.png").arg(prefix).arg(i), QColor(20 * i, 0, 0), 8, 6);
        return files;
    }

    // Rows separated by "|", entries by blanks: "x" an image, "." an empty position and
    // "#" a position marked to stay empty.
    void SetUpGrid(TestWnd& window, const QString& layout)
    {
        // All "x" entries share this one file, so tests that use this helper can count images but
        // not tell them apart.
        const QString image = WriteImage(dir.path(), "grid.png", Qt::green, 8, 6);
        QList<QStringList> rows;
        for (const QString& line : layout.split('|'))
        {
            // Blanks only separate entries, and extra ones are skipped. "x #|. x" becomes two
            // rows: an image and a keep-empty mark, then an empty position and an image.
            QStringList row;
            for (const QString& entry : line.split(' ', Qt::SkipEmptyParts))
                row << (entry == "." ? "None" : entry == "#" ? "KeepEmpty" : image);
            rows << row;
        }
        // The column count comes from the first row alone, so all rows of a layout need the same
        // number of entries. A failing QVERIFY in here leaves only this helper; the calling test
        // is marked as failed but runs on.
        QVERIFY(window.SetImageGridSize(int(rows.size()), int(rows.first().size()), false));
        QVERIFY(engine().CreateCells(rows));
        // The cells were created in the engine directly, not through a window command, so the grid
        // widget has to be filled from them here.
        window.ui.imageGrid->PopulateEntireGrid();
        window.ui.imageGrid->SetKeepEmptyCells(rows);
    }

private slots:
    // Qt Test calls this before each test function and again for each data row. It has to run
    // before a window exists, because a new window takes its size and toolbar layout from the
    // options, and windowStateKeptAcrossRuns() leaves such options behind.
    void init()
    {
        engine().ClearBasket();
        engine().ClearTray();
        g_Core->GetOptions().ResetOptions();
    }

    void stateAfterConstruction()
    {
        TestWnd window;
        QCOMPARE(window.windowTitle(), QString("Mosaro V2.0.0"));
        QCOMPARE(StatusField(window), QString("Mosaro started (Version 2.0.0.100)"));
        QCOMPARE(StatusField(window, "gridSizeLabel"), QString("Grid 3x3"));
        QCOMPARE(StatusField(window, "imageCountLabel"), QString("Images 0 Tray 0"));
        QCOMPARE(window.minimumSize(), QSize(986, 650));

        QCOMPARE(window.ui.imageGrid->rowCount(), 3);
        QCOMPARE(window.ui.imageGrid->columnCount(), 3);
        QCOMPARE(window.ui.txtGridRows->value(), 3);
        QCOMPARE(window.ui.txtGridColumns->value(), 3);
        // The spin boxes show the size the grid already has, so there is nothing to apply.
        QVERIFY(!window.ui.btnGridResize->isEnabled());

        // Slider positions translate to image sizes in steps of 32 from 64: position 3 gives 64 +
        // 3 * 32 = 160 and position 1 gives 96. The zoom test checks the ends, 0 for 64 and 6 for
        // 256.
        QCOMPARE(window.ui.viewToolBar->GetGridZoomSlider()->value(), 3);
        QCOMPARE(window.ui.viewToolBar->GetTrayZoomSlider()->value(), 1);
        QCOMPARE(window.ui.imageGrid->GetImageSize(), 160);
        QCOMPARE(window.ui.imageTray->GetImageSize(), 96);
        QVERIFY(!window.ui.actGridCompactView->isChecked());
        QVERIFY(!window.ui.imageGrid->IsCompactView());

        QVERIFY(!window.ui.chkUseRegion->isChecked());
        QCOMPARE(window.ui.txtRegionWidth->value(), 5);
        QVERIFY(window.ui.actNoItemsToDisplay->isVisible());
        QVERIFY(window.GetRecentProjectActions().isEmpty());

        // The toolbar headers stand in front of the grid and tray commands.
        const QList<QAction*> actions = window.ui.fileToolBar->actions();
        const int gridAt = int(actions.indexOf(window.ui.actGridCreate));
        const int trayAt = int(actions.indexOf(window.ui.actTrayAddImages));
        // indexOf() gives -1 for an action that isn't in the toolbar, and 0 would leave no room
        // for a header in front. This check has to pass before the index minus one is used in
        // actions.at().
        QVERIFY(gridAt > 0 && trayAt > 0);
        // Yields null when the widget at that position is no ToolBarHeader, which is why the
        // pointers are verified before their text is read.
        auto header = [&](int index) {
            return qobject_cast<UI::Controls::ToolBarHeader*>(window.ui.fileToolBar->widgetForAction(actions.at(index)));
        };
        QVERIFY(header(gridAt - 1) && header(trayAt - 1));
        QCOMPARE(header(gridAt - 1)->text(), QString("Grid"));
        QCOMPARE(header(trayAt - 1)->text(), QString("Tray"));
    }

    // The rows pin down three separate rules. Combining needs at least one image and more than one
    // position, so "x" alone fails where ". x" passes. Clearing the grid needs just an image in
    // it, and keep-empty marks don't count as one. Clearing the tray depends on the tray only.
    void enablingRules_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("trayImages");
        QTest::addColumn<bool>("canCombine");
        QTest::addColumn<bool>("gridClear");
        QTest::addColumn<bool>("trayClear");

        QTest::newRow("empty 3x3") << ". . .|. . .|. . ." << 0 << false << false << false;
        QTest::newRow("keep-empty only") << "# . #|. # .|# . ." << 0 << false << false << false;
        QTest::newRow("1x1 with an image") << "x" << 0 << false << true << false;
        QTest::newRow("1x2 with an image") << ". x" << 0 << true << true << false;
        QTest::newRow("2x1 with an image") << "x|." << 0 << true << true << false;
        QTest::newRow("empty grid, full tray") << ". .|. ." << 2 << false << false << true;
        QTest::newRow("both") << "x x|x x" << 1 << true << true << true;
    }

    void enablingRules()
    {
        QFETCH(QString, grid);
        QFETCH(int, trayImages);
        QFETCH(bool, canCombine);
        QFETCH(bool, gridClear);
        QFETCH(bool, trayClear);

        TestWnd window;
        SetUpGrid(window, grid);
        if (trayImages > 0)
            QVERIFY(window.AddImagesToTray(WriteImages(trayImages, "tray")));

        // Saving the project, combining and both flips share one condition, so a single column
        // covers them. The compound command is checked twice, as an action and as a button, since
        // both have to follow the rule.
        QCOMPARE(window.ui.actProjectSave->isEnabled(), canCombine);
        QCOMPARE(window.ui.actGridCompound->isEnabled(), canCombine);
        QCOMPARE(window.ui.btnGridCompound->isEnabled(), canCombine);
        QCOMPARE(window.ui.actGridFlipHorz->isEnabled(), canCombine);
        QCOMPARE(window.ui.actGridFlipVert->isEnabled(), canCombine);
        QCOMPARE(window.ui.actGridClearImages->isEnabled(), gridClear);
        QCOMPARE(window.ui.actTrayClearImages->isEnabled(), trayClear);
        // Commands outside the rules keep the form's state.
        QVERIFY(window.ui.actGridCreate->isEnabled());
        QVERIFY(window.ui.actTrayAddImages->isEnabled());

        // Clearing the images takes the commands back.
        window.ui.actGridClearImages->trigger();
        // In rows where the grid or the tray held nothing, the matching command is already
        // disabled here; the checks below must hold for those rows too.
        window.ui.actTrayClearImages->trigger();
        QVERIFY(!window.ui.actGridCompound->isEnabled());
        QVERIFY(!window.ui.actGridClearImages->isEnabled());
        QVERIFY(!window.ui.actTrayClearImages->isEnabled());
        QCOMPARE(StatusField(window, "imageCountLabel"), QString("Images 0 Tray 0"));
    }

    void zoomStopsAtTheEnds()
    {
        TestWnd window;
        QSlider* gridSlider = window.ui.viewToolBar->GetGridZoomSlider();
        QSlider* traySlider = window.ui.viewToolBar->GetTrayZoomSlider();

        // The slider starts at 3, so three steps reach the end at 6 and the other two must change
        // nothing.
        for (int i = 0; i < 5; ++i)
            window.ui.actGridZoomIn->trigger();
        QCOMPARE(gridSlider->value(), 6);
        QCOMPARE(window.ui.imageGrid->GetImageSize(), 256);
        QVERIFY(!window.ui.actGridZoomIn->isEnabled());
        QVERIFY(window.ui.actGridZoomOut->isEnabled());

        // Six steps lead from 6 down to 0; the last two must leave the slider there. Zooming in
        // has to become available again on the way.
        for (int i = 0; i < 8; ++i)
            window.ui.actGridZoomOut->trigger();
        QCOMPARE(gridSlider->value(), 0);
        QCOMPARE(window.ui.imageGrid->GetImageSize(), 64);
        QVERIFY(window.ui.actGridZoomIn->isEnabled());
        QVERIFY(!window.ui.actGridZoomOut->isEnabled());

        // The tray follows its own slider only.
        QCOMPARE(traySlider->value(), 1);
        // The tray starts at 1, so the first step reaches 0 and the second finds the end already.
        window.ui.actTrayZoomOut->trigger();
        window.ui.actTrayZoomOut->trigger();
        QCOMPARE(traySlider->value(), 0);
        QCOMPARE(window.ui.imageTray->GetImageSize(), 64);
        QVERIFY(!window.ui.actTrayZoomOut->isEnabled());
        traySlider->setValue(6);
        QCOMPARE(window.ui.imageTray->GetImageSize(), 256);
        QVERIFY(!window.ui.actTrayZoomIn->isEnabled());
        // The grid still has the 64 from its own zooming out while the tray went to 256, so
        // neither slider moves the other view.
        QCOMPARE(window.ui.imageGrid->GetImageSize(), 64);
    }

    void gridSizeApply()
    {
        TestWnd window;
        // Four images, one in each corner of a 3 x 3 grid, so that shrinking to 2 x 2 cuts off a
        // row and a column at once.
        SetUpGrid(window, "x . x|. . .|x . x");

        window.ui.txtGridRows->setValue(4);
        QVERIFY(window.ui.btnGridResize->isEnabled());
        // Going back to the present size disables the button again: it depends on the difference
        // between spin boxes and grid, not on whether something was edited.
        window.ui.txtGridRows->setValue(3);
        QVERIFY(!window.ui.btnGridResize->isEnabled());

        // A smaller grid moves what falls outside into the tray; growing again brings nothing back.
        window.ui.txtGridRows->setValue(2);
        window.ui.txtGridColumns->setValue(2);
        QVERIFY(window.ui.btnGridResize->isEnabled());
        window.ui.btnGridResize->click();
        QVERIFY(!window.ui.btnGridResize->isEnabled());
        QCOMPARE(window.ui.imageGrid->rowCount(), 2);
        // Of the corners (0,0), (0,2), (2,0) and (2,2) only the first lies inside 2 x 2. The other
        // three have a row or column index of 2 and go to the tray, so no image is lost.
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 1);
        QCOMPARE(window.ui.imageTray->GetImageCount(), 3);
        QCOMPARE(StatusField(window, "gridSizeLabel"), QString("Grid 2x2"));
        QCOMPARE(StatusField(window, "imageCountLabel"), QString("Images 1 Tray 3"));

        window.ui.txtGridRows->setValue(3);
        window.ui.txtGridColumns->setValue(3);
        window.ui.btnGridResize->click();
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 1);
        QCOMPARE(window.ui.imageTray->GetImageCount(), 3);
    }

    void createGridFromFiles()
    {
        TestWnd window;
        DialogWatcher watcher;
        const QStringList spare = WriteImages(1, "spare");
        // The tray holds an image beforehand to show that a new grid adds its surplus files to the
        // tray instead of replacing what is there.
        QVERIFY(window.AddImagesToTray(spare));
        const QStringList files = WriteImages(6);
        window.openFilesAnswers << files;
        // The answer must be waiting before the action is triggered, because the size dialog opens
        // and closes within trigger(). A 2 x 2 grid for six files leaves two over.
        watcher.gridSizes << qMakePair(2, 2);

        window.ui.actGridCreate->trigger();

        QCOMPARE(window.captions.value(0), QString("Select the input images for the new grid"));
        QCOMPARE(window.filters.value(0),
                 QString("Images (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.exr *.hdr *.gif *.psd *.tga);;All files (*.*)"));
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().kind, QString("gridsize"));
        QCOMPARE(watcher.Last().text, QString("6"));

        // The first four fill the grid row by row, the other two join the tray's image.
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(),
                 QList<QStringList>({{files[0], files[1]}, {files[2], files[3]}}));
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), QList<QStringList>({{spare[0], files[4], files[5]}}));
        QCOMPARE(window.ui.txtGridRows->value(), 2);
        QCOMPARE(window.ui.txtGridColumns->value(), 2);
        // The message counts all six chosen files, while the label counts where images are now:
        // four in the grid, and one old plus two surplus ones in the tray.
        QCOMPARE(StatusField(window), QString("New grid (2 rows, 2 columns) with 6 images created"));
        QCOMPARE(StatusField(window, "imageCountLabel"), QString("Images 4 Tray 3"));
        QVERIFY(window.ui.actGridCompound->isEnabled());
    }

    void createGridCancelled()
    {
        TestWnd window;
        DialogWatcher watcher;
        // Kept to show that a cancelled command writes no message of its own over the earlier one.
        const QString status = StatusField(window);

        // No files chosen: no dialog, nothing changes.
        window.ui.actGridCreate->trigger();
        QVERIFY(watcher.seen.isEmpty());

        // The grid size dialog rejected.
        window.openFilesAnswers << WriteImages(4);
        window.ui.actGridCreate->trigger();
        // The list adds up over the whole test, so one entry means that only this second attempt
        // got as far as the size dialog. With no answer in gridSizes the watcher rejects it.
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(window.ui.imageGrid->rowCount(), 3);
        QCOMPARE(engine().GetBasketCells().size(), 0);
        QCOMPARE(StatusField(window), status);
    }

    void failedGridCreationChangesNothing_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("position");

        // The file that fails, and where it stands among three readable ones.
        QTest::newRow("no image, in the grid") << "broken.png" << 1;
        QTest::newRow("missing, in the grid") << "missing.png" << 0;
        // The grid will be 1 x 3, so index 3 is the fourth file, meant for the tray. Its failure
        // must undo the creation just as one inside the grid does.
        QTest::newRow("missing, beyond the grid") << "missing.png" << 3;
    }

    void failedGridCreationChangesNothing()
    {
        QFETCH(QString, failing);
        QFETCH(int, position);

        // A window with a 2 x 2 grid, a keep-empty position, a tray image and a setting.
        TestWnd window;
        DialogWatcher watcher;
        SetUpGrid(window, "x #|. x");
        QVERIFY(window.AddImagesToTray(WriteImages(1, "spare")));
        window.ui.chkStackMode->setChecked(true);
        // Taken after the setup and before the command, this snapshot is what the window has to
        // match after the failure.
        const QStringList before = WindowContent(window);

        // Gives a file that exists but can't be decoded, in contrast to "missing.png", which is
        // never written to the folder.
        WriteBytes(dir.path(), "broken.png", "not an image");
        const QString failingPath = dir.filePath(failing);
        QStringList files = WriteImages(3, "new");
        // Inserting shifts the readable files behind it, so four files are chosen in each row and
        // the failing one has exactly the wanted index.
        files.insert(position, failingPath);
        window.openFilesAnswers << files;
        watcher.gridSizes << qMakePair(1, 3);

        window.ui.actGridCreate->trigger();

        // One box that names the file; the same text on one line in the status bar.
        QCOMPARE(watcher.seen.size(), 2);
        const SeenDialog box = watcher.Last();
        QCOMPARE(box.kind, QString("message"));
        QCOMPARE(box.icon, int(QMessageBox::Critical));
        QCOMPARE(box.text, QString("Errors occurred while creating a new grid:\n\n"
                                   "The image file '%1' couldn't be loaded or doesn't exist")
                               .arg(failingPath));
        QCOMPARE(StatusField(window), QString(box.text).replace("\n\n", " "));
        // The grid, the tray and everything else stay as they were.
        QCOMPARE(WindowContent(window), before);
    }

    void addImagesToTray()
    {
        TestWnd window;
        DialogWatcher watcher;
        const QStringList first = WriteImages(2, "a");
        window.openFilesAnswers << first;
        window.ui.actTrayAddImages->trigger();
        QCOMPARE(window.captions.value(0), QString("Select the images to add to the tray"));
        QCOMPARE(StatusField(window), QString("2 image(s) added to the tray"));
        QVERIFY(watcher.seen.isEmpty());

        // Readable images are added after the others; the unreadable one is reported.
        const QString missing = dir.filePath("missing.png");
        const QStringList second = WriteImages(1, "b");
        // The missing file comes first on purpose: if loading stopped at the first failure, the
        // readable one behind it would not reach the tray.
        window.openFilesAnswers << QStringList({missing, second[0]});
        window.ui.actTrayAddImages->trigger();
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), QList<QStringList>({{first[0], first[1], second[0]}}));
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY(watcher.Last().text.startsWith("Errors occurred while adding the images to the tray:\n\n"));
        QVERIFY(watcher.Last().text.contains(missing));
        QVERIFY(StatusField(window).startsWith("Errors occurred while adding the images to the tray: "));
        QCOMPARE(StatusField(window, "imageCountLabel"), QString("Images 0 Tray 3"));
    }

    void compactViewAffectsTheGridOnly()
    {
        TestWnd window;
        window.ui.actGridCompactView->trigger();
        QVERIFY(window.ui.imageGrid->IsCompactView());
        QVERIFY(!window.ui.imageTray->IsCompactView());
        window.ui.actGridCompactView->trigger();
        QVERIFY(!window.ui.imageGrid->IsCompactView());
    }

    // The vertical flip swaps the columns and the horizontal one the rows. Files 0 1 / 2 3 become
    // 1 0 / 3 2, and the second flip, working on that result, gives 3 2 / 1 0.
    void flipsMirrorTheGrid()
    {
        TestWnd window;
        const QStringList files = WriteImages(4);
        QVERIFY(window.CreateNewGrid(files, 2, 2));
        window.ui.actGridFlipVert->trigger();
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(), QList<QStringList>({{files[1], files[0]}, {files[3], files[2]}}));
        window.ui.actGridFlipHorz->trigger();
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(), QList<QStringList>({{files[3], files[2]}, {files[1], files[0]}}));
    }

    void helpFileMissing()
    {
        // The warning can be expected only where no help file is present, so this precondition is
        // checked before anything is triggered.
        QVERIFY(!HelpFileExists());
        TestWnd window;
        DialogWatcher watcher;
        window.ui.actHelp->trigger();
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().icon, int(QMessageBox::Warning));
        QCOMPARE(watcher.Last().text, QString("The help file is not available."));
    }

    void errorReportGoesToOneStatusLine()
    {
        TestWnd window;
        DialogWatcher watcher;
        window.ReportError("Heading:\n\nfirst\nsecond", true);
        QCOMPARE(watcher.Last().text, QString("Heading:\n\nfirst\nsecond"));
        QCOMPARE(watcher.Last().icon, int(QMessageBox::Critical));
        // The blank line after the heading and the single line break both turn into one space,
        // since the status field has just one line.
        QCOMPARE(StatusField(window), QString("Heading: first second"));

        // With false as the second argument the box still appears, but the status keeps the text
        // of the previous report.
        window.ReportError("Only the box", false);
        QCOMPARE(watcher.seen.size(), 2);
        QCOMPARE(StatusField(window), QString("Heading: first second"));
    }

    void toolBarsFitTheSmallestWindow()
    {
        // At the smallest size every toolbar and all of its entries lie inside the window, none
        // hidden behind an extension button.
        TestWnd window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(window.minimumSize());
        // A window system may apply a new size later than resize() returns, so the test waits for
        // it. The events processed next let the toolbars lay out their entries before they are
        // measured.
        QTRY_COMPARE(window.size(), window.minimumSize());
        QApplication::processEvents();
        const QList<QToolBar*> toolBars = {window.ui.mainToolBar, window.ui.fileToolBar, window.ui.viewToolBar};
        for (QToolBar* toolBar : toolBars)
        {
            QVERIFY2(window.rect().contains(toolBar->geometry()), qPrintable(toolBar->objectName()));
            // Only direct children are taken because geometry() is relative to the parent widget,
            // and here that must be the toolbar for the comparison with its rect().
            for (QWidget* entry : toolBar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            {
                // Qt's extension button is a private class, so it can be recognised only by its
                // class name. It may exist as long as it stays hidden, while the other entries
                // must lie within the toolbar.
                const bool extension = QString(entry->metaObject()->className()) == "QToolBarExtension";
                QVERIFY2(extension ? !entry->isVisible() : toolBar->rect().contains(entry->geometry()),
                         qPrintable(toolBar->objectName() + " " + entry->metaObject()->className()));
            }
        }

        // The zoom sliders keep their width in a wide window, with "Small" and "Large" under
        // their ends.
        const QSlider* slider = window.ui.viewToolBar->GetTrayZoomSlider();
        const int width = slider->width();
        QVERIFY(width >= 70 && width <= 140);
        window.resize(2400, 800);
        // Once the view toolbar takes up all the width beside the main toolbar, the new layout is
        // in place and the slider's width can be compared.
        QTRY_COMPARE(window.ui.viewToolBar->width(), 2400 - window.ui.mainToolBar->width());
        QCOMPARE(slider->width(), width);
        const QList<QLabel*> labels = slider->parentWidget()->findChildren<QLabel*>();
        QCOMPARE(labels.at(2)->text(), QString("Large"));
        QVERIFY(labels.at(1)->geometry().left() >= slider->geometry().left());
        QVERIFY(labels.at(2)->geometry().right() <= slider->geometry().right());
    }

    // One row makes the box too tall and the other too wide. The long path is a single line, so it
    // is shortened but no line is left out.
    void longErrorBoxStaysOnTheScreen_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("linesLeftOut");
        const QString heading = "An error occurred while loading the project:\n\n";
        const QString line = "The image file '/scans/plate-%1.tif' couldn't be loaded or doesn't exist";
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << line.arg(i);
        QTest::newRow("200 missing images") << heading + lines.join('\n') << true;
        // A path far wider than the screen is shortened in the middle.
        QTest::newRow("one long path") << heading + line.arg(QString(3000, 'x')) << false;
    }

    void longErrorBoxStaysOnTheScreen()
    {
        QFETCH(QString, message);
        QFETCH(bool, linesLeftOut);
        TestWnd window;

        // First the box as it opens, then with its details shown.
        QString shown;
        QString details;
        QList<QRect> frames;
        QRect screen;
        // ReportError() opens a modal box and returns only once that is closed, so the box has to
        // be examined from a timer that is already running. There is no DialogWatcher here, as
        // this test needs the box open for two looks.
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            frames << box->frameGeometry();
            // The first tick that finds the box notes its text and the screen, then opens the
            // details. The next tick adds the frame of the enlarged box and closes it, which ends
            // the wait in ReportError().
            if (frames.size() == 1)
            {
                shown = box->text();
                details = box->detailedText();
                screen = box->screen()->availableGeometry();
                for (QPushButton* button : box->findChildren<QPushButton*>())
                {
                    if (button->text().contains("Details"))
                        button->click();
                }
            }
            else
                box->reject();
        });
        poll.start(10);
        window.ReportError(message, true);

        // Fewer than two frames would mean that the box was never measured with its details open.
        QCOMPARE(frames.size(), 2);
        for (const QRect& frame : frames)
            QVERIFY2(screen.contains(frame), qPrintable(QString("%1 x %2 at %3, %4")
                                                            .arg(frame.width())
                                                            .arg(frame.height())
                                                            .arg(frame.x())
                                                            .arg(frame.y())));
        QCOMPARE(details, message);
        // The first lines as they are (long ones shortened), then how many more there are.
        const QStringList all = message.split('\n');
        QStringList shownLines = shown.split('\n');
        if (linesLeftOut)
        {
            // Taking the closing line off first makes shownLines.size() the number of original
            // lines shown. The message has 202 lines: the heading, an empty line and 200 files. If
            // 10 were shown, the closing line would have to say 192.
            const QString more = shownLines.takeLast();
            QVERIFY(shownLines.size() > 5);
            QCOMPARE(more, QString("... and %1 more lines: the whole text is under \"Show Details...\"")
                               .arg(all.size() - shownLines.size()));
        }
        QVERIFY(shownLines.size() <= all.size());
        for (int i = 0; i < shownLines.size(); ++i)
        {
            // Lines of up to 200 characters stay as they are. A longer one keeps its first and
            // last 99 characters around an ellipsis, 199 in all, so both the start of the sentence
            // and its end remain readable.
            if (all[i].size() <= 200)
                QCOMPARE(shownLines[i], all[i]);
            else
                QCOMPARE(shownLines[i], all[i].left(99) + QChar(0x2026) + all[i].right(99));
        }
    }

    void longStatusKeepsTheFieldsVisible_data()
    {
        QTest::addColumn<int>("windowWidth");
        // Zero means that the window isn't resized and opens with the size it has by itself.
        QTest::newRow("smallest window") << 0;
        QTest::newRow("wide window") << 1800;
    }

    void longStatusKeepsTheFieldsVisible()
    {
        QFETCH(int, windowWidth);
        TestWnd window;
        DialogWatcher watcher;
        if (windowWidth > 0)
            window.resize(windowWidth, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // A load error that lists many files, on one line.
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QString("The image file '/scans/plate-%1.tif' couldn't be loaded or doesn't exist").arg(i);
        window.ReportError("An error occurred while loading the project:\n\n" + lines.join('\n'), true);
        const QString full = "An error occurred while loading the project: " + lines.join(' ');

        auto* status = window.ui.statusBar->findChild<UI::Controls::ElidedLabel*>("statusLabel");
        QVERIFY(status);
        // Whether the text is elided depends on the width the label gets from the layout, which
        // may settle only after the window is shown.
        QTRY_VERIFY(status->IsElided());
        // text() must return the whole message even while a shortened one is displayed.
        QCOMPARE(status->text(), full);
        // The tool tip is rich text, so it is turned back into plain text before the comparison;
        // markup or escaped characters would otherwise differ.
        QCOMPARE(QTextDocumentFragment::fromHtml(status->toolTip()).toPlainText(), full);
        for (const char* name : {"gridSizeLabel", "imageCountLabel"})
        {
            const QLabel* field = window.ui.statusBar->findChild<QLabel*>(name);
            QVERIFY(field->isVisible());
            // The field's position is relative to its parent, so it is mapped to the window before
            // being compared with the window's rect().
            QVERIFY2(window.rect().contains(QRect(field->mapTo(&window, QPoint(0, 0)), field->size())), name);
            QVERIFY(field->width() >= field->minimumWidth());
            QVERIFY(!status->geometry().intersects(field->geometry()));
        }

        // A text that fits is shown whole, without a tool tip.
        window.ui.statusBar->SetStatus("Ready", false);
        QVERIFY(!status->IsElided());
        QCOMPARE(status->toolTip(), QString());
    }

    void windowStateKeptAcrossRuns()
    {
        {
            TestWnd window;
            // removeToolBar() also hides the toolbar, and adding it to another area doesn't show
            // it again, hence the show() below.
            window.removeToolBar(window.ui.viewToolBar);
            window.addToolBar(Qt::LeftToolBarArea, window.ui.viewToolBar);
            window.ui.viewToolBar->show();
            window.resize(1100, 700);
            QCloseEvent event;
            // The event is delivered by a direct call, and handling it has to store the state and
            // size that are read from the options below. The scope then ends this window before
            // the next one is built.
            window.closeEvent(&event);
            QVERIFY(event.isAccepted());
        }
        const QString state = g_Core->GetOptions().GetOption("Windows.MainWindow.State").toString();
        QVERIFY(!state.isEmpty());
        // With this option fromBase64() returns an empty array for invalid input, so a non-empty
        // result shows that the stored text is well-formed Base64.
        QVERIFY(!QByteArray::fromBase64(state.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).isEmpty());
        QCOMPARE(g_Core->GetOptions().GetOption_Size("Windows.MainWindow.Size"), QSize(1100, 700));

        {
            TestWnd window;
            QCOMPARE(window.toolBarArea(window.ui.viewToolBar), Qt::LeftToolBarArea);
            QCOMPARE(window.size(), QSize(1100, 700));
        }

        // A damaged state leaves the form's layout.
        g_Core->GetOptions().SetOption("Windows.MainWindow.State", "not a state");
        // The damaged value must be in the options before this window is constructed, since the
        // layout is restored at that point.
        TestWnd window;
        QCOMPARE(window.toolBarArea(window.ui.viewToolBar), Qt::TopToolBarArea);
    }

    void saveDialogAsksForTheFileWithItsExtension_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("format");

        // An existing file of the name that is written is replaced only after the question.
        QTest::newRow("extension of the chosen type added") << "Bitmap (*.bmp)" << "exists" << "exists.bmp"
                                                            << QByteArray("bmp");
        QTest::newRow("name with a dot") << "PNG (*.png)" << "scan.v2" << "scan.v2.png" << QByteArray("png");
        QTest::newRow("extension of another type") << "PNG (*.png)" << "photo.jpg" << "photo.jpg" << QByteArray("jpeg");
    }

    void saveDialogAsksForTheFileWithItsExtension()
    {
        // The program's own save dialog completes the name before it checks for a file to
        // replace, and the run writes the file the question was about.
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QByteArray, format);

        TestWnd window;
        DialogWatcher watcher;
        window.realSaveDialog = true;
        const QStringList files = WriteImages(4, "save");
        QVERIFY(window.CreateNewGrid(files, 2, 2));
        const QString target = dir.filePath(written);
        // Removes what an earlier row or test may have left, so that a file found at the end comes
        // from this run.
        QFile::remove(target);
        // True where the dialog has to add an extension. Those rows get a 2 x 2 image under the
        // completed name, so "exists" must ask about "exists.bmp". For "photo.jpg" nothing is
        // completed and no file is in the way, so no question may appear.
        const bool replaces = written != typed;
        if (replaces)
            WriteImage(dir.path(), written, Qt::red, 2, 2);

        watcher.messageButtons << (replaces ? "&Yes" : "");
        watcher.onFileDialog = [&](QFileDialog* dialog) {
            dialog->selectNameFilter(filter);
            // Selecting a filter from code doesn't send the signal that a user's choice does, so
            // it is sent by hand for whatever listens to it.
            emit dialog->filterSelected(filter);
            dialog->setDirectory(dir.path());
            // Typed into the name field, as a user does.
            if (auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit"))
                nameEdit->setText(typed);
            // Queued, so that the dialog is accepted from its event loop after this callback has
            // returned. Calling by name also reaches accept(), which is protected in QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
        window.ui.actGridCompound->trigger();

        QCOMPARE(watcher.seen.value(0).kind, QString("file"));
        if (replaces)
        {
            QCOMPARE(watcher.seen.value(1).kind, QString("message"));
            QVERIFY2(watcher.seen.value(1).text.startsWith(written + " already exists."),
                     qPrintable(watcher.seen.value(1).text));
        }
        QCOMPARE(watcher.Last().text, QString("The combined image has been saved to '%1'.").arg(target));
        // The file dialog and the final message make two; the question about replacing adds a
        // third.
        QCOMPARE(watcher.seen.size(), replaces ? 3 : 2);
        QImageReader reader(target);
        QCOMPARE(reader.format(), format);
        // Two columns of 8 and two rows of 6 pixels make 16 x 12, which also tells the result from
        // the 2 x 2 file that stood there before.
        QCOMPARE(reader.size(), QSize(16, 12));
    }

    // An extension counts only if one of the offered filters has it: "out.jpg" stays under the PNG
    // filter, whereas "map.webp" becomes "map.webp.png". Case and the other spellings of jpg and
    // tif make no difference.
    void saveDialogsAddTheFilterExtension_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");

        // The image filters of the compound run, or the project filter when the chosen one is.
        QTest::newRow("project") << "/d/p" << "Mosaro projects (*.mosrp)" << "/d/p.mosrp";
        QTest::newRow("project named like an image") << "/d/p.png" << "Mosaro projects (*.mosrp)" << "/d/p.png.mosrp";
        QTest::newRow("project with a dot") << "/d/p.v2" << "Mosaro projects (*.mosrp)" << "/d/p.v2.mosrp";
        QTest::newRow("png") << "/d/out" << "PNG (*.png)" << "/d/out.png";
        QTest::newRow("exr") << "/d/out" << "OpenEXR (*.exr)" << "/d/out.exr";
        QTest::newRow("dot without an extension") << "/d/scan.v2" << "PNG (*.png)" << "/d/scan.v2.png";
        QTest::newRow("extension in capitals") << "/d/scan.PNG" << "PNG (*.png)" << "/d/scan.PNG";
        QTest::newRow("other spelling of jpg") << "/d/scan.jpeg" << "JPEG (*.jpg)" << "/d/scan.jpeg";
        QTest::newRow("other spelling of tif") << "/d/scan.tiff" << "Tiff (*.tif)" << "/d/scan.tiff";
        QTest::newRow("extension of another offered type") << "/d/out.jpg" << "PNG (*.png)" << "/d/out.jpg";
        QTest::newRow("extension of no offered type") << "/d/map.webp" << "PNG (*.png)" << "/d/map.webp.png";
        QTest::newRow("all files") << "/d/out.v2" << "All files (*.*)" << "/d/out.v2";
        QTest::newRow("no filter") << "/d/out" << "" << "/d/out";
        // With several patterns in the chosen filter, the first one supplies the extension.
        QTest::newRow("several patterns") << "/d/out" << "Images (*.tif *.tiff)" << "/d/out.tif";
        // The dot already typed is used, so the result isn't "out..png".
        QTest::newRow("trailing dot") << "/d/out." << "PNG (*.png)" << "/d/out.png";
        QTest::newRow("dotted folder") << "/d.x/out" << "PNG (*.png)" << "/d.x/out.png";
        // A dot at the start of the name belongs to a hidden file and begins no extension, so
        // ".out" still gets one.
        QTest::newRow("hidden name") << "/d/.out" << "PNG (*.png)" << "/d/.out.png";
        QTest::newRow("hidden name with the extension") << "/d/.out.png" << "PNG (*.png)" << "/d/.out.png";
    }

    void saveDialogsAddTheFilterExtension()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        // The offered list has to match the dialog the filter belongs to. With the image filters
        // offered for a project, "p.png" would count as complete and the project extension would
        // be missing.
        const QString offered = filter.contains("mosrp") ? QString("Mosaro projects (*.mosrp)")
                                                         : Utils::GetImageFileFilters(true) + ";;All files (*.*)";
        QCOMPARE(UI::SaveFileDialog::AddFilterExtension(fileName, filter, offered), expected);
    }
};

// The Q_OBJECT class is declared in this source file and not in a header, so the moc output has to
// be included here, after the class, for its meta-object code to compile.
MOSARO_TEST_MAIN(TestMainWnd)
#include "tst_mainwnd.moc"
