/*
 * Exercises the image grid and the image tray against the engine they share, using small image
 * files written to a temporary folder. A test describes a grid as a short text, lets the engine
 * create the cells, acts through drops, actions or direct calls, and compares the grid and the
 * tray with texts in the same notation. The window with both tables is built anew before each test
 * and data row, while the engine belongs to g_Core and outlives them, so its basket and tray are
 * emptied afterwards. Positions are given as row and column, also where a QPoint carries them.
 */
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include "CellTestSupport.h"
#include "engine/ImageCell.h"
#include "engine/ImageCellDrag.h"
#include "engine/ImageCellEngine.h"
#include "ui/controls/ImageGrid.h"
#include "ui/controls/ImageTableDelegate.h"
#include "ui/controls/ImageTableItem.h"
#include "ui/controls/ImageTray.h"

using namespace CellTest;
using Engine::ImageCell;
using UI::Controls::DragType;
using UI::Controls::ImageGrid;
using UI::Controls::ImageTableWidget;
using UI::Controls::ImageTray;

class TestImageGrid : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so files written once in initTestCase serve the tests that
    // follow.
    QTemporaryDir dir;
    // Owns both tables as their parent. The plain pointers below are valid only between init and
    // cleanup.
    std::unique_ptr<QWidget> window;
    ImageGrid* grid = nullptr;
    ImageTray* tray = nullptr;

    // One engine serves both tables: the basket holds the grid's cells and the tray its own.
    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    QString File(const QString& letter) const { return dir.filePath(letter + ".png"); }

    // Rows separated by "|", entries by blanks: a letter is the image of that
    // name, "." an empty position and "#" a position marked to stay empty.
    void SetUpGrid(const QString& layout)
    {
        // "A #|. D" becomes two rows, {A's path, "KeepEmpty"} and {"None", D's path}. The column
        // count comes from the first row, so the rows of a layout must be equally long.
        QList<QStringList> rows;
        for (const QString& line : layout.split('|'))
        {
            QStringList row;
            for (const QString& entry : line.split(' ', Qt::SkipEmptyParts))
                row << (entry == "." ? "None" : entry == "#" ? "KeepEmpty" : File(entry));
            rows << row;
        }
        // The grid gets its size first, then the engine its cells, and only then are the items
        // filled from them. The marks come last. A failed check here leaves only this helper, and
        // the calling test runs on.
        QVERIFY(grid->Resize(int(rows.size()), int(rows.first().size()), false));
        QVERIFY(engine().CreateCells(rows));
        grid->PopulateEntireGrid();
        grid->SetKeepEmptyCells(rows);
    }

    void SetUpTray(const QString& letters)
    {
        QStringList files;
        for (const QString& letter : letters.split(' ', Qt::SkipEmptyParts))
            files << File(letter);
        // The position -1, -1 stands for no place in the grid, so the new cells land in the tray.
        QVERIFY(engine().CreateCells(files, -1, -1));
    }

    // The way back from a path or keyword to the notation: a path loses its folder and suffix, so
    // "/tmp/x/A.png" reads "A".
    static QString Entry(const QString& entry)
    {
        return entry == "None" ? "." : entry == "KeepEmpty" ? "#" : QFileInfo(entry).baseName();
    }

    // The grid's rows in the notation of SetUpGrid; each cell must also know its position.
    QString GridLayout() const
    {
        QStringList lines;
        // A position that holds an image reads as that image even if it also carries the
        // keep-empty mark, so tests that care about such a mark check keepEmpty themselves.
        const QList<QStringList> rows = grid->GetRowFilenames();
        for (int r = 0; r < rows.size(); ++r)
        {
            QStringList entries;
            for (int c = 0; c < rows.at(r).size(); ++c)
            {
                entries << Entry(rows.at(r).at(c));
                if (const ImageCell* cell = grid->Item(r, c)->cell)
                {
                    // A cell whose own row or column disagrees with the item that holds it gets a
                    // question mark, as in "A? B". Any comparison of layouts thereby also catches
                    // stale positions after a move.
                    if (cell->gridRow != r || cell->gridColumn != c)
                        entries.last() += "?";
                }
            }
            lines << entries.join(' ');
        }
        return lines.join('|');
    }

    QString TrayLayout() const
    {
        QStringList entries;
        // The tray is read from its first row of names. value(0) gives an empty list when there is
        // no row, so an empty tray reads as an empty text.
        for (const QString& entry : tray->GetRowFilenames().value(0))
            entries << Entry(entry);
        return entries.join(' ');
    }

    // The centre of an item in viewport coordinates, which is what the drop methods expect as the
    // mouse position.
    QPoint At(int row, int column) const { return grid->visualItemRect(grid->Item(row, column)).center(); }

    // In these points x is the row and y the column, the reverse of screen coordinates. The order
    // of the list is the order in which the cells are dragged.
    QList<ImageCell*> GridCells(const QList<QPoint>& positions) const
    {
        QList<ImageCell*> cells;
        for (const QPoint& p : positions)
            cells << grid->Item(p.x(), p.y())->cell;
        return cells;
    }

    void Select(const QList<QPoint>& positions)
    {
        // The old selection goes first, so exactly the given positions end up selected. An empty
        // list selects nothing.
        grid->clearSelection();
        for (const QPoint& p : positions)
            grid->Item(p.x(), p.y())->setSelected(true);
    }

