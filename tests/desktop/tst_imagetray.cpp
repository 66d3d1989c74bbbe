/*
 * Tests a one-row image tray together with the image grid and the cell engine that both widgets
 * share. Images enter through engine calls, file drops or cells dragged from the grid, and the
 * checks then read back the row's file names, its minimum height, scroll position or context menu.
 * Qt Test runs init before and cleanup after each test and data row, so the widgets are new each
 * time. The engine belongs to the global core and outlives them, so cleanup has to empty it.
 */
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "CellTestSupport.h"
#include "engine/ImageCellEngine.h"
#include "ui/controls/ImageGrid.h"
#include "ui/controls/ImageTray.h"

using namespace CellTest;
using Engine::ImageCell;
using UI::Controls::DragType;
using UI::Controls::ImageGrid;
using UI::Controls::ImageTableWidget;
using UI::Controls::ImageTray;

class TestImageTray : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run: initTestCase writes the images once and the tests refer to them by
    // path.
    QTemporaryDir dir;
    std::unique_ptr<ImageGrid> grid;
    std::unique_ptr<ImageTray> tray;

    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    QString File(const QString& name) const { return dir.filePath(name + ".png"); }

    // Base names of row 0 joined by spaces, so files a.png and b.png read "a b". With no row,
    // value(0) gives an empty list and the result is an empty string.
    QString TrayLayout() const
    {
        QStringList names;
        for (const QString& entry : tray->GetRowFilenames().value(0))
            names << QFileInfo(entry).baseName();
        return names.join(' ');
    }

    // Viewport coordinates, as the drop functions take them. The column must already hold an item.
    QPoint At(int column) const { return tray->visualItemRect(tray->Item(0, column)).center(); }

    // Keeps the order of the given columns, which is the order in which the cells count as
    // dragged.
    QList<ImageCell*> TrayCells(const QList<int>& columns) const
    {
        QList<ImageCell*> cells;
        for (int c : columns)
            cells << tray->Item(0, c)->cell;
        return cells;
    }

    // Sends the enter and drop events straight to the viewport. A failed check in here leaves this
    // helper but not the calling test, which goes on to its own checks.
    void DropFiles(const QStringList& files)
    {
        QList<QUrl> urls;
        for (const QString& file : files)
            urls << QUrl::fromLocalFile(file);
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tray->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tray->viewport(), &drop);
        QVERIFY(drop.isAccepted());
    }

