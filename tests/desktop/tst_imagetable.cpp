/*
 * Qt Test cases for the image table widget and its delegate, covering sizing, batching, tooltips,
 * painting, dragging and the link between items and cells. The helpers build a fully populated
 * table, make cells from solid colours instead of decoded files, and render one item into an image
 * whose pixels can be sampled. Each test builds its own table, so what they share is the temporary
 * image written at the start and the application object behind g_Core. Expected sizes derive from
 * a square image box, 128 pixels unless a test changes it, plus 6 pixels of width and 26 of height
 * in the normal view.
 */
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "CellTestSupport.h"
#include "engine/ImageCellEngine.h"
#include "ui/controls/ImageTableWidget.h"

using namespace CellTest;
using Engine::ImageCell;
using UI::Controls::ImageTableItem;
using UI::Controls::ImageTableWidget;
using UI::Controls::ItemRectKind;
using UI::Controls::TableType;

namespace
{

// A table of the given kind and size with an item at every position.
std::unique_ptr<ImageTableWidget> MakeTable(TableType type, int rows, int columns)
{
    // Row and column counts are set before the items are created, because an item needs an
    // existing position to go to.
    auto table = std::make_unique<ImageTableWidget>();
    table->InitImageTable(type);
    // As the main window's form sets them up.
    table->horizontalHeader()->setMinimumSectionSize(0);
    // Without a minimum of 0, the headers could force small sections larger, such as the row
    // height of 7 in imageSizeIsClamped().
    table->verticalHeader()->setMinimumSectionSize(0);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setRowCount(rows);
    table->setColumnCount(columns);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
            table->CreateItem(r, c);
    }
    return table;
}

// A cell with a thumbnail of one colour, as if loaded from the file.
std::unique_ptr<ImageCell> MakeCell(const QString& file, const QSize& thumbnail, const QColor& color = Qt::red)
{
    auto cell = std::make_unique<ImageCell>();
    // With an empty file name the cell has a thumbnail but no assigned image, which is enough for
    // the size and painting tests.
    if (!file.isEmpty())
        cell->AssignImage(file);
    cell->thumbnail = std::make_unique<QImage>(thumbnail, QImage::Format_ARGB32_Premultiplied);
    cell->thumbnail->fill(color);
    // Twice the thumbnail, so the size of the full image can't be mistaken for that of the
    // thumbnail.
    cell->imageSize = thumbnail * 2;
    return cell;
}

// Paints one item the way the view does and returns the picture.
QImage PaintItem(ImageTableWidget& table, int row, int column, const QSize& size, QStyle::State state = {})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Black is none of the expected colours, so a pixel the delegate leaves unpainted shows up as
    // a mismatch, while white proves that the Base background was drawn.
    image.fill(Qt::black);
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.palette = table.palette();
    option.palette.setColor(QPalette::Base, Qt::white);
    option.state = state;
    QPainter painter(&image);
    table.GetDelegate().paint(&painter, option, table.model()->index(row, column));
    // The painter has to finish before the return, since the image may be moved out while the
    // painter would still be active on it.
    painter.end();
    return image;
}

} // namespace

class TestImageTable : public QObject
{
    Q_OBJECT

private:
    // Deletes its folder when destroyed, so it is a member: imageFile must stay readable for all
    // tests.
    QTemporaryDir dir;
    QString imageFile;

private slots:
    void initTestCase()
    {
        // The ampersand in the name makes the tooltip tests exercise HTML escaping, and 200 x 100
        // is the size they expect to read back.
        imageFile = WriteImage(dir.path(), "photo & notes.png", Qt::gray, 200, 100);
    }

    void imageSizeIsClamped()
    {
        auto table = MakeTable(TableType::Grid, 1, 1);
        // A height that no image size would produce. It survives SetImageSize(128) because 128 is
        // already the current size and the call resizes nothing; 500 is then clamped to 256 and
        // gives 282.
        table->setRowHeight(0, 7);
        table->SetImageSize(128);
        QCOMPARE(table->rowHeight(0), 7);
        table->SetImageSize(500);
        QCOMPARE(table->GetImageSize(), 256);
        QCOMPARE(table->rowHeight(0), 256 + 26);
        table->SetImageSize(10);
        QCOMPARE(table->GetImageSize(), 64);
        QCOMPARE(table->columnWidth(0), 64 + 6);
    }

    void updatesNest()
    {
        auto table = MakeTable(TableType::Grid, 1, 1);
        table->BeginUpdate();
        table->BeginUpdate();
        table->EndUpdate();
        // Two begins need two ends: after the first EndUpdate() the widget still has updates
        // disabled.
        QVERIFY(!table->updatesEnabled());
        table->EndUpdate();
        QVERIFY(table->updatesEnabled());
        // One end too many must not take the count below zero, or the next BeginUpdate() would no
        // longer be balanced by a single EndUpdate().
        table->EndUpdate();
        QCOMPARE(table->GetUpdateCount(), 0);
        QVERIFY(table->updatesEnabled());
    }

