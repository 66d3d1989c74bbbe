/*
 * Shows engine image cells in a table and carries them between tables by drag and drop. The cells
 * are borrowed: SetItemImageCell puts them into items and records their positions, and the
 * engine's removal signal takes them out again. Changes ask for a new layout and a notification,
 * which BeginUpdate and EndUpdate gather so that a batch does each once. In a drag, the target's
 * dropEvent places the cells first, then the source's InitiateItemDrag calls Drag_CellsMoved.
 */
#include "ui/controls/ImageTableWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHash>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QToolTip>

#include <algorithm>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "engine/ImageCell.h"
#include "engine/ImageCellDrag.h"
#include "engine/ImageCellEngine.h"
#include "ui/DesktopLauncher.h"
#include "ui/ImageLoadScope.h"
#include "ui/MosaroWnd.h"

namespace UI::Controls
{

// The engine is looked up once, here; without the application object it stays null, and
// InitImageTable then returns false.
ImageTableWidget::ImageTableWidget(QWidget* parent)
    : QTableWidget(parent), delegate(this), cellEngine(g_Core ? &g_Core->GetCellEngine() : nullptr)
{
}

ImageTableWidget::~ImageTableWidget()
{
    // The delegate is a member and is destroyed before the QTableWidget base, so the view has to
    // let go of it first.
    setItemDelegate(nullptr);
}

// Call this once per table: a second call would connect the signals again and create a second set
// of actions.
bool ImageTableWidget::InitImageTable(TableType type)
try
{
    // Without the application object there are no cells to show.
    if (!cellEngine)
        return false;
    tableType = type;
    setAttribute(Qt::WA_StaticContents);
    // Qt clones the prototype when it has to create an item itself, so that such an item is an
    // ImageTableItem too. The table takes ownership of it.
    setItemPrototype(new ImageTableItem(this, type != TableType::Grid));
    setItemDelegate(&delegate);
    connect(this, &QTableWidget::itemSelectionChanged, this, &ImageTableWidget::OnItemSelectionChanged);
    connect(cellEngine, &Engine::ImageCellEngine::Sig_Removed, this, &ImageTableWidget::OnCellRemoved);
    connect(cellEngine, &Engine::ImageCellEngine::Sig_Operation, this, &ImageTableWidget::OnCellOperation);
    CreateActions();
    return true;
}
MR_CALL_STACK("ImageTableWidget::InitImageTable")

void ImageTableWidget::BeginUpdate()
{
    // Batches nest, so each call needs its own EndUpdate; painting stays off until the outermost
    // one ends.
    ++updateCount;
    setUpdatesEnabled(false);
}

void ImageTableWidget::EndUpdate()
{
    if (updateCount > 0)
        --updateCount;
    if (updateCount > 0)
        return;
    updateCount = 0;
    // What the batch asked for is done once, here.
    if (pendingTableSize)
        RecalculateTableSize();
    setUpdatesEnabled(true);
    viewport()->update();
    // A changed table also updates the commands, even if the same items stay selected, and both
    // flags together lead to one call.
    if (pendingTableChanged || pendingSelectionChanged)
    {
        pendingSelectionChanged = false;
        OnSelectionChanged();
    }
    if (pendingTableChanged)
    {
        // Cleared before the signal, so that a slot running its own batch does not send it a
        // second time.
        pendingTableChanged = false;
        emit Sig_ImageTableChanged();
    }
}

void ImageTableWidget::OnItemSelectionChanged()
{
    // Columns removed in a batch change the selection each time: the commands
    // are updated once, at its end.
    if (updateCount > 0)
        pendingSelectionChanged = true;
    else
        OnSelectionChanged();
}

// Measuring visits each position of the table. Clearing a 10x10 table in one batch therefore
// measures it once instead of a hundred times.
void ImageTableWidget::ScheduleTableSize()
{
    if (updateCount > 0)
        pendingTableSize = true;
    else
        RecalculateTableSize();
}

void ImageTableWidget::NotifyTableChanged()
{
    if (updateCount > 0)
    {
        pendingTableChanged = true;
        return;
    }
    // The enabled commands depend on what the selected items hold.
    OnSelectionChanged();
    emit Sig_ImageTableChanged();
}

// The top-level window is asked first; in any other window the message goes to the application
// object, if there is one.
void ImageTableWidget::ReportError(const QString& message)
{
    // The main window that holds the table shows it, as it shows its own errors.
    if (auto* mainWindow = qobject_cast<UI::MosaroWnd*>(window()))
        mainWindow->ReportError(message, true);
    else if (g_Core)
        g_Core->ReportError(message, true);
}

void ImageTableWidget::SetImageSize(int size)
try
{
    if (size == imageBoxSize)
        return;
    // The box stays between 64 and 256 pixels: 20 becomes 64 and 300 becomes 256.
    imageBoxSize = std::clamp(size, 64, 256);
    RecalculateTableSize();
}
MR_CALL_STACK("ImageTableWidget::SetImageSize")

void ImageTableWidget::SetCompactView(bool compact)
try
{
    compactView = compact;
    RecalculateTableSize();
}
MR_CALL_STACK("ImageTableWidget::SetCompactView")

void ImageTableWidget::RecalculateTableSize()
try
{
    // The flag must go before the batch below: its EndUpdate would otherwise see it still set and
    // call this method again without end.
    pendingTableSize = false;
    BeginUpdate();
    // Each row and column follows the largest item in it.
    const QSize emptySize = delegate.GetEmptyItemSize();
    // A position without an item adds nothing to its row or column, while an item without a
    // picture counts as an empty box. With a box of 128 and the normal view, a row of empty items
    // becomes 154 high and its columns at least 134 wide.
    QList<int> heights(rowCount(), 0);
    QList<int> widths(columnCount(), 0);
    for (int r = 0; r < rowCount(); ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
        {
            const ImageTableItem* item = Item(r, c);
            if (!item)
                continue;
            const QSize size = delegate.GetRequiredItemSize(item, false, emptySize);
            heights[r] = std::max(heights[r], size.height());
            widths[c] = std::max(widths[c], size.width());
        }
    }
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, heights[r]);
    for (int c = 0; c < columnCount(); ++c)
        setColumnWidth(c, widths[c]);
    EndUpdate();
}
MR_CALL_STACK("ImageTableWidget::RecalculateTableSize")