private slots:
    void initTestCase()
    {
        // "b" and "B" differ only in case, so the temporary folder must be on a case-sensitive
        // file system; otherwise one image would overwrite the other.
        for (const char* name : {"a", "b", "c", "d", "B", "x"})
            WriteImage(dir.path(), QString(name) + ".png", Qt::darkGreen, 40, 30);
    }

    void init()
    {
        grid = std::make_unique<ImageGrid>();
        tray = std::make_unique<ImageTray>();
        // The casts give both pointers one type, which the braced list needs to deduce its element
        // type.
        for (ImageTableWidget* table : {static_cast<ImageTableWidget*>(grid.get()), static_cast<ImageTableWidget*>(tray.get())})
        {
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            table->horizontalHeader()->setMinimumSectionSize(0);
            table->verticalHeader()->setMinimumSectionSize(0);
            table->horizontalHeader()->hide();
            table->verticalHeader()->hide();
            table->setAcceptDrops(true);
        }
        QVERIFY(grid->InitImageGrid());
        QVERIFY(tray->InitImageTray());
        QVERIFY(grid->Resize(2, 2, true));
        // Wide enough that four images leave free space at x = 590, which the swap test uses as a
        // point beside the cells.
        tray->resize(600, 200);
    }

    void cleanup()
    {
        // The widgets go before the engine is emptied, so no live table has to follow the
        // clearing.
        grid.reset();
        tray.reset();
        engine().ClearBasket();
        engine().ClearTray();
    }

    void emptyTrayShowsItsText()
    {
        QCOMPARE(tray->minimumHeight(), 64);
        // Text pixels around the middle of the viewport.
        auto textPixels = [this] {
            // The bottom right pixel serves as background colour. The scanned box is 300 by 40
            // pixels, so the viewport must be at least that large.
            const QImage image = tray->viewport()->grab().toImage();
            const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
            const QPoint middle = image.rect().center();
            int count = 0;
            for (int y = middle.y() - 20; y < middle.y() + 20; ++y)
                for (int x = middle.x() - 150; x < middle.x() + 150; ++x)
                    count += image.pixelColor(x, y) != background;
            return count;
        };
        QVERIFY(textPixels() > 0);
        // Row and column -1 send the image to the tray. It sits at the left edge, outside the
        // scanned box, so the count drops to 0 once the text is gone.
        engine().CreateCells({File("a")}, -1, -1);
        QCOMPARE(textPixels(), 0);
        QCOMPARE(tray->minimumHeight(), tray->GetImageSize() + 26);
    }

    void droppedFilesAreAddedInPathOrder()
    {
        QSignalSpy changed(tray.get(), &ImageTableWidget::Sig_ImageTableChanged);
        DropFiles({File("a"), File("c"), File("B")});
        // Capitals sort before small letters here; ignoring case would give "a B c".
        QCOMPARE(TrayLayout(), QString("B a c"));
        QCOMPARE(engine().GetErrors(), QString());
        // The whole drop is one batch.
        QCOMPARE(changed.count(), 1);
    }

    void filesThatFailAreReported()
    {
        const QString text = WriteBytes(dir.path(), "notes.txt", "not an image");
        DropFiles({File("b"), text, File("a")});
        QCOMPARE(TrayLayout(), QString("a b"));
        // Splitting an empty string also gives one entry, so the next check is what proves that an
        // error was reported.
        QCOMPARE(engine().GetErrors().split('\n').size(), 1);
        QVERIFY(engine().GetErrors().contains(text));
    }

    void gridCellsAreAppended()
    {
        engine().CreateCells({File("a"), File("b")}, -1, -1);
        engine().CreateCells({File("c"), File("d"), File("x")}, 2, 2);
        grid->PopulateEntireGrid();
        QCOMPARE(TrayLayout(), QString("a b"));
        // Listed as x, then c, against their order in the grid. The tray must append them in this
        // order, even though the drop point is over its first column.
        const QList<ImageCell*> cells = {grid->Item(1, 0)->cell, grid->Item(0, 0)->cell};
        tray->Drop_UpdateHighlightedCells(cells, At(0), true, DragType::GridToTray);
        QVERIFY(!tray->Item(0, 0)->dragHighlighted);
        tray->Drop_DropCells(cells, At(0), grid.get(), DragType::GridToTray);
        QCOMPARE(TrayLayout(), QString("a b x c"));
        QCOMPARE(grid->GetRowFilenames(), QList<QStringList>({{"None", File("d")}, {"None", "None"}}));
    }

    void dropsWithinTheTraySwap_data()
    {
        QTest::addColumn<QList<int>>("dragged");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first onto third") << QList<int>{0} << 2 << "c b a d";
        // a and d trade places, while b, the second dragged cell, stays where it is.
        QTest::newRow("two onto the last") << QList<int>{0, 1} << 3 << "d b c a";
        QTest::newRow("onto itself") << QList<int>{1} << 1 << "a b c d";
    }

    void dropsWithinTheTraySwap()
    {
        QFETCH(QList<int>, dragged);
        QFETCH(int, target);
        QFETCH(QString, expected);
        engine().CreateCells({File("a"), File("b"), File("c"), File("d")}, -1, -1);
        tray->Drop_DropCells(TrayCells(dragged), At(target), tray.get(), DragType::TrayToTray);
        QCOMPARE(TrayLayout(), expected);
        // A drop beside the cells changes nothing. The cells are looked up again because the first
        // drop may have put others in these columns.
        tray->Drop_DropCells(TrayCells(dragged), QPoint(590, 150), tray.get(), DragType::TrayToTray);
        QCOMPARE(TrayLayout(), expected);
        QVERIFY(tray->Drop_TargetAcceptable(grid.get(), QPoint(590, 150)));
        QVERIFY(!tray->Drop_TargetAcceptable(nullptr, At(0)));
    }

    void verticalWheelScrollsSideways()
    {
        engine().CreateCells({File("a"), File("b"), File("c"), File("d"), File("B"), File("x")}, -1, -1);
        tray->resize(200, 200);
        tray->show();
        QVERIFY(QTest::qWaitForWindowExposed(tray.get()));
        QScrollBar* bar = tray->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);

        // The delta is an angle in eighths of a degree, so 120 is one 15 degree notch; the pixel
        // delta stays empty.
        auto turn = [this](const QPoint& delta) {
            QWheelEvent wheel(QPointF(50, 50), tray->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), delta,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(tray->viewport(), &wheel);
        };
        // The sideways turn comes first to give the reference distance. The bar then returns to 0,
        // and a vertical turn must move it equally far.
        turn(QPoint(-120, 0));
        const int horizontal = bar->value();
        QVERIFY(horizontal > 0);
        bar->setValue(0);
        turn(QPoint(0, -120));
        QCOMPARE(bar->value(), horizontal);
        QCOMPARE(tray->verticalScrollBar()->value(), 0);
    }

    void removeImagesTakesColumnsAway()
    {
        engine().CreateCells({File("a"), File("b"), File("c")}, -1, -1);
        // Created after the images were added, so it counts the removal alone: two columns go, but
        // one signal is sent.
        QSignalSpy changed(tray.get(), &ImageTableWidget::Sig_ImageTableChanged);
        tray->Item(0, 0)->setSelected(true);
        tray->Item(0, 2)->setSelected(true);
        QVERIFY(tray->GetRemoveImagesAction()->isEnabled());
        tray->GetRemoveImagesAction()->trigger();
        QCOMPARE(TrayLayout(), QString("b"));
        QCOMPARE(tray->GetImageCount(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!tray->GetRemoveImagesAction()->isEnabled());

        engine().ClearTray();
        QCOMPARE(tray->columnCount(), 0);
        QCOMPARE(tray->GetImageCount(), 0);
    }

    void heightMakesRoomForTheScrollBar()
    {
        tray->resize(300, 200);
        engine().CreateCells({File("a"), File("b")}, -1, -1);
        const int rowHeight = tray->GetImageSize() + 26;
        QCOMPARE(tray->minimumHeight(), rowHeight);
        engine().CreateCells({File("c"), File("d"), File("x"), File("B"), File("a"), File("b")}, -1, -1);
        QCOMPARE(tray->minimumHeight(), rowHeight + tray->horizontalScrollBar()->sizeHint().height());
        // Qt holds back the resize event of a hidden widget, so the reserved scroll bar height
        // stays until the explicit recalculation sees the new width.
        tray->resize(2000, 200);
        QCOMPARE(tray->minimumHeight(), rowHeight + tray->horizontalScrollBar()->sizeHint().height());
        tray->RecalculateTableSize();
        QCOMPARE(tray->minimumHeight(), rowHeight);
    }

    void contextMenuHoldsTheWindowsActions()
    {
        QMenu menu;
        QAction add("add"), clearAll("clearAll");
        tray->SetWindowActions(&add, &clearAll);
        QVERIFY(tray->PrepareContextMenu(&menu));
        QStringList texts;
        // Separators become "-", so the comparison covers the grouping as well as the order of the
        // actions.
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(texts, QStringList({"&Open images", "-", "add", "-", "&Reload images", "-", "clearAll",
                                     "&Remove images"}));
    }
};

// The class has Q_OBJECT in a source file, so its generated moc code must be included after the
// class definition.
MOSARO_TEST_MAIN(TestImageTray)
#include "tst_imagetray.moc"