    void batchResizesAndNotifiesOnce()
    {
        auto table = MakeTable(TableType::Grid, 2, 2);
        auto first = MakeCell(QString(), QSize(64, 40));
        auto second = MakeCell(QString(), QSize(100, 100));
        // The spy counts one signal for both assignments, sent when the batch closes. Outside a
        // batch, clearing an item signals at once, which makes two; the SetImageSize() call in
        // between adds none.
        QSignalSpy changed(table.get(), &ImageTableWidget::Sig_ImageTableChanged);
        table->BeginUpdate();
        table->SetItemImageCell(table->Item(0, 0), first.get());
        table->SetItemImageCell(table->Item(1, 1), second.get());
        QCOMPARE(changed.count(), 0);
        table->EndUpdate();
        QCOMPARE(changed.count(), 1);
        // Rows and columns keep the size of an empty item, the box, whatever the thumbnails in them.
        table->SetImageSize(80);
        QCOMPARE(table->rowHeight(0), 80 + 26);
        QCOMPARE(table->rowHeight(1), 80 + 26);
        QCOMPARE(table->columnWidth(0), 80 + 6);
        QCOMPARE(table->columnWidth(1), 80 + 6);
        table->SetItemImageCell(table->Item(1, 1), nullptr);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(table->rowHeight(1), 80 + 26);
    }

    void rowFilenamesUseTheEmptyCellTokens()
    {
        auto table = MakeTable(TableType::Grid, 2, 3);
        ImageCell cell;
        QVERIFY(cell.AssignImage(imageFile));
        table->SetItemImageCell(table->Item(0, 1), &cell);
        // An item without a cell yields "None" unless keepEmpty is set, which turns it into
        // "KeepEmpty".
        table->Item(1, 2)->keepEmpty = true;
        QCOMPARE(table->GetRowFilenames(),
                 QList<QStringList>({{"None", imageFile, "None"}, {"None", "None", "KeepEmpty"}}));
        QCOMPARE(table->GetImageCount(), 1);
        // Positions outside the 2 x 3 table, past the end or negative, give a null item.
        QVERIFY(!table->Item(2, 0));
        QVERIFY(!table->Item(0, -1));
    }

    void averageImageDimensions()
    {
        auto table = MakeTable(TableType::Grid, 1, 3);
        // With nothing to average, the result falls back to 64 x 64 rather than dividing by zero.
        QCOMPARE(table->GetAverageImageDimensions(), QSize(64, 64));
        auto small = MakeCell(QString(), QSize(100, 50));
        auto large = MakeCell(QString(), QSize(256, 128));
        table->SetItemImageCell(table->Item(0, 0), small.get());
        table->SetItemImageCell(table->Item(0, 1), large.get());
        // Fitted into the 128 box: 100 x 50 and 128 x 64.
        QCOMPARE(table->GetAverageImageDimensions(), QSize(114, 57));
        // A cell without a thumbnail doesn't count towards the average, so this table is treated
        // like an empty one.
        ImageCell noThumbnail;
        table->SetItemImageCell(table->Item(0, 0), &noThumbnail);
        table->SetItemImageCell(table->Item(0, 1), nullptr);
        QCOMPARE(table->GetAverageImageDimensions(), QSize(64, 64));
    }