ImageTableItem* ImageTableWidget::CreateItem(int row, int column)
try
{
    auto* item = new ImageTableItem(this, tableType != TableType::Grid);
    // The table takes ownership of the new item and deletes the one that was at this position.
    setItem(row, column, item);
    return item;
}
MR_CALL_STACK("ImageTableWidget::CreateItem")

ImageTableItem* ImageTableWidget::Item(int row, int column) const
try
{
    // Positions outside the table give null, as do those without an item, so callers must test the
    // result.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    // The cast is unchecked and relies on the table holding nothing but ImageTableItem objects,
    // made by CreateItem or cloned from the prototype.
    return static_cast<ImageTableItem*>(item(row, column));
}
MR_CALL_STACK("ImageTableWidget::Item")

ImageTableItem* ImageTableWidget::ItemAtPosition(const QPoint& viewportPos) const
{
    return static_cast<ImageTableItem*>(itemAt(viewportPos));
}

// Assign cells through this method, not through the item's field: FindItem finds just those cells
// that were recorded in cellPositions here. A null cell empties the item.
void ImageTableWidget::SetItemImageCell(ImageTableItem* item, Engine::ImageCell* cell)
try
{
    if (!item)
        return;
    // In cellPositions x is the row and y the column.
    const QPoint position(item->row(), item->column());
    if (item->cell && item->cell != cell)
    {
        // The old cell's record is dropped only if it still names this item. When a cell moves
        // from 0,0 to 1,2 and is put into its new item first, its record already says 1,2 and has
        // to survive the emptying of 0,0.
        const auto known = cellPositions.constFind(item->cell);
        if (known != cellPositions.constEnd() && known.value() == position)
            cellPositions.erase(known);
    }
    item->cell = cell;
    if (cell)
        cellPositions.insert(cell, position);
    ScheduleTableSize();
    NotifyTableChanged();
}
MR_CALL_STACK("ImageTableWidget::SetItemImageCell")