private slots:
    void initTestCase()
    {
        // Layouts can only use these letters; any other has no file behind it.
        for (const char* letter : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "K", "L", "M", "W", "X", "Y", "Z"})
            WriteImage(dir.path(), QString(letter) + ".png", Qt::darkCyan, 40, 30);
    }

    void init()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        grid = new ImageGrid(window.get());
        tray = new ImageTray(window.get());
        // The casts give the list one element type, the common base, so that both tables get the
        // same set-up.
        for (ImageTableWidget* table : {static_cast<ImageTableWidget*>(grid), static_cast<ImageTableWidget*>(tray)})
        {
            table->setSelectionMode(QAbstractItemView::ExtendedSelection);
            // Without this the style's minimum section size could keep rows and columns larger
            // than the tables ask for, and the size checks would measure the style.
            table->horizontalHeader()->setMinimumSectionSize(0);
            table->verticalHeader()->setMinimumSectionSize(0);
            table->horizontalHeader()->hide();
            table->verticalHeader()->hide();
            table->setAcceptDrops(true);
            layout->addWidget(table);
        }
        QVERIFY(grid->InitImageGrid());
        QVERIFY(tray->InitImageTray());
        window->resize(1400, 1200);
        QVERIFY(grid->Resize(3, 3, true));
    }

    // QtTest also calls this after a failed test. The widgets go first because their items refer
    // to cells of the engine; emptying basket and tray then keeps cells from turning up in the
    // next test.
    void cleanup()
    {
        window.reset();
        engine().ClearBasket();
        engine().ClearTray();
    }

    void resizeRejectsEmptySizes_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("no rows") << 0 << 5;
        QTest::newRow("no columns") << 3 << 0;
        QTest::newRow("negative") << -1 << 2;
    }

    void resizeRejectsEmptySizes()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        SetUpGrid("A #");
        QVERIFY(!grid->Resize(rows, columns, true));
        // A refused size must leave images and marks as they were.
        QCOMPARE(GridLayout(), QString("A #"));
    }

    void shrinkingSendsOutsideCellsToTheTray()
    {
        SetUpGrid("A B C|D # F|G H I");
        QVERIFY(grid->Resize(2, 2, true));
        // The mark at row 1, column 1 lies inside the new size, yet the position reads as plainly
        // empty after this resize.
        QCOMPARE(GridLayout(), QString("A B|D ."));
        QCOMPARE(TrayLayout(), QString("I H G F C"));
        // The engine must have given up the old position too, not just the widget.
        QCOMPARE(engine().GetCell(2, 2), nullptr);
    }

    void flips_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("vertically");
        QTest::addColumn<QString>("expected");
        // FlipVertically mirrors left to right, so "A B C" becomes "C B A" within each row.
        // FlipHorizontally swaps the rows from top to bottom.
        QTest::newRow("columns reversed") << "A B C|D E F" << true << "C B A|F E D";
        QTest::newRow("rows reversed") << "A B C|D E F" << false << "D E F|A B C";
        QTest::newRow("middle row stays") << "A|B|C" << false << "C|B|A";
        QTest::newRow("one column") << "A|B|C" << true << "A|B|C";
        QTest::newRow("one row") << "A B C" << false << "A B C";
        // Marks and empty positions belong to the picture being mirrored: in "A #|. D" the mark
        // moves to column 0 and the gap to column 1.
        QTest::newRow("marks move along") << "A #|. D" << true << "# A|D .";
        QTest::newRow("marks move down") << "A #|. D" << false << ". D|A #";
    }

    void flips()
    {
        QFETCH(QString, layout);
        QFETCH(bool, vertically);
        QFETCH(QString, expected);
        SetUpGrid(layout);
        if (vertically)
            grid->FlipVertically();
        else
            grid->FlipHorizontally();
        QCOMPARE(GridLayout(), expected);
    }

    void trayCellsFillFromTheDropPosition()
    {
        SetUpGrid("A B C|# D E|F G H");
        SetUpTray("X Y Z");
        const QList<ImageCell*> cells = engine().GetTrayCells();
        // The preview while dragging has to name the same positions that the drop fills
        // afterwards.
        grid->Drop_UpdateHighlightedCells(cells, At(0, 2), true, DragType::TrayToGrid);
        QStringList highlighted;
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                if (grid->Item(r, c)->dragHighlighted)
                    highlighted << QString("%1,%2").arg(r).arg(c);
        }
        // Three cells from row 0, column 2 run on in reading order. The next position, 1,0, is
        // marked to stay empty and is skipped, which leaves 1,1 and 1,2.
        QCOMPARE(highlighted, QStringList({"0,2", "1,1", "1,2"}));

        grid->Drop_DropCells(cells, At(0, 2), tray, DragType::TrayToGrid);
        QCOMPARE(GridLayout(), QString("A B X|# Y Z|F G H"));
        // The images that made way for X, Y and Z are not lost but take their place in the tray.
        QCOMPARE(TrayLayout(), QString("C D E"));
        QCOMPARE(engine().GetTrayCells().size(), 3);
    }

    void cellsBeyondTheGridStayInTheTray()
    {
        SetUpGrid("A B C|D E F|G H I");
        SetUpTray("W X Y Z");
        grid->Drop_DropCells(engine().GetTrayCells(), At(2, 2), tray, DragType::TrayToGrid);
        QCOMPARE(GridLayout(), QString("A B C|D E F|G H W"));
        QCOMPARE(TrayLayout(), QString("X Y Z I"));
    }

    void dropsWithinTheGridSwap_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QList<QPoint>>("dragged");
        QTest::addColumn<QPoint>("target");
        QTest::addColumn<QString>("expected");
        QTest::newRow("swap") << "K L M" << QList<QPoint>{{0, 0}} << QPoint(0, 2) << "M L K";
        QTest::newRow("onto itself") << "K L M" << QList<QPoint>{{0, 1}} << QPoint(0, 1) << "K L M";
        QTest::newRow("onto empty") << "K L ." << QList<QPoint>{{0, 0}} << QPoint(0, 2) << ". L K";
        // The cells move one after the other. K swaps with L, giving "L K M"; L, now at column 0,
        // then swaps with M at the next position, giving "M K L".
        QTest::newRow("two in turn") << "K L M" << QList<QPoint>{{0, 0}, {0, 1}} << QPoint(0, 1) << "M K L";
        // K is already at its target. L skips the mark at column 1 and lands at column 2, leaving
        // its old place empty.
        QTest::newRow("over a mark") << "K # .|L . ." << QList<QPoint>{{0, 0}, {1, 0}} << QPoint(0, 0)
                                     << "K # L|. . .";
    }

    void dropsWithinTheGridSwap()
    {
        QFETCH(QString, layout);
        QFETCH(QList<QPoint>, dragged);
        QFETCH(QPoint, target);
        QFETCH(QString, expected);
        SetUpGrid(layout);
        grid->Drop_DropCells(GridCells(dragged), At(target.x(), target.y()), grid, DragType::GridToGrid);
        QCOMPARE(GridLayout(), expected);
        // A swap puts the displaced image where the dragged one came from, so nothing is sent to
        // the tray.
        QCOMPARE(TrayLayout(), QString());
    }

    void onlyCellsOfThisProgramAreAccepted()
    {
        SetUpGrid("A B");
        // A drag may name either the table or its viewport as the source, and both have to be
        // recognised.
        QVERIFY(grid->Drop_TargetAcceptable(tray, At(0, 0)));
        QVERIFY(grid->Drop_TargetAcceptable(tray->viewport(), At(0, 0)));
        // A point far beyond the two positions of this grid, so there is no item to drop on.
        QVERIFY(!grid->Drop_TargetAcceptable(tray, QPoint(1300, 1100)));
        QVERIFY(!grid->Drop_TargetAcceptable(nullptr, At(0, 0)));
        QVERIFY(!grid->Drop_TargetAcceptable(window.get(), At(0, 0)));

        // Data from outside: cells of the right format without a source, and files.
        SetUpTray("X");
        Engine::ImageCellDrag payload;
        payload.AddCell(engine().GetTrayCells().first());
        auto* cells = new QMimeData;
        payload.ToMimeData(cells);
        auto* urls = new QMimeData;
        urls->setUrls({QUrl::fromLocalFile(File("Y"))});
        for (QMimeData* data : {cells, urls})
        {
            // Sent straight to the viewport with no drag in progress, the event has no source
            // widget.
            QDropEvent drop(QPointF(At(0, 0)), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid->viewport(), &drop);
            // A handler can refuse in two ways, by leaving the event unaccepted or by setting the
            // ignore action, and either counts.
            QVERIFY(!drop.isAccepted() || drop.dropAction() == Qt::IgnoreAction);
        }
        // QDropEvent does not take ownership of its data, so the test deletes both objects.
        delete cells;
        delete urls;
        QCOMPARE(GridLayout(), QString("A B"));
        QCOMPARE(TrayLayout(), QString("X"));
    }

    void keepEmptyCommand()
    {
        SetUpGrid("A . B|C D E");
        Select({{0, 0}, {0, 1}, {0, 2}});
        QVERIFY(grid->GetKeepEmptyAction()->isEnabled());
        QVERIFY(!grid->GetKeepEmptyAction()->isChecked());
        // Marking also clears the positions: A and B move to the tray, while the gap between them
        // is just marked.
        grid->GetKeepEmptyAction()->trigger();
        QCOMPARE(GridLayout(), QString("# # #|C D E"));
        QCOMPARE(TrayLayout(), QString("A B"));
        QVERIFY(grid->GetKeepEmptyAction()->isChecked());
        // The selection is unchanged but holds no image any more, so commands that need one must
        // switch off at once.
        QVERIFY(!grid->GetMoveToTrayAction()->isEnabled());

        // Triggered on positions that are all marked, the command removes the marks. The images
        // stay away from the grid.
        grid->GetKeepEmptyAction()->trigger();
        QCOMPARE(GridLayout(), QString(". . .|C D E"));
    }

    void commandsFollowTheSelection()
    {
        SetUpGrid("A # .");
        // What a selection should allow: "any" for commands that work on any position, "images"
        // for those that need an image, and "checked" for the tick of keep-empty.
        struct Case
        {
            QList<QPoint> selection;
            bool any, images, checked;
        };
        // The tick needs a mark on all selected positions: the marked position alone shows it, but
        // not together with an empty one or an image.
        const QList<Case> cases = {{{}, false, false, false},
                                   {{{0, 1}}, true, false, true},
                                   {{{0, 1}, {0, 2}}, true, false, false},
                                   {{{0, 0}, {0, 1}}, true, true, false}};
        for (const Case& c : cases)
        {
            Select(c.selection);
            QCOMPARE(grid->GetSelectImageAction()->isEnabled(), c.any);
            QCOMPARE(grid->GetKeepEmptyAction()->isEnabled(), c.any);
            QCOMPARE(grid->GetKeepEmptyAction()->isChecked(), c.checked);
            QCOMPARE(grid->GetMoveToTrayAction()->isEnabled(), c.images);
            QCOMPARE(grid->GetClearImagesAction()->isEnabled(), c.images);
            QCOMPARE(grid->GetOpenImageAction()->isEnabled(), c.images);
            QCOMPARE(grid->GetReloadImageAction()->isEnabled(), c.images);
        }
    }

    void moveAndClearCommands()
    {
        SetUpGrid("A B C|D E F");
        QSignalSpy changed(grid, &ImageTableWidget::Sig_ImageTableChanged);
        // Selected from right to left on purpose: the tray still receives A before C, in the
        // grid's order.
        Select({{0, 2}, {0, 0}});
        grid->GetMoveToTrayAction()->trigger();
        QCOMPARE(GridLayout(), QString(". B .|D E F"));
        QCOMPARE(TrayLayout(), QString("A C"));

        // A QPointer turns null when its object is destroyed, which shows that clearing deletes
        // the cell and doesn't just detach it.
        QPointer<ImageCell> cleared = grid->Item(1, 1)->cell;
        Select({{1, 1}, {1, 2}});
        // Forgets the signals of the move and the new selection, so the count below covers the
        // clear command alone, one signal for two images.
        changed.clear();
        grid->GetClearImagesAction()->trigger();
        QVERIFY(cleared.isNull());
        QCOMPARE(GridLayout(), QString(". B .|D . ."));
        // Counts and commands follow at once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(grid->GetImageCount(), 2);
        QVERIFY(!grid->GetClearImagesAction()->isEnabled());
    }

    void choosingAnImageForAPosition()
    {
        SetUpGrid("A #");
        const QString broken = WriteBytes(dir.path(), "broken.png", "no image");
        QPointer<ImageCell> old = grid->Item(0, 0)->cell;
        // A file that cannot be read must change nothing: item and engine keep the same cell
        // object, and the failure shows up in the engine's errors.
        QVERIFY(!grid->AssignImageToItem(grid->Item(0, 0), broken));
        QCOMPARE(grid->Item(0, 0)->cell, old.data());
        QCOMPARE(engine().GetCell(0, 0), old.data());
        QVERIFY(engine().GetErrors().contains(broken));

        QVERIFY(grid->AssignImageToItem(grid->Item(0, 0), File("B")));
        QVERIFY(old.isNull());
        QVERIFY(grid->AssignImageToItem(grid->Item(0, 1), File("C")));
        // Choosing an image for a marked position fills it but leaves the mark in place.
        QVERIFY(grid->Item(0, 1)->keepEmpty);
        QCOMPARE(GridLayout(), QString("B C"));
        // B has replaced A and C is new, so a count of three would mean that the old cell stayed
        // behind in the basket.
        QCOMPARE(engine().GetBasketCells().size(), 2);
    }

    void unreadableFileChosenByDoubleClickKeepsThePosition()
    {
        // A position that holds an image and carries the keep-empty mark.
        SetUpGrid("A B");
        // The layout text shows the image and not this mark, hence the separate check at the end.
        grid->Item(0, 0)->keepEmpty = true;
        QPointer<ImageCell> old = grid->Item(0, 0)->cell;
        const QString broken = WriteBytes(dir.path(), "broken.png", "no image");

        // The user picks the unreadable file in the dialog that the double click opens.
        QTimer answer;
        // The dialog runs its own event loop inside the double click and blocks this test, so the
        // answer has to come from a timer, which tries again every 10 ms until the dialog is up.
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            {
                answer.stop();
                dialog->selectFile(broken);
                // Queued, so the dialog closes only after this handler has returned.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        answer.start(10);
        // Returns once the dialog is closed and the choice has been handled.
        emit grid->cellDoubleClicked(0, 0);

        // The timer stops only when it has found the dialog. Without this check the test would
        // also pass if no dialog had opened.
        QVERIFY(!answer.isActive());
        QVERIFY(!old.isNull());
        QCOMPARE(grid->Item(0, 0)->cell, old.data());
        QVERIFY(grid->Item(0, 0)->keepEmpty);
        QCOMPARE(GridLayout(), QString("A B"));
        QVERIFY(engine().GetErrors().contains(broken));
    }

    void keepEmptyMarksFromAProject()
    {
        SetUpGrid(". . .");
        // The keyword is matched without regard to case. "None" and a file name set no mark, and
        // the file name brings no image into the grid either.
        grid->SetKeepEmptyCells({{"keepempty", "None", File("A")}});
        QCOMPARE(GridLayout(), QString("# . ."));
        // A list shorter than the grid is accepted, and "None" takes the mark off the first
        // position.
        grid->SetKeepEmptyCells({{"None"}});
        QCOMPARE(GridLayout(), QString(". . ."));
    }

    // Long strips and pictures of a few pixels: every row and column keeps at least an empty
    // position's size, in both views, and each thumbnail is drawn fitted inside its image area.
    void cellsKeepAUsableSizeWhateverTheShape()
    {
        const auto write = [this](const QString& name, const char* format, int width, int height) {
            const QString path = dir.filePath(name);
            // QVERIFY returns without a value and so cannot be used in a function that returns a
            // path; qFatal ends the run instead.
            if (!FilledImage(Qt::darkCyan, width, height).save(path, format))
                qFatal("cannot write %s", qPrintable(path));
            return path;
        };
        const QList<QStringList> rows = {
            {write("strip.jpg", "JPEG", 20000, 200), write("strip.png", "PNG", 20000, 200)},
            {write("tiny.png", "PNG", 3, 2), write("dot.jpg", "JPEG", 2, 2)}};
        // The size of an empty position, in the ordinary and the compact view, without the grid
        // lines as in the main window.
        grid->setShowGrid(false);
        // The sizes to compare with are measured while the grid has no images yet.
        QVERIFY(grid->Resize(2, 2, false));
        QList<QSize> emptySizes;
        // The ordinary view comes first, so index 0 of emptySizes belongs to it and index 1 to the
        // compact view.
        for (const bool compact : {false, true})
        {
            grid->SetCompactView(compact);
            emptySizes << QSize(grid->columnWidth(0), grid->rowHeight(0));
        }
        QVERIFY(engine().CreateCells(rows));
        grid->PopulateEntireGrid();
        QCOMPARE(grid->GetImageCount(), 4);

        const auto& delegate = grid->GetDelegate();
        for (const bool compact : {false, true})
        {
            grid->SetCompactView(compact);
            const QSize empty = emptySizes.at(compact ? 1 : 0);
            for (int i = 0; i < 2; ++i)
            {
                QVERIFY2(grid->rowHeight(i) >= empty.height(), qPrintable(QString::number(grid->rowHeight(i))));
                QVERIFY2(grid->columnWidth(i) >= empty.width(), qPrintable(QString::number(grid->columnWidth(i))));
            }
            for (int r = 0; r < 2; ++r)
            {
                for (int c = 0; c < 2; ++c)
                {
                    const auto* item = grid->Item(r, c);
                    const QSize thumbnail = delegate.GetRequiredItemSize(item, true);
                    // The drawn size is the thumbnail fitted once more into the grid's current
                    // image size, by the same rule that made the thumbnail.
                    QCOMPARE(thumbnail, GetAdjustedImageSize(item->cell->thumbnail->size(), grid->GetImageSize()));
                    const QRect area =
                        delegate.GetItemRect(UI::Controls::ItemRectKind::ImageArea, grid->visualItemRect(item));
                    // The compact view draws from the corner of the image area, the ordinary view
                    // centres the thumbnail in it. The rectangle has to fit in either case.
                    const QPoint topLeft = compact ? area.topLeft()
                                                   : delegate.GetCenteredPosition(area, thumbnail.width(),
                                                                                  thumbnail.height());
                    QVERIFY2(area.contains(QRect(topLeft, thumbnail)),
                             qPrintable(QString("%1 in %2").arg(item->cell->GetFilename()).arg(area.height())));
                }
            }
        }
    }

    // A strip of 100:1 or thinner, at the smallest grid zoom and the tray's default one: its
    // thumbnail is drawn at least one pixel across, in its own colour, inside its square item.
    void thinStripsAreDrawn_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("100:1") << QSize(2000, 20);
        QTest::newRow("1:100") << QSize(20, 2000);
        QTest::newRow("1000:1") << QSize(5000, 5);
        QTest::newRow("1:1000") << QSize(5, 5000);
    }

    void thinStripsAreDrawn()
    {
        QFETCH(QSize, size);
        const QString file = dir.filePath(QString("thin-%1x%2.png").arg(size.width()).arg(size.height()));
        QVERIFY(FilledImage(Qt::red, size.width(), size.height()).save(file, "PNG"));
        grid->setShowGrid(false);
        grid->SetImageSize(64);
        tray->SetImageSize(96);
        QVERIFY(grid->Resize(1, 2, false));
        // Taken at column 1, which stays empty later, as the measure for the strip's position.
        const QSize empty(grid->columnWidth(1), grid->rowHeight(0));
        QVERIFY(engine().CreateCells(QList<QStringList>{{file, "None"}}));
        grid->PopulateEntireGrid();
        // The same file is loaded a second time for the tray, so both tables draw it at their own
        // image size.
        QVERIFY(engine().CreateCells(QStringList{file}, -1, -1));

        const auto redPixels = [](const QImage& image, const QRect& area) {
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                {
                    const QColor color = image.pixelColor(x, y);
                    // Loose limits, since smooth scaling can blend the red with the background.
                    count += color.red() > 200 && color.green() < 80 && color.blue() < 80;
                }
            return count;
        };
        for (ImageTableWidget* table : {static_cast<ImageTableWidget*>(grid), static_cast<ImageTableWidget*>(tray)})
        {
            const auto* item = table->Item(0, 0);
            QVERIFY(item && item->cell && item->cell->thumbnail);
            const QSize drawn = table->GetDelegate().GetRequiredItemSize(item, true);
            // Scaling 2000 x 20 down to 64 would leave 0.64 pixels of height, which must not be
            // cut to zero.
            QVERIFY2(drawn.width() >= 1 && drawn.height() >= 1,
                     qPrintable(QString("%1x%2").arg(drawn.width()).arg(drawn.height())));
            // The long side fills the image size exactly, 64 in the grid and 96 in the tray.
            QVERIFY(qMax(drawn.width(), drawn.height()) == table->GetImageSize());
            // grab renders the widget even though the window was never shown.
            const QImage image = table->viewport()->grab().toImage();
            const QRect area = table->visualItemRect(item);
            // Smoothing may soften the strip's ends.
            QVERIFY2(redPixels(image, area) >= qMax(drawn.width(), drawn.height()) / 2,
                     qPrintable(QString::number(redPixels(image, area))));
        }
        // The strip's position stays a square of an empty one's size.
        QCOMPARE(QSize(grid->columnWidth(0), grid->rowHeight(0)), empty);
    }

    void largeGridsChangeOncePerBatch()
    {
        SetUpGrid("A");
        QSignalSpy changed(grid, &ImageTableWidget::Sig_ImageTableChanged);
        QVERIFY(grid->Resize(60, 60, true));
        // The resize adds thousands of positions but may announce the change just once; a signal
        // for each would make listeners repeat their work.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(grid->GetImageCount(), 1);
        // Looking at the last row shows that the sizing reached the end of the grid.
        QCOMPARE(grid->rowHeight(59), grid->GetImageSize() + 26);
    }

    void sharedKeysActInTheFocusedTable()
    {
        SetUpGrid("A B");
        SetUpTray("X Y");
        // Both tables use the same keys. With a window-wide context Qt would find two matching
        // actions, call the shortcut ambiguous and trigger neither.
        for (QAction* action : grid->actions() + tray->actions())
            QCOMPARE(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);

        // Keyboard focus and shortcuts need an active window, so this test has to show it.
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Both tables have a selection, so a key that acted in the wrong one would show in its
        // layout.
        Select({{0, 0}});
        tray->Item(0, 0)->setSelected(true);
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(GridLayout(), QString(". B"));
        QCOMPARE(TrayLayout(), QString("X Y"));
        tray->setFocus();
        QTRY_VERIFY(tray->hasFocus());
        QTest::keyClick(tray, Qt::Key_Delete);
        QCOMPARE(TrayLayout(), QString("Y"));
    }

    void contextMenuHoldsTheWindowsActions()
    {
        QMenu menu;
        QAction compound("compound"), create("create"), flipH("flipH"), flipV("flipV"), clearAll("clearAll");
        // The window's own actions are passed in from outside; the menu has to mix them with the
        // grid's commands in a fixed order.
        grid->SetWindowActions(&compound, &create, &flipH, &flipV, &clearAll);
        QVERIFY(grid->PrepareContextMenu(&menu));
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(texts, QStringList({"&Select images...", "&Open images", "-", "compound", "-", "create", "-",
                                     "flipH", "flipV", "-", "&Keep empty", "-", "&Reload images", "-",
                                     "Move to &tray", "-", "clearAll", "&Clear images"}));
        // The default action is the one the menu sets off in bold.
        QCOMPARE(menu.defaultAction(), grid->GetSelectImageAction());
    }
};

MOSARO_TEST_MAIN(TestImageGrid)
#include "tst_imagegrid.moc"