    void toolTips_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("withCell");
        QTest::addColumn<QString>("expected");
        // The expected text holds the escaped name, whereas the file on disk has a plain
        // ampersand.
        const QString name = dir.filePath("photo &amp; notes.png");
        QTest::newRow("empty grid item") << false << false << "<b>No image</b><br><br><b>Cell:</b> 3, 5";
        QTest::newRow("grid item") << false << true
                                   << "<b>" + name + "</b><br><br><b>Cell:</b> 3, 5<br><b>Image size:</b> 200x100";
        QTest::newRow("tray item") << true << true << "<b>" + name + "</b><br><br><b>Image size:</b> 200x100";
    }

    void toolTips()
    {
        QFETCH(bool, tray);
        QFETCH(bool, withCell);
        QFETCH(QString, expected);
        auto table = MakeTable(tray ? TableType::Tray : TableType::Grid, 3, 5);
        ImageCell cell;
        QVERIFY(cell.AssignImage(imageFile));
        if (withCell)
            table->SetItemImageCell(table->Item(2, 4), &cell);
        // Row 2, column 4 is shown as "3, 5" because the tooltip counts from 1. Tray items leave
        // the position out.
        QCOMPARE(table->Item(2, 4)->GetToolTip(), expected);
    }

    void toolTipEvents()
    {
        auto table = MakeTable(TableType::Grid, 1, 1);
        table->resize(400, 400);
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QWidget* viewport = table->viewport();
        const QPoint onItem = table->visualItemRect(table->Item(0, 0)).center();
        // The event goes to the viewport, as visualItemRect() returns viewport coordinates; the
        // global position is what places the tooltip.
        QHelpEvent overItem(QEvent::ToolTip, onItem, viewport->mapToGlobal(onItem));
        QVERIFY(QCoreApplication::sendEvent(viewport, &overItem));
        QCOMPARE(QToolTip::text(), table->Item(0, 0)->GetToolTip());

        // The only item is 134 x 154 at the top left, so this point lies on no item.
        const QPoint outside(390, 390);
        QHelpEvent overNothing(QEvent::ToolTip, outside, viewport->mapToGlobal(outside));
        QVERIFY(QCoreApplication::sendEvent(viewport, &overNothing));
        QVERIFY(!overNothing.isAccepted());
        // QToolTip hides with a short delay, so the check has to poll instead of testing once.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void itemGeometry()
    {
        auto table = MakeTable(TableType::Grid, 1, 1);
        auto& delegate = table->GetDelegate();
        // The height of 154 is made up of a 3 pixel margin, the 128 box, a 3 pixel gap, a 16 pixel
        // name bar and 4 pixels below. The width is 128 with 3 on either side.
        const QRect item(10, 20, 134, 154); // right 143, bottom 173
        QCOMPARE(delegate.GetItemRect(ItemRectKind::NameBar, item), QRect(QPoint(13, 154), QPoint(140, 169)));
        QCOMPARE(delegate.GetItemRect(ItemRectKind::ImageArea, item), QRect(QPoint(13, 23), QPoint(140, 150)));
        // An 85 pixel high image leaves 43 of the 128 rows free; 22 go above it, so y is 3 + 22 =
        // 25.
        QCOMPARE(UI::Controls::ImageTableDelegate::GetCenteredPosition(QRect(QPoint(3, 3), QPoint(130, 130)), 128, 85),
                 QPoint(3, 25));

        // Items take the box with their margins, empty or not; the thumbnail is drawn fitted into it.
        QCOMPARE(delegate.GetRequiredItemSize(table->Item(0, 0), false), QSize(134, 154));
        // Halved to fit the box, 256 x 170 becomes 128 x 85. Passing true asks for this fitted
        // image size, passing false for the whole item, which ignores the thumbnail.
        auto cell = MakeCell(QString(), QSize(256, 170));
        table->SetItemImageCell(table->Item(0, 0), cell.get());
        QCOMPARE(delegate.GetRequiredItemSize(table->Item(0, 0), true), QSize(128, 85));
        QCOMPARE(delegate.GetRequiredItemSize(table->Item(0, 0), false), QSize(134, 154));
        QCOMPARE(delegate.GetRequiredItemSize(nullptr, true), QSize(128, 128));

        table->SetCompactView(true);
        // The compact view has no margins and no name bar, so the rectangle comes back unchanged
        // and the item shrinks to the bare box.
        QCOMPARE(delegate.GetItemRect(ItemRectKind::NameBar, item), item);
        QCOMPARE(delegate.GetRequiredItemSize(table->Item(0, 0), false), QSize(128, 128));
        QCOMPARE(table->rowHeight(0), 128);
    }

    void paintedItems()
    {
        auto table = MakeTable(TableType::Grid, 1, 3);
        table->SetImageSize(64);
        auto cell = MakeCell(QString(), QSize(64, 32));
        table->SetItemImageCell(table->Item(0, 0), cell.get());
        table->Item(0, 2)->keepEmpty = true;
        const QSize size(70, 90); // image area (3, 3)-(66, 66), name bar (3, 70)-(66, 85)

        // The 64 x 32 thumbnail is centred in the 64 x 64 area and covers rows 19 to 50. So (30,
        // 30) hits it, (30, 10) the background above it, (3, 3) the frame and (1, 1) the outer
        // margin.
        QImage image = PaintItem(*table, 0, 0, size);
        QCOMPARE(image.pixelColor(3, 3), QColor(180, 180, 180));
        QCOMPARE(image.pixelColor(30, 30), QColor(Qt::red));
        QCOMPARE(image.pixelColor(30, 10), QColor(Qt::white));
        QCOMPARE(image.pixelColor(3, 70), QColor(149, 178, 137));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));

        // The name bar colour tells three states apart: an item with a cell, an empty one, and an
        // empty one marked keepEmpty.
        image = PaintItem(*table, 0, 1, size);
        QCOMPARE(image.pixelColor(3, 70), QColor(181, 130, 166));
        QCOMPARE(image.pixelColor(3, 3), QColor(180, 180, 180));
        image = PaintItem(*table, 0, 2, size);
        QCOMPARE(image.pixelColor(3, 70), QColor(128, 128, 128));

        // Selection wins in the name bar, the drop highlight in the image area.
        image = PaintItem(*table, 0, 2, size, QStyle::State_Selected);
        QCOMPARE(image.pixelColor(3, 70), QColor(130, 163, 186));
        QCOMPARE(image.pixelColor(3, 3), QColor(130, 163, 186));
        table->Item(0, 0)->dragHighlighted = true;
        image = PaintItem(*table, 0, 0, size, QStyle::State_Selected);
        QCOMPARE(image.pixelColor(3, 70), QColor(130, 163, 186));
        QCOMPARE(image.pixelColor(3, 3), QColor(137, 52, 60));
        // Pure red keeps its 255 while green rises from 0 to about 32, as if one eighth of white
        // were mixed in. The tolerance of 2 absorbs rounding in the blend.
        const QColor tinted = image.pixelColor(30, 30);
        QVERIFY2(tinted.red() == 255 && qAbs(tinted.green() - 32) <= 2, qPrintable(tinted.name()));

        // Compact: the bare thumbnail at the top-left corner.
        table->Item(0, 0)->dragHighlighted = false;
        table->SetCompactView(true);
        // The thumbnail ends at (63, 31), so row 36 of the 40 must show the background.
        image = PaintItem(*table, 0, 0, QSize(64, 40));
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(image.pixelColor(63, 31), QColor(Qt::red));
        QCOMPARE(image.pixelColor(10, 36), QColor(Qt::white));
    }

    void dragsStartOnItemsWithoutModifiers()
    {
        // A drag that starts leaves the selection as it was (under this platform the
        // drag ends at once); the normal handling extends it instead.
        auto table = MakeTable(TableType::Grid, 1, 3);
        table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table->resize(600, 300);
        auto first = MakeCell(QString(), QSize(64, 64));
        auto second = MakeCell(QString(), QSize(64, 64));
        table->SetItemImageCell(table->Item(0, 0), first.get());
        table->SetItemImageCell(table->Item(0, 1), second.get());
        table->show();
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
        QWidget* viewport = table->viewport();
        const QPoint from = table->visualItemRect(table->Item(0, 0)).center();
        const QPoint to = table->visualItemRect(table->Item(0, 1)).center();
        auto pressAndMove = [&](Qt::KeyboardModifiers modifiers, const QPoint& target) {
            table->clearSelection();
            QTest::mousePress(viewport, Qt::LeftButton, modifiers, from);
            // The move carries the held left button and the modifiers, which the view needs to see
            // it as a drag. The two centres are one column, 134 pixels, apart, far beyond Qt's
            // usual start distance.
            QMouseEvent move(QEvent::MouseMove, QPointF(target), viewport->mapToGlobal(QPointF(target)),
                             Qt::NoButton, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(viewport, &move);
            // Counted before the release, which may itself change the selection.
            const qsizetype selected = table->SelectedItems().size();
            QTest::mouseRelease(viewport, Qt::LeftButton, modifiers, target);
            return selected;
        };
        QCOMPARE(pressAndMove(Qt::NoModifier, to), 1);
        QCOMPARE(pressAndMove(Qt::ShiftModifier, to), 2);
    }

    void tablesWithoutTheApplicationObjectStayEmpty()
    {
        // g_Core is null only while the table is constructed. It is back before InitImageTable(),
        // which still fails, so what counts is the state at construction. Restoring it before the
        // checks also keeps a failed one from leaving it null for later tests.
        Core::MosaroCore* core = g_Core;
        g_Core = nullptr;
        ImageTableWidget table;
        g_Core = core;
        QVERIFY(!table.InitImageTable(TableType::Grid));
        QCOMPARE(table.GetImageCount(), 0);
    }

    void removedCellsLeaveTheirItems()
    {
        auto table = MakeTable(TableType::Grid, 1, 2);
        Engine::ImageCellEngine& engine = g_Core->GetCellEngine();
        ImageCell* cell = engine.CreateCell(imageFile, 0, 0);
        QVERIFY(cell);
        table->SetItemImageCell(table->Item(0, 0), cell);
        // Created after the assignment, so it counts only the signal caused by the removal.
        QSignalSpy changed(table.get(), &ImageTableWidget::Sig_ImageTableChanged);
        // The engine owns this cell, and the item must drop its pointer on removal or it would
        // dangle. The row keeps its 154 pixels, as for any empty item.
        engine.Remove(cell);
        QVERIFY(!table->Item(0, 0)->cell);
        QCOMPARE(table->GetImageCount(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(table->rowHeight(0), 128 + 26);
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here for the
// meta-object code to be built.
MOSARO_TEST_MAIN(TestImageTable)
#include "tst_imagetable.moc"