ImageTableItem* ImageTableWidget::FindItem(const Engine::ImageCell* cell) const
try
{
    if (!cell)
        return nullptr;
    // A cell without a record is not in the table as far as this method knows, and no search is
    // made.
    const auto known = cellPositions.constFind(cell);
    if (known == cellPositions.constEnd())
        return nullptr;
    // The record is a hint: the item there must still hold the cell, because inserted, removed or
    // swapped rows and columns do not update it.
    ImageTableItem* item = Item(known.value().x(), known.value().y());
    if (item && item->cell == cell)
        return item;
    // Rows or columns have moved since: look for the cell.
    for (int r = 0; r < rowCount(); ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
        {
            item = Item(r, c);
            if (item && item->cell == cell)
            {
                // Recording the position found lets the next call succeed without a search.
                cellPositions.insert(cell, QPoint(r, c));
                return item;
            }
        }
    }
    // The cell is no longer shown, so dropping its record spares later calls the search.
    cellPositions.remove(cell);
    return nullptr;
}
MR_CALL_STACK("ImageTableWidget::FindItem")

QList<ImageTableItem*> ImageTableWidget::SelectedItems() const
try
{
    // Qt returns selected indexes in no set order. Sorting them by row, then column, makes drags,
    // opening and reloading follow the reading order.
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    std::sort(indexes.begin(), indexes.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    QList<ImageTableItem*> items;
    for (const QModelIndex& index : indexes)
    {
        if (ImageTableItem* item = Item(index.row(), index.column()))
            items.append(item);
    }
    return items;
}
MR_CALL_STACK("ImageTableWidget::SelectedItems")

int ImageTableWidget::GetImageCount() const
try
{
    int count = 0;
    for (int r = 0; r < rowCount(); ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
        {
            const ImageTableItem* item = Item(r, c);
            if (item && item->cell)
                ++count;
        }
    }
    return count;
}
MR_CALL_STACK("ImageTableWidget::GetImageCount")

int ImageTableWidget::GetSelectedImagesCount() const
try
{
    const QList<ImageTableItem*> items = SelectedItems();
    return int(std::count_if(items.begin(), items.end(), [](const ImageTableItem* item) { return item->cell; }));
}
MR_CALL_STACK("ImageTableWidget::GetSelectedImagesCount")

QSize ImageTableWidget::GetAverageImageDimensions() const
try
{
    qint64 width = 0;
    qint64 height = 0;
    int count = 0;
    for (int r = 0; r < rowCount(); ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
        {
            const ImageTableItem* item = Item(r, c);
            if (!item || !item->cell || !item->cell->thumbnail)
                continue;
            // The average is taken over the fitted sizes, not those of the original images: 128x64
            // and 64x128 give 96x96. Fractions are cut off.
            const QSize size = GetAdjustedImageSize(item->cell->thumbnail->size(), imageBoxSize);
            width += size.width();
            height += size.height();
            ++count;
        }
    }
    // Without any thumbnail there is nothing to divide by, so a fixed size is returned.
    if (count == 0)
        return QSize(64, 64);
    return QSize(int(width / count), int(height / count));
}
MR_CALL_STACK("ImageTableWidget::GetAverageImageDimensions")

void ImageTableWidget::ClearImages()
try
{
    // One batch covers the whole table, including the selection change below. The items and their
    // keep-empty marks stay; just the borrowed cell pointers are cleared.
    BeginUpdate();
    for (int r = 0; r < rowCount(); ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
            SetItemImageCell(Item(r, c), nullptr);
    }
    clearSelection();
    EndUpdate();
}
MR_CALL_STACK("ImageTableWidget::ClearImages")

void ImageTableWidget::ClearItemDragHighlights()
try
{
    // The mark is a plain field that Qt does not watch; the viewport update in EndUpdate is what
    // makes the change visible.
    BeginUpdate();
    for (int r = 0; r < rowCount(); ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
        {
            if (ImageTableItem* item = Item(r, c))
                item->dragHighlighted = false;
        }
    }
    EndUpdate();
}
MR_CALL_STACK("ImageTableWidget::ClearItemDragHighlights")

QList<QStringList> ImageTableWidget::GetRowFilenames() const
try
{
    // Each position yields one entry, so the index in a row is the column. An image, a marked item
    // and a bare one give the file name, "KeepEmpty" and "None"; an image wins over the mark.
    QList<QStringList> rows;
    for (int r = 0; r < rowCount(); ++r)
    {
        QStringList row;
        for (int c = 0; c < columnCount(); ++c)
        {
            const ImageTableItem* item = Item(r, c);
            if (item && item->cell)
                row.append(item->cell->GetFilename());
            else if (item && item->keepEmpty)
                row.append("KeepEmpty");
            else
                row.append("None");
        }
        rows.append(row);
    }
    return rows;
}
MR_CALL_STACK("ImageTableWidget::GetRowFilenames")

ImageTableWidget* ImageTableWidget::TableOf(QObject* widget)
{
    if (!widget)
        return nullptr;
    if (auto* table = qobject_cast<ImageTableWidget*>(widget))
        return table;
    // Drags and drops land on the table's viewport.
    auto* table = qobject_cast<ImageTableWidget*>(widget->parent());
    // Other children of the table, such as its headers, do not count as the table.
    if (table && table->viewport() == widget)
        return table;
    return nullptr;
}

DragType ImageTableWidget::DetermineDragType(QWidget* source) const
try
{
    // The source is null when the drag comes from another application, which gives None. Any table
    // type other than Grid counts as a tray.
    const ImageTableWidget* sourceTable = TableOf(source);
    if (!sourceTable)
        return DragType::None;
    const bool fromGrid = sourceTable->tableType == TableType::Grid;
    const bool toGrid = tableType == TableType::Grid;
    if (fromGrid)
        return toGrid ? DragType::GridToGrid : DragType::GridToTray;
    return toGrid ? DragType::TrayToGrid : DragType::TrayToTray;
}
MR_CALL_STACK("ImageTableWidget::DetermineDragType")

void ImageTableWidget::InitiateItemDrag(const QList<ImageTableItem*>& items)
try
{
    Engine::ImageCellDrag payload;
    for (const ImageTableItem* item : items)
    {
        // Cells without a thumbnail are left out of the drag even when they are selected.
        if (item && item->cell && item->cell->thumbnail)
            payload.AddCell(item->cell);
    }
    if (payload.GetCells().isEmpty())
        return;

    QDrag* drag = payload.CreateDragObject(this);
    // exec returns once the drag has ended. Any result other than a move means the cells were not
    // taken over, so this table must keep them.
    if (drag->exec(Qt::MoveAction) != Qt::MoveAction)
        return;

    // The target has placed the cells; both tables repaint once.
    QWidget* target = qobject_cast<QWidget*>(drag->target());
    ImageTableWidget* targetTable = TableOf(target);
    // When the cells were dropped on their own table, both pointers name the same object; the
    // batches then nest and the update runs at the last EndUpdate.
    BeginUpdate();
    if (targetTable)
        targetTable->BeginUpdate();
    // The drag type is seen from the receiving side, so the target is asked, with this table as
    // the source.
    Drag_CellsMoved(payload.GetCells(), target, targetTable ? targetTable->DetermineDragType(this) : DragType::None);
    if (targetTable)
        targetTable->EndUpdate();
    EndUpdate();
    clearSelection();
}
MR_CALL_STACK("ImageTableWidget::InitiateItemDrag")

void ImageTableWidget::CreateActions()
try
{
    // Grid and tray share keys (F5, Delete): each table's commands act only
    // while the table has the focus.
    actOpenImage = new QAction(QIcon(":/res/Actions/ImageOpen.png"), tr("&Open images"), this);
    actOpenImage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actOpenImage, &QAction::triggered, this, &ImageTableWidget::OnOpenImage);
    addAction(actOpenImage);

    actReloadImage = new QAction(QIcon(":/res/Actions/ImageReload.png"), tr("&Reload images"), this);
    actReloadImage->setShortcut(QKeySequence("F5"));
    actReloadImage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actReloadImage, &QAction::triggered, this, &ImageTableWidget::OnReloadImage);
    // Qt goes by the widgets an action was added to when it matches a shortcut of this context, so
    // F5 needs this call as well as the parent.
    addAction(actReloadImage);
}
MR_CALL_STACK("ImageTableWidget::CreateActions")

