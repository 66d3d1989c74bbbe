/*
 * Drives the project commands of the main window through its actions, mostly as a user would, and
 * compares grid, tray, settings, message boxes, status bar and recent list with what is expected.
 * File dialogs take their answers from lists that a test fills beforehand, and a watcher records
 * the boxes that appear. The cell engine and the options are global and outlive the windows, so
 * init() resets them before each run. Several tests hook onLoadProgress, which is called while
 * images load, to send input or a close into the middle of a load.
 */
#include <QMenu>
#include <QMimeData>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "MainWndTestSupport.h"
#include "engine/ImageCellEngine.h"

using namespace CellTest;
using namespace MainWndTest;

namespace
{
// Serves both as the filter that the save dialog is expected to offer and as the one its answer
// reports as chosen.
const QString ProjectFilter = QStringLiteral("Mosaro projects (*.mosrp)");
}

class TestProjectCommands : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Filled once by initTestCase() and picked by index afterwards. The tests rely on these files
    // staying in place, so they delete only files of their own.
    QStringList images;

    // The engine that the windows work on: cells loaded by a window are counted here.
    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    QStringList Recent() const { return g_Core->GetOptions().GetRecentProjects(); }

    // Lists each entry as its text and shortcut, such as "/tmp/x/a.mosrp Ctrl+1". The placeholder
    // action is left out, so an empty list means that no project is offered, whether or not the
    // placeholder is visible.
    QStringList MenuEntries(const TestWnd& window) const
    {
        QStringList entries;
        for (QAction* action : window.ui.menOpenRecent->actions())
        {
            if (action == window.ui.actNoItemsToDisplay)
                continue;
            entries << action->text() + " " + action->shortcut().toString();
        }
        return entries;
    }

    // A grid of 2 rows and 3 columns with an empty and a keep-empty position, two tray
    // images and every setting ticked but the region.
    void FillWindow(TestWnd& window)
    {
        // The steps build on each other: the grid gets its size, the engine makes the cells from
        // the rows, the grid shows them, and the keep-empty mark is set last from the same rows.
        QVERIFY(window.SetImageGridSize(2, 3, false));
        const QList<QStringList> rows = {{images[0], "None", images[1]}, {"KeepEmpty", images[2], images[3]}};
        QVERIFY(engine().CreateCells(rows));
        window.ui.imageGrid->PopulateEntireGrid();
        window.ui.imageGrid->SetKeepEmptyCells(rows);
        QVERIFY(window.AddImagesToTray({images[4], images[5]}));

        window.ui.chkUseOverlap->setChecked(true);
        // The values differ from what the failing projects and the empty settings of
        // WriteProject() contain, so a setting taken over from a file can be told from the
        // window's own.
        window.ui.txtOverlap->setValue(7);
        window.ui.chkUseBgColor->setChecked(true);
        window.ui.btnBgColor->SetColor(QColor(10, 20, 30));
        window.ui.chkUseTransparency->setChecked(true);
        window.ui.btnTransparency->SetColor(QColor(255, 0, 255));
        window.ui.chkStackMode->setChecked(true);
    }

    // The settings are left empty, so opening such a project must untick what FillWindow() ticked.
    // The body has to supply the rows and, if wanted, the tray.
    QString WriteProject(const QString& name, const QByteArray& body)
    {
        return WriteBytes(dir.path(), name,
                          "<Project type=\"MosaroProject\" version=\"1\">" + body + "<Settings/></Project>");
    }

    // Entries go into the XML without escaping, so names passed in must not contain characters
    // such as & or <.
    QByteArray RowsXml(const QList<QStringList>& rows)
    {
        QByteArray xml = "<Rows>";
        for (const QStringList& row : rows)
        {
            xml += "<Row>";
            for (const QString& entry : row)
                xml += "<File>" + entry.toUtf8() + "</File>";
            xml += "</Row>";
        }
        return xml + "</Rows>";
    }

    // A command that disables the window or sets a wait cursor has to undo both on success, on
    // failure and when it is given up. A failing check here returns only from this helper, while
    // the test goes on.
    void VerifyWindowIdle(const TestWnd& window)
    {
        QVERIFY(window.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    // Files dropped from another program onto the middle of the tray.
    void DropOnTray(TestWnd& window, const QStringList& files)
    {
        // The data lives on the stack, which is enough because sendEvent() returns only after the
        // event has been handled.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        data.setUrls(urls);
        QWidget* viewport = window.ui.imageTray->viewport();
        const QPoint center = viewport->rect().center();
        // A drop is preceded by a drag enter, as in a real drag, so that the tray can accept the
        // data first. Both go to the viewport, which is the widget that receives mouse and drag
        // events in a Qt item view.
        QDragEnterEvent enter(center, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(center), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }

    // init() empties the options, so this turns true only when the window of the present test has
    // stored its state.
    bool WindowStateSaved() const { return g_Core->GetOptions().ContainsOptionBranch("Windows.MainWindow"); }

private slots:
    void initTestCase()
    {
        // Each image has its own shade of red, from 0 to 210 in steps of 30.
        for (int i = 0; i < 8; ++i)
            images << WriteImage(dir.path(), QString("p%1.png").arg(i), QColor(30 * i, 100, 0), 8, 6);
    }

    // Qt Test calls this before each test function and again for each row of a data table.
    void init()
    {
        engine().ClearBasket();
        engine().ClearTray();
        // A fresh options store: no recent projects, no window state.
        g_Core->GetOptions() = Core::MosaroOptions();
    }

    void saveThenOpenRestoresEverything()
    {
        // The name with the extension; the dialog below is answered without it.
        const QString saved = dir.filePath("round.mosrp");
        QList<QStringList> gridRows;
        QList<QStringList> trayRows;
        {
            TestWnd window;
            DialogWatcher watcher;
            FillWindow(window);
            // Taken from the window before saving, so the second window is compared with what was
            // really shown and not with a list written by hand.
            gridRows = window.ui.imageGrid->GetRowFilenames();
            trayRows = window.ui.imageTray->GetRowFilenames();

            // The name typed without an extension gets the project extension.
            window.saveAnswers << qMakePair(dir.filePath("round"), ProjectFilter);
            window.ui.actProjectSave->trigger();
            QCOMPARE(window.captions.value(0), QString("Save the project"));
            QCOMPARE(window.filters.value(0), ProjectFilter);
            QVERIFY(QFileInfo::exists(saved));
            // A successful save is confirmed by exactly one box, whereas a successful load further
            // down shows none.
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.Last().icon, int(QMessageBox::Information));
            QCOMPARE(watcher.Last().text, QString("The project has been saved to '%1'.").arg(saved));
            QCOMPARE(StatusField(window), QString("Project saved to '%1'").arg(saved));
            QCOMPARE(Recent(), QStringList({saved}));
            QCOMPARE(MenuEntries(window), QStringList({saved + " Ctrl+1"}));
            QVERIFY(!window.ui.actNoItemsToDisplay->isVisible());
            VerifyWindowIdle(window);
        }

        // The first window is gone, but the engine keeps its cells. They are cleared so that what
        // the second window shows must come from the file.
        engine().ClearBasket();
        engine().ClearTray();
        TestWnd window;
        DialogWatcher watcher;
        window.openFileAnswers << saved;
        window.ui.actProjectOpen->trigger();

        QCOMPARE(window.captions.value(0), QString("Select the project to load"));
        QCOMPARE(window.filters.value(0), QString("Mosaro projects (*.mosrp);;All files (*.*)"));
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(StatusField(window), QString("Project '%1' loaded").arg(saved));
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(), gridRows);
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), trayRows);
        // The size fields follow the loaded project, 2 rows by 3 columns.
        QCOMPARE(window.ui.txtGridRows->value(), 2);
        QCOMPARE(window.ui.txtGridColumns->value(), 3);
        QVERIFY(window.ui.chkUseOverlap->isChecked());
        QCOMPARE(window.ui.txtOverlap->value(), 7);
        QVERIFY(!window.ui.chkUseRegion->isChecked());
        QVERIFY(window.ui.chkUseBgColor->isChecked());
        QCOMPARE(window.ui.btnBgColor->GetColor(), QColor(10, 20, 30));
        QVERIFY(window.ui.chkUseTransparency->isChecked());
        QCOMPARE(window.ui.btnTransparency->GetColor(), QColor(255, 0, 255));
        QVERIFY(window.ui.chkStackMode->isChecked());
        // The project was already in the list from the save; opening it must not add it a second
        // time.
        QCOMPARE(Recent(), QStringList({saved}));
        VerifyWindowIdle(window);
    }

    void recentProjectsMenu()
    {
        TestWnd window;
        DialogWatcher watcher;
        // Gives the window something to save: four images in a grid of 2 x 2.
        QVERIFY(window.CreateNewGrid(images.mid(0, 4), 2, 2));

        QStringList files;
        QString error;
        for (const char* name : {"a.mosrp", "b.mosrp", "c.mosrp"})
        {
            files << dir.filePath(name);
            // Each save puts its file at the front, so after a, b, c the menu reads c, b, a.
            QVERIFY2(window.SaveProjectTo(files.last(), &error), qPrintable(error));
        }
        const QString a = files[0], b = files[1], c = files[2];
        QCOMPARE(MenuEntries(window), QStringList({c + " Ctrl+1", b + " Ctrl+2", a + " Ctrl+3"}));

        // A deleted project leaves the menu but stays in the options; restored, it comes back.
        QVERIFY(QFile::rename(b, b + ".away"));
        window.CreateOpenRecentActions();
        // Shortcuts are numbered over the entries shown, not over the stored list: with b hidden,
        // a moves up from Ctrl+3 to Ctrl+2.
        QCOMPARE(MenuEntries(window), QStringList({c + " Ctrl+1", a + " Ctrl+2"}));
        QCOMPARE(Recent(), QStringList({c, b, a}));
        QVERIFY(QFile::rename(b + ".away", b));
        window.CreateOpenRecentActions();
        QCOMPARE(MenuEntries(window), QStringList({c + " Ctrl+1", b + " Ctrl+2", a + " Ctrl+3"}));

        // Opening the second entry moves it to the front. The entry that was triggered outlives
        // the delivery of its signal, which rebuilt the menu; it goes once events are processed.
        QPointer<QAction> triggered = window.GetRecentProjectActions().at(1);
        // The window connected its own slot when it made the entry, and direct connections run in
        // the order they were made. This lambda therefore runs after the menu has been rebuilt,
        // and is reached only if the action still exists then.
        bool deliveredToTheEnd = false;
        connect(triggered, &QAction::triggered, this, [&] { deliveredToTheEnd = true; });
        triggered->trigger();
        QVERIFY(deliveredToTheEnd);
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(StatusField(window), QString("Project '%1' loaded").arg(b));
        QCOMPARE(MenuEntries(window), QStringList({b + " Ctrl+1", c + " Ctrl+2", a + " Ctrl+3"}));
        // No event loop runs between these lines, so the pending deletion has to be delivered by
        // hand. The QPointer then turns null, which shows that the old entry is not left behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(triggered.isNull());

        // With no file left, only the placeholder shows.
        for (const QString& file : files)
            QVERIFY(QFile::remove(file));
        window.CreateOpenRecentActions();
        QVERIFY(MenuEntries(window).isEmpty());
        QVERIFY(window.ui.actNoItemsToDisplay->isVisible());
        // Files that are gone are hidden from the menu but not dropped from the options.
        QCOMPARE(Recent().size(), 3);
    }

    void failedLoadsChangeNothing_data()
    {
        // content is the project file with placeholders for image paths. An empty reason means
        // that only the heading is compared and that some text must follow it.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fromRecentMenu");
        QTest::addColumn<QString>("reason");

        // An overlap of 3, where FillWindow() sets 7, so settings applied before the load failed
        // would be noticeable.
        const QByteArray settings = "<Settings><Overlap>3</Overlap></Settings>";
        auto project = [&](const QByteArray& rows, const QByteArray& tray = QByteArray()) {
            return "<Project type=\"MosaroProject\" version=\"1\"><Rows>" + rows + "</Rows>" + tray + settings +
                   "</Project>";
        };
        // The %1 is filled with a placeholder such as @GONE here, and the test function then puts
        // the real path in its place.
        const QString notLoaded = QStringLiteral("The image file '%1' couldn't be loaded or doesn't exist");

        // Files the reader refuses; the reason is the reader's own message.
        QTest::newRow("damaged file") << QByteArray("<Project type=\"MosaroProject\" version=\"1\"><Rows>") << false
                                      << QString();
        QTest::newRow("wrong type") << QByteArray("<Project type=\"Other\" version=\"1\"><Settings/></Project>")
                                    << false << QString();
        QTest::newRow("no rows") << QByteArray("<Project type=\"MosaroProject\" version=\"1\"><Settings/></Project>")
                                 << false << QString();
        // Rows without entries are legal for the reader, so this fails one step later, when a grid
        // of two rows without a column is asked for.
        QTest::newRow("rows without entries")
            << project("<Row/><Row/>") << false << QString("Unable to resize the image grid");
        // Files that are read, but whose grid cannot be built ("@IMAGE" a readable image, "@GONE"
        // and "@GONE2" missing files, "@BROKEN" a file that is no image).
        QTest::newRow("missing grid image")
            << project("<Row><File>@IMAGE</File><File>@GONE</File></Row>", "<Tray><File>@IMAGE</File></Tray>")
            << false << notLoaded.arg("@GONE");
        // A good image follows the broken one, so the load must fail even though part of it
        // succeeded.
        QTest::newRow("grid file that is no image")
            << project("<Row><File>@BROKEN</File></Row><Row><File>@IMAGE</File></Row>") << false
            << notLoaded.arg("@BROKEN");
        // All the failures are reported, one to a line, and the None between them adds no message.
        QTest::newRow("two missing grid images")
            << project("<Row><File>@GONE</File><File>None</File><File>@GONE2</File></Row>") << false
            << notLoaded.arg("@GONE") + "\n" + notLoaded.arg("@GONE2");
        // The same through the recent-projects menu; an empty content removes the file after
        // the menu was built.
        QTest::newRow("recent project removed") << QByteArray() << true << QString();
        QTest::newRow("recent project damaged") << QByteArray("<Project") << true << QString();
        QTest::newRow("recent project with missing image")
            << project("<Row><File>@IMAGE</File></Row><Row><File>@GONE</File></Row>") << true
            << notLoaded.arg("@GONE");
    }

    void failedLoadsChangeNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, fromRecentMenu);
        QFETCH(QString, reason);

        const QString broken = WriteBytes(dir.path(), "broken.png", "not an image");
        // The order matters, as the replacement works on parts of the text: with @GONE first,
        // "@GONE2" would turn into the path of gone.png followed by a 2. Each placeholder goes
        // into both the file and the expected message.
        const QList<QPair<QString, QString>> names = {{"@IMAGE", images[6]},
                                                      {"@GONE2", dir.filePath("gone2.png")},
                                                      {"@GONE", dir.filePath("gone.png")},
                                                      {"@BROKEN", broken}};
        for (const auto& [placeholder, path] : names)
        {
            content.replace(placeholder.toUtf8(), path.toUtf8());
            reason.replace(placeholder, path);
        }
        // For the row without content some file must exist first, or the menu would not list it.
        // It is removed just before its entry is triggered.
        const QString file = WriteBytes(dir.path(), "failing.mosrp", content.isEmpty() ? QByteArray("x") : content);

        // A project that loads, in the recent list next to the failing one when that is opened
        // from the menu; the failing one would move to the front if it were taken as loaded.
        const QString other = WriteProject("other.mosrp", RowsXml({{images[7], images[6]}}));
        if (fromRecentMenu)
            g_Core->GetOptions().AddRecentProject(file);
        // Added last, so it takes the front and the failing project has index 1 in the menu.
        g_Core->GetOptions().AddRecentProject(other);

        TestWnd window;
        DialogWatcher watcher;
        FillWindow(window);
        // Taken after the window is filled and the recent list is set up, right before the command
        // that is to fail.
        const QStringList before = WindowContent(window);

        if (fromRecentMenu)
        {
            QCOMPARE(window.GetRecentProjectActions().size(), 2);
            QAction* entry = window.GetRecentProjectActions().at(1);
            QCOMPARE(entry->data().toString(), file);
            if (content.isEmpty())
                QVERIFY(QFile::remove(file));
            // Triggers the entry made while the file was still there, as when a project disappears
            // with the menu already built.
            entry->trigger();
        }
        else
        {
            window.openFileAnswers << file;
            window.ui.actProjectOpen->trigger();
        }

        // One box that says what failed; the same text on one line in the status bar.
        const QString heading = QStringLiteral("An error occurred while loading the project:\n\n");
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().icon, int(QMessageBox::Critical));
        QVERIFY2(watcher.Last().text.startsWith(heading), qPrintable(watcher.Last().text));
        // Some text has to follow the heading, even where the exact reason is not given.
        QVERIFY(watcher.Last().text.size() > heading.size());
        if (!reason.isEmpty())
            QCOMPARE(watcher.Last().text, heading + reason);
        // The blank line after the heading has to be replaced first, or it would become two
        // blanks. "project:\n\nA\nB" ends as "project: A B".
        QCOMPARE(StatusField(window), QString(watcher.Last().text).replace("\n\n", " ").replace('\n', ' '));

        // Everything else is exactly as it was.
        QCOMPARE(WindowContent(window), before);
        VerifyWindowIdle(window);
    }

    void projectShapesThatLoad()
    {
        // Rows of different lengths, a keep-empty entry and a tray image that is gone, opened
        // over a filled window, whose grid, tray and settings it replaces.
        const QString gone = dir.filePath("gone-tray.png");
        const QString file =
            WriteProject("shapes.mosrp", RowsXml({{images[0]}, {"KeepEmpty", images[1], images[2]}, {"None"}}) +
                                             "<Tray><File>" + gone.toUtf8() + "</File><File>" + images[3].toUtf8() +
                                             "</File></Tray>");
        TestWnd window;
        DialogWatcher watcher;
        FillWindow(window);
        // Called by name through the meta object, which also works for a slot that is not public.
        // The window lives in this thread, so the load has ended when the call returns.
        QVERIFY(QMetaObject::invokeMethod(&window, "OnOpenProject", Q_ARG(QString, file)));

        // The missing tray image is passed over without a box, unlike a missing image in the grid,
        // which makes the load fail.
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(window.ui.imageGrid->rowCount(), 3);
        QCOMPARE(window.ui.imageGrid->columnCount(), 3);
        // Short rows are filled up with None to the width of the longest, while KeepEmpty keeps
        // its mark.
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(),
                 QList<QStringList>({{images[0], "None", "None"},
                                     {"KeepEmpty", images[1], images[2]},
                                     {"None", "None", "None"}}));
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), QList<QStringList>({{images[3]}}));
        QCOMPARE(Recent(), QStringList({file}));
        QCOMPARE(StatusField(window, "gridSizeLabel"), QString("Grid 3x3"));
        QCOMPARE(StatusField(window, "imageCountLabel"), QString("Images 3 Tray 1"));
        // Three grid images and one tray image: the cells that FillWindow() had put into the
        // engine are gone, not merely hidden.
        QCOMPARE(engine().GetBasketCells().size(), 3);
        QCOMPARE(engine().GetTrayCells().size(), 1);
        // The project's settings are empty, so the boxes ticked before are cleared.
        QVERIFY(!window.ui.chkUseOverlap->isChecked());
        QVERIFY(!window.ui.chkStackMode->isChecked());
    }

    // While a project's images load, the window is disabled and shows how far the load is, and
    // what comes meanwhile is ignored: shortcuts and menus, another Open, files dropped on the
    // tray. The load ends as it would have without them; afterwards the same input works.
    void inputIsIgnoredWhileAProjectLoads_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("shortcuts and menus") << "keys";
        QTest::newRow("another open") << "open";
        QTest::newRow("files dropped on the tray") << "drop";
    }

    void inputIsIgnoredWhileAProjectLoads()
    {
        QFETCH(QString, input);
        const QString file = WriteProject("loading.mosrp", RowsXml({{images[0], images[1]}, {images[2]}}) +
                                                               "<Tray><File>" + images[3].toUtf8() + "</File></Tray>");
        // Has its own images, so if it were opened by mistake the grid would show it.
        const QString other = WriteProject("other.mosrp", RowsXml({{images[4], images[5]}}));
        TestWnd window;
        DialogWatcher watcher;
        window.show();
        // Key events reach shortcuts only in the active window, so the test waits for that.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QStringList duringLoad;
        window.onLoadProgress = [&](int loaded, int total) {
            // The grid's three images and the tray's one.
            if (loaded != 0 || total != 4)
                return;
            duringLoad << StatusField(window) << QString("enabled %1").arg(window.isEnabled());
            if (input == "keys")
            {
                // Alt+X closes the window, as the end of this test shows; here it must have no
                // effect. Ctrl+O and Alt+F try another shortcut and a menu.
                QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
                QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
                QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
                // An opened menu would be the active popup, so this records whether Alt+F got
                // through.
                duringLoad << QString("menu %1").arg(QApplication::activePopupWidget() != nullptr);
            }
            else if (input == "open")
            {
                // An Open that was not ignored would take this answer and add a second caption,
                // which is checked after the load. The slot is also called directly, past the
                // action.
                window.openFileAnswers << other;
                window.ui.actProjectOpen->trigger();
                QVERIFY(QMetaObject::invokeMethod(&window, "OnOpenProject", Q_ARG(QString, other)));
            }
            else
            {
                DropOnTray(window, {images[6]});
            }
        };
        window.openFileAnswers << file;
        window.ui.actProjectOpen->trigger();

        // Recorded inside the hook and compared here, after the load has come to its end.
        QCOMPARE(duringLoad.mid(0, 2), QStringList({"Loading images: 0 of 4", "enabled 0"}));
        if (input == "keys")
            QCOMPARE(duringLoad.value(2), QString("menu 0"));
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(window.captions, QStringList({"Select the project to load"}));
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(),
                 QList<QStringList>({{images[0], images[1]}, {images[2], "None"}}));
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), QList<QStringList>({{images[3]}}));
        QCOMPARE(StatusField(window), QString("Project '%1' loaded").arg(file));
        QCOMPARE(Recent(), QStringList({file}));
        QVERIFY(window.isVisible());
        // No state was stored, so no close went through during the load.
        QVERIFY(!WindowStateSaved());
        VerifyWindowIdle(window);

        // Now the input gets through.
        window.onLoadProgress = nullptr;
        DropOnTray(window, {images[6]});
        // The tray now grows by the same image that was ignored before, so the drop itself was
        // valid.
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), QList<QStringList>({{images[3], images[6]}}));
        QTest::keyClick(&window, Qt::Key_X, Qt::AltModifier);
        // The same Alt+X as before now closes the window and stores its state.
        QVERIFY(!window.isVisible());
        QVERIFY(WindowStateSaved());
    }

    // Closing the window while images load gives the load up: nothing of it is shown or reported
    // but the cells that it had added to the tray, and once it has ended the window closes through
    // its ordinary close, which keeps the window's state.
    void closingDuringALoadGivesItUp_data()
    {
        QTest::addColumn<QString>("command");
        // The close comes when one image is loaded. Adding to the tray keeps that one, while a
        // project or a new grid is taken over only as a whole and so keeps none.
        QTest::addColumn<int>("trayImagesKept");
        QTest::newRow("open project") << "open" << 0;
        QTest::newRow("create grid") << "grid" << 0;
        QTest::newRow("add images to the tray") << "tray" << 1;
        QTest::newRow("files dropped on the tray") << "drop" << 1;
    }

    void closingDuringALoadGivesItUp()
    {
        QFETCH(QString, command);
        QFETCH(int, trayImagesKept);
        const QString file = WriteProject("closing.mosrp", RowsXml({{images[4], images[5]}, {images[6], images[7]}}));
        TestWnd window;
        DialogWatcher watcher;
        FillWindow(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList before = WindowContent(window);
        const QList<QStringList> trayBefore = window.ui.imageTray->GetRowFilenames();

        bool closed = false;
        window.onLoadProgress = [&](int loaded, int) {
            // The flag makes sure that the window is closed once, even if the same count is
            // reported again.
            if (loaded == 1 && !closed)
            {
                closed = true;
                // Called directly from inside the load, so the window cannot go yet: the load
                // still works on it.
                window.close();
                // The window stays until the load has ended.
                QVERIFY(window.isVisible());
            }
        };
        const QStringList newImages = {images[4], images[5], images[6], images[7]};
        if (command == "open")
        {
            window.openFileAnswers << file;
            window.ui.actProjectOpen->trigger();
        }
        else if (command == "grid")
        {
            window.openFilesAnswers << newImages;
            // Answers the question for the grid size. The watcher counts that dialog too, which is
            // why one is expected for this command below.
            watcher.gridSizes << qMakePair(2, 2);
            window.ui.actGridCreate->trigger();
        }
        else if (command == "tray")
        {
            window.openFilesAnswers << newImages;
            window.ui.actTrayAddImages->trigger();
        }
        else
        {
            DropOnTray(window, newImages);
        }

        QVERIFY(closed);
        QCOMPARE(watcher.seen.size(), command == "grid" ? 1 : 0);
        QList<QStringList> tray = trayBefore;
        // For the tray commands {4, 5} becomes {4, 5, 4}: the first new image had been added
        // before the close. For the others mid(0, 0) adds nothing.
        tray[0] += newImages.mid(0, trayImagesKept);
        QCOMPARE(window.ui.imageTray->GetRowFilenames(), tray);
        // Everything else is as it was.
        QStringList after = WindowContent(window);
        for (QStringList* content : {&before, &after})
        {
            // Drops the lines that may differ, because a kept cell changes tray, engine and
            // status. The tray has been compared exactly above.
            content->removeIf([](const QString& line) {
                return line.startsWith("tray ") || line.startsWith("engine ") || line.startsWith("status ");
            });
        }
        QCOMPARE(after, before);
        // The close is still waiting at this point; it must not have stored the state while the
        // load was being given up.
        QVERIFY(!WindowStateSaved());

        // Delivers the close that was put off, as the event loop would do in the running program.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!window.isVisible());
        QVERIFY(WindowStateSaved());
        QVERIFY(watcher.seen.size() <= 1);
        VerifyWindowIdle(window);
    }

    // A close that the system requests while the load makes its last cells is delivered before
    // the load ends: no box of the load's errors holds it up, and the window closes.
    void closeAsTheLoadEndsGivesNoBox_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("open a project") << "project";
        QTest::newRow("add images to the tray") << "tray";
        QTest::newRow("files dropped on the tray") << "drop";
        QTest::newRow("pick one image for a cell") << "pick";
        QTest::newRow("reload an image") << "reload";
    }

    void closeAsTheLoadEndsGivesNoBox()
    {
        QFETCH(QString, command);
        // A name for each command, so no row of the table finds a file left by another.
        const QString missing = dir.filePath("gone-" + command + ".png");
        TestWnd window;
        DialogWatcher watcher;
        if (command == "reload")
        {
            // A reload needs a cell that was loaded once, so the image exists for a moment and is
            // then removed.
            WriteImage(dir.path(), QFileInfo(missing).fileName(), Qt::red, 8, 6);
            QVERIFY(window.AddImagesToTray({missing}));
        }
        QFile::remove(missing);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bool closeRequested = false;
        window.onLoadProgress = [&](int loaded, int total) {
            // Waits for the report that all images are done. Reports with a total of 0 are passed
            // over, since there loaded would equal total without any image.
            if (closeRequested || total == 0 || loaded < total)
                return;
            closeRequested = true;
            // Queued, unlike the direct close() in the test before: the request waits among the
            // events, as one from the system would, and must be handled before the load command
            // returns.
            QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
        };
        if (command == "project")
        {
            window.openFileAnswers << WriteProject("gone.mosrp", RowsXml({{missing, "None"}}));
            window.ui.actProjectOpen->trigger();
        }
        else if (command == "tray")
        {
            window.openFilesAnswers << QStringList{missing};
            window.ui.actTrayAddImages->trigger();
        }
        else if (command == "drop")
        {
            DropOnTray(window, {missing});
        }
        else if (command == "pick")
        {
            // Expected to return false, as the file is missing.
            QVERIFY(!window.ui.imageGrid->AssignImageToItem(window.ui.imageGrid->Item(0, 0), missing));
        }
        else
        {
            // Reload works on the selected cells, and the tray holds just the one image.
            window.ui.imageTray->selectAll();
            window.ui.imageTray->GetReloadImageAction()->trigger();
        }

        QVERIFY(closeRequested);
        // The image cannot be loaded in any of these commands, so without the close a box would be
        // due.
        QCOMPARE(watcher.seen.size(), 0);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!window.isVisible());
    }

    // Each box of a reload or a pick names the file that failed in that action, with the reason;
    // nothing of earlier actions appears.
    void errorBoxesNameTheFileOfTheirAction()
    {
        QTemporaryDir demo;
        QStringList tiles;
        // For i from 0 to 3, i / 2 gives the row and i % 2 the column, so the last tile is
        // tile_r1_c1 and lies in the lower right cell.
        for (int i = 0; i < 4; ++i)
            tiles << WriteImage(demo.path(), QString("tile_r%1_c%2.png").arg(i / 2).arg(i % 2), Qt::red, 8, 6);
        const QString project = WriteProject("demo.mosrp", RowsXml({{tiles[0], tiles[1]}, {tiles[2], tiles[3]}}));
        // Text under an image name: the file exists but cannot be decoded. It gets the same
        // message as a missing one.
        const QString notes = WriteBytes(demo.path(), "notes.png", "a text, not a picture");
        const QString folder = demo.filePath("folder");
        QVERIFY(QDir().mkpath(folder));
        const QString picked = WriteBytes(demo.path(), "picked.png", "another text");
        const auto reason = [](const QString& file) {
            return QString("The image file '%1' couldn't be loaded or doesn't exist").arg(file);
        };
        // Boxes count cells from 1, so Item(1, 1) is called "cell 2, 2".
        const QString reloadBox = "Errors occurred while reloading the image of cell 2, 2:\n\n" + reason(tiles[3]);

        TestWnd window;
        DialogWatcher watcher;
        QString error;
        QVERIFY(window.LoadProjectFrom(project, &error));
        // Removed only after the project has loaded, so the reload is the first action to fail on
        // it.
        QVERIFY(QFile::remove(tiles[3]));
        const auto reload = [&] {
            // Leaves only the lower right cell selected, so the reload concerns that file alone.
            window.ui.imageGrid->clearSelection();
            window.ui.imageGrid->Item(1, 1)->setSelected(true);
            window.ui.imageGrid->GetReloadImageAction()->trigger();
        };

        reload();
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().text, reloadBox);

        window.openFilesAnswers << QStringList{notes};
        window.ui.actTrayAddImages->trigger();
        QCOMPARE(watcher.seen.size(), 2);
        QCOMPARE(watcher.Last().text, "Errors occurred while adding the images to the tray:\n\n" + reason(notes));
        // The same reload again after an error about another file: its text must equal the first
        // one, without a word about notes.png.
        reload();
        QCOMPARE(watcher.seen.size(), 3);
        QCOMPARE(watcher.Last().text, reloadBox);

        DropOnTray(window, {notes, folder});
        QCOMPARE(watcher.seen.size(), 4);
        // The folder is named before notes.png, although it was dropped after it.
        QCOMPARE(watcher.Last().text, "Errors occurred while adding the images to the tray:\n\n" + reason(folder) +
                                          "\n" + reason(notes));
        // Row first, then column, both from 0: this is the cell that the box calls "cell 1, 2".
        QVERIFY(!window.ui.imageGrid->AssignImageToItem(window.ui.imageGrid->Item(0, 1), picked));
        QCOMPARE(watcher.seen.size(), 5);
        QCOMPARE(watcher.Last().text, "Errors occurred while assigning the image to cell 1, 2:\n\n" + reason(picked));
        // The cells stay as they were: the reloaded one without its picture, the picked one
        // with its own.
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(), QList<QStringList>({{tiles[0], tiles[1]}, {tiles[2], tiles[3]}}));
    }

    void saveFailureIsReported()
    {
        TestWnd window;
        DialogWatcher watcher;
        FillWindow(window);
        const QString file = dir.filePath("no-such-folder/p.mosrp");
        window.saveAnswers << qMakePair(file, ProjectFilter);
        window.ui.actProjectSave->trigger();

        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().icon, int(QMessageBox::Critical));
        QVERIFY(watcher.Last().text.startsWith("An error occurred while saving the project:\n\n"));
        // The same message as in the box, put on one line. Its second half is the project writer's
        // own text with the path and the system's reason.
        QCOMPARE(StatusField(window), QString("An error occurred while saving the project: Unable to write the project "
                                              "file %1 (No such file or directory)").arg(file));
        // A project that could not be written must not be offered in the recent list.
        QVERIFY(Recent().isEmpty());
        VerifyWindowIdle(window);

        // A cancelled dialog does nothing.
        const QString status = StatusField(window);
        // The only answer has been used up by the first save, and a dialog without an answer
        // counts as cancelled.
        window.ui.actProjectSave->trigger();
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(StatusField(window), status);
    }

    // A drop of files that load ends the show of an earlier error, as "Add images" does.
    void aDropThatLoadsEndsTheErrorShown()
    {
        TestWnd window;
        DialogWatcher watcher;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        FillWindow(window);
        // Saving into a missing folder leaves an error in the status bar, which the drop then has
        // to replace.
        window.saveAnswers << qMakePair(dir.filePath("no-such-folder/p.mosrp"), ProjectFilter);
        window.ui.actProjectSave->trigger();
        QCOMPARE(watcher.seen.size(), 1);
        QVERIFY(StatusField(window).startsWith("An error occurred while saving the project: "));

        DropOnTray(window, {images[6], images[7]});
        QCOMPARE(watcher.seen.size(), 1);
        // The two dropped images follow the two that FillWindow() put there.
        QCOMPARE(window.ui.imageTray->GetRowFilenames(),
                 QList<QStringList>({{images[4], images[5], images[6], images[7]}}));
        QCOMPARE(StatusField(window), QString("2 image(s) added to the tray"));
        VerifyWindowIdle(window);
    }

    void newProjectStartsOver()
    {
        TestWnd window;
        FillWindow(window);
        // Moves the view away from its starting state as well, so that the checks below can tell a
        // reset from values that were never changed.
        window.ui.actGridCompactView->trigger();
        window.ui.viewToolBar->SetGridZoomLevel(6);
        window.ui.viewToolBar->SetTrayZoomLevel(5);
        // The one setting that FillWindow() leaves unticked.
        window.ui.chkUseRegion->setChecked(true);

        window.ui.actProjectNew->trigger();

        // A new project starts with an empty grid of 3 x 3, not with the 2 x 3 of the old one.
        QCOMPARE(window.ui.imageGrid->rowCount(), 3);
        QCOMPARE(window.ui.imageGrid->columnCount(), 3);
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 0);
        QCOMPARE(window.ui.imageTray->GetImageCount(), 0);
        // The engine has to be emptied along with the window, since it holds the cells
        // independently of what is shown.
        QVERIFY(engine().GetBasketCells().isEmpty() && engine().GetTrayCells().isEmpty());
        // Levels 6 and 5 set above go back to the starting levels, 3 for the grid and 1 for the
        // tray.
        QCOMPARE(window.ui.viewToolBar->GetGridZoomSlider()->value(), 3);
        QCOMPARE(window.ui.viewToolBar->GetTrayZoomSlider()->value(), 1);
        QVERIFY(!window.ui.actGridCompactView->isChecked());
        QVERIFY(!window.ui.imageGrid->IsCompactView());
        for (QCheckBox* box : {window.ui.chkUseRegion, window.ui.chkUseOverlap, window.ui.chkUseBgColor,
                               window.ui.chkUseTransparency, window.ui.chkStackMode})
            QVERIFY(!box->isChecked());
        // There is nothing to save yet, so the action is disabled.
        QVERIFY(!window.ui.actProjectSave->isEnabled());
    }
};

// The tests use g_Core without creating it, so it has to exist before the first slot runs.
MOSARO_TEST_MAIN(TestProjectCommands)
#include "tst_projectcommands.moc"