void ImageTableWidget::Drop_UpdateHighlightedCells(QList<Engine::ImageCell*> cells, const QPoint& pos,
                                                   bool acceptable, DragType)
try
{
    // The outer batch lets the removal of the old marks and the setting of the new ones show in a
    // single repaint.
    BeginUpdate();
    ClearItemDragHighlights();
    // With no start item, which is also the case for a refused drop, the old marks are cleared and
    // no new ones are set.
    const ImageTableItem* start = acceptable ? ItemAtPosition(pos) : nullptr;
    if (start && !cells.isEmpty())
    {
        // The positions a drop would fill: reading order from the item, marked ones skipped.
        qsizetype marked = 0;
        int column = start->column();
        // Only the first row starts at the drop column. Three cells over column 2 of row 0 in a
        // table of three columns mark 0,2 then 1,0 and 1,1. Items that already hold an image are
        // marked too, and cells beyond the table's end mark nothing.
        for (int r = start->row(); r < rowCount() && marked < cells.size(); ++r, column = 0)
        {
            for (int c = column; c < columnCount() && marked < cells.size(); ++c)
            {
                ImageTableItem* item = Item(r, c);
                if (!item || item->keepEmpty)
                    continue;
                item->dragHighlighted = true;
                ++marked;
            }
        }
    }
    EndUpdate();
}
MR_CALL_STACK("ImageTableWidget::Drop_UpdateHighlightedCells")

void ImageTableWidget::Drag_CellsMoved(QList<Engine::ImageCell*>, QWidget*, DragType)
{
}

// The base table places nothing; ImageGrid overrides this to take the cells in.
void ImageTableWidget::Drop_DropCells(QList<Engine::ImageCell*>, const QPoint&, QWidget*, DragType)
{
}

// Any image table may be the source, this one included, and the position does not matter here.
bool ImageTableWidget::Drop_TargetAcceptable(QWidget* source, const QPoint&)
{
    return TableOf(source) != nullptr;
}

// False means there is no menu to show, and contextMenuEvent then ignores the event.
bool ImageTableWidget::PrepareContextMenu(QMenu*)
{
    return false;
}

void ImageTableWidget::OnSelectionChanged()
try
{
    const bool enable = GetSelectedImagesCount() > 0;
    // The selection signal is connected before CreateActions runs, so the actions can still be
    // null.
    if (actOpenImage)
        actOpenImage->setEnabled(enable);
    if (actReloadImage)
        actReloadImage->setEnabled(enable);
}
MR_CALL_STACK("ImageTableWidget::OnSelectionChanged")

void ImageTableWidget::OnOpenImage()
try
{
    WaitCursor waitCursor;
    for (const ImageTableItem* item : SelectedItems())
    {
        // Where the desktop has no program for one file, it has none for the others either.
        if (item->cell && !DesktopLauncher::OpenFile(item->cell->GetFilename()))
            break;
    }
}
MR_CALL_STACK("ImageTableWidget::OnOpenImage")

void ImageTableWidget::OnReloadImage()
try
{
    if (!cellEngine)
        return;
    // The files are read again as a load reads them, while the window answers; the errors are
    // reported once the load has ended.
    QList<Engine::ImageCell*> cells;
    // Positions are noted before the load, because the window handles events during it and the
    // table may change.
    QHash<const Engine::ImageCell*, QPoint> positions;
    for (const ImageTableItem* item : SelectedItems())
    {
        if (!item->cell)
            continue;
        cells.append(item->cell);
        // Here x is the column and y the row, the reverse of cellPositions; the message below
        // reads them back accordingly.
        positions.insert(item->cell, QPoint(item->column(), item->row()));
    }
    QList<Engine::ImageCell*> failed;
    bool reportErrors = false;
    // The batch holds back layout and repainting while cells are being reloaded and possibly
    // removed.
    BeginUpdate();
    {
        const UI::ImageLoadScope load(this, *cellEngine);
        if (load.IsActive())
        {
            failed = cellEngine->ReloadCells(cells);
            // This has to be asked while the scope object is alive. A load that was abandoned or
            // did not become active reports no errors.
            reportErrors = !load.IsAbandoned();
        }
    }
    // A changed file may have changed its thumbnail's size.
    ScheduleTableSize();
    EndUpdate();
    if (!reportErrors)
        return;
    // Each box names its own cell's file. The texts are made before the first box, whose event
    // loop may see cells go.
    QStringList messages;
    for (const Engine::ImageCell* cell : std::as_const(failed))
    {
        // The row comes first in the text and both numbers count from 1: row 1, column 2 is shown
        // as cell 2, 3.
        const QPoint position = positions.value(cell);
        messages << tr("Errors occurred while reloading the image of cell %1, %2:\n\n%3")
                        .arg(position.y() + 1)
                        .arg(position.x() + 1)
                        .arg(Engine::ImageCellEngine::LoadError(cell->GetFilename()));
    }
    for (const QString& message : std::as_const(messages))
        ReportError(message);
}
MR_CALL_STACK("ImageTableWidget::OnReloadImage")

void ImageTableWidget::OnCellRemoved(Engine::ImageCell* pCell)
try
{
    ImageTableItem* item = FindItem(pCell);
    if (!item)
        return;
    // The pointer is dropped at once, since painting or a tooltip would otherwise read a cell that
    // the engine has removed.
    item->cell = nullptr;
    cellPositions.remove(pCell);
    // Sizes, counts and commands follow the table's content.
    ScheduleTableSize();
    NotifyTableChanged();
}
MR_CALL_STACK("ImageTableWidget::OnCellRemoved")

void ImageTableWidget::OnCellOperation(bool bBegin)
try
{
    // The engine brackets an operation with true and false, so many removals end in one layout and
    // one notification.
    if (bBegin)
        BeginUpdate();
    else
        EndUpdate();
}
MR_CALL_STACK("ImageTableWidget::OnCellOperation")

void ImageTableWidget::mousePressEvent(QMouseEvent* event)
try
{
    // A press with Ctrl or Shift is left to the selection and notes no start for a drag.
    if ((event->buttons() & Qt::LeftButton) && event->modifiers() == Qt::NoModifier)
        dragStartPos = event->position().toPoint();
    QTableWidget::mousePressEvent(event);
}
MR_CALL_STACK("ImageTableWidget::mousePressEvent")

void ImageTableWidget::mouseReleaseEvent(QMouseEvent* event)
try
{
    // Negative coordinates mean that no drag may start; mouseMoveEvent tests for them.
    dragStartPos = QPoint(-1, -1);
    QTableWidget::mouseReleaseEvent(event);
}
MR_CALL_STACK("ImageTableWidget::mouseReleaseEvent")

void ImageTableWidget::mouseMoveEvent(QMouseEvent* event)
try
{
    if ((event->buttons() & Qt::LeftButton) && event->modifiers() == Qt::NoModifier &&
        dragStartPos.x() > -1 && dragStartPos.y() > -1 && ItemAtPosition(event->position().toPoint()))
    {
        // The base class has already handled the press, so the selection includes what that press
        // selected.
        const QList<ImageTableItem*> items = SelectedItems();
        if (!items.isEmpty())
        {
            InitiateItemDrag(items);
            // The base handler is skipped, as it could go on changing the selection with the
            // mouse.
            return;
        }
    }
    QTableWidget::mouseMoveEvent(event);
}
MR_CALL_STACK("ImageTableWidget::mouseMoveEvent")

void ImageTableWidget::contextMenuEvent(QContextMenuEvent* event)
try
{
    QMenu menu;
    if (PrepareContextMenu(&menu))
    {
        menu.exec(event->globalPos());
        event->accept();
    }
    else
        event->ignore();
}
MR_CALL_STACK("ImageTableWidget::contextMenuEvent")

void ImageTableWidget::HandleCellDragMove(QDragMoveEvent* event)
{
    // Callers must have checked that cellEngine is set and that the data has the cell format.
    const Engine::ImageCellDrag payload(event->mimeData(), *cellEngine);
    auto* source = qobject_cast<QWidget*>(event->source());
    const QPoint pos = event->position().toPoint();
    const bool acceptable = Drop_TargetAcceptable(source, pos);
    event->setDropAction(acceptable ? Qt::MoveAction : Qt::IgnoreAction);
    // The event is accepted even when the position is refused, with IgnoreAction as the answer. Qt
    // would otherwise stop sending moves to this table, and a better position could not be reached
    // in the same drag.
    event->accept();
    Drop_UpdateHighlightedCells(payload.GetCells(), pos, acceptable, DetermineDragType(source));
}

void ImageTableWidget::dragEnterEvent(QDragEnterEvent* event)
try
{
    if (cellEngine && event->mimeData()->hasFormat(g_MimeTypeCells))
        HandleCellDragMove(event);
    else
        QTableWidget::dragEnterEvent(event);
}
MR_CALL_STACK("ImageTableWidget::dragEnterEvent")

void ImageTableWidget::dragMoveEvent(QDragMoveEvent* event)
try
{
    if (cellEngine && event->mimeData()->hasFormat(g_MimeTypeCells))
        HandleCellDragMove(event);
    else
        QTableWidget::dragMoveEvent(event);
}
MR_CALL_STACK("ImageTableWidget::dragMoveEvent")

void ImageTableWidget::dragLeaveEvent(QDragLeaveEvent* event)
try
{
    ClearItemDragHighlights();
    QTableWidget::dragLeaveEvent(event);
}
MR_CALL_STACK("ImageTableWidget::dragLeaveEvent")

void ImageTableWidget::dropEvent(QDropEvent* event)
try
{
    if (!cellEngine || !event->mimeData()->hasFormat(g_MimeTypeCells))
    {
        QTableWidget::dropEvent(event);
        return;
    }
    auto* source = qobject_cast<QWidget*>(event->source());
    const QPoint pos = event->position().toPoint();
    // The position is tested again for the drop itself, and a refusal here keeps the source from
    // treating the drag as a move.
    if (!Drop_TargetAcceptable(source, pos))
    {
        event->ignore();
        ClearItemDragHighlights();
        return;
    }
    const Engine::ImageCellDrag payload(event->mimeData(), *cellEngine);
    if (!payload.GetCells().isEmpty())
    {
        ImageTableWidget* sourceTable = TableOf(source);
        // Placing cells can change the source table as well, so both are batched; if source and
        // target are the same table, the calls simply nest.
        BeginUpdate();
        if (sourceTable)
            sourceTable->BeginUpdate();
        Drop_DropCells(payload.GetCells(), pos, source, DetermineDragType(source));
        if (sourceTable)
            sourceTable->EndUpdate();
        EndUpdate();
    }
    // InitiateItemDrag in the source table waits for this action before it calls Drag_CellsMoved.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    ClearItemDragHighlights();
}
MR_CALL_STACK("ImageTableWidget::dropEvent")

bool ImageTableWidget::viewportEvent(QEvent* event)
try
{
    if (event->type() != QEvent::ToolTip)
        return QTableWidget::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    if (const ImageTableItem* item = ItemAtPosition(help->pos()))
    {
        // The rectangle makes Qt hide the tooltip as soon as the mouse leaves the item.
        QToolTip::showText(help->globalPos(), item->GetToolTip(), viewport(),
                           visualItemRect(item));
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    // Returning true keeps the base class from handling the tooltip event as well.
    return true;
}
MR_CALL_STACK("ImageTableWidget::viewportEvent")

} // namespace UI::Controls
