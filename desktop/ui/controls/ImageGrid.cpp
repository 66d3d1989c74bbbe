/*
 * Shows the engine's basket cells as a table in which each item stands for one grid position and
 * may hold an image or a keep-empty mark. InitImageGrid must succeed first, since it connects the
 * engine's signals and creates the actions. User commands and drops change the engine's cells, and
 * the items are then updated either directly or by the slots for those signals. A cell's own
 * gridRow and gridColumn decide where it appears when the grid is populated again, so code that
 * moves an image must keep cell and item in step.
 */
#include "ui/controls/ImageGrid.h"

#include <QAction>
#include <QFileDialog>
#include <QHash>
#include <QMenu>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "engine/ImageCell.h"
#include "engine/ImageCellEngine.h"
#include "ui/ImageLoadScope.h"

namespace UI::Controls
{

namespace
{

// A null action is simply left out. The separators around it are still added, but QMenu by default
// shows neighbouring separators as one.
void AddWindowAction(QMenu* menu, QAction* action)
{
    if (action)
        menu->addAction(action);
}

} // namespace

ImageGrid::ImageGrid(QWidget* parent) : ImageTableWidget(parent)
{
}

ImageGrid::~ImageGrid() = default;

bool ImageGrid::InitImageGrid()
try
{
    // The base table has to be set up first, because the connections below use cellEngine.
    if (!InitImageTable(TableType::Grid))
        return false;
    connect(cellEngine, &Engine::ImageCellEngine::Sig_MovedToTray, this, &ImageGrid::OnMovedToTray);
    connect(cellEngine, &Engine::ImageCellEngine::Sig_BasketCleared, this, &ImageGrid::OnBasketCleared);
    connect(this, &QTableWidget::cellDoubleClicked, this, &ImageGrid::OnItemDoubleClicked);
    CreateActions();
    // Gives the new actions their first enabled and checked state, so it has to follow
    // CreateActions.
    OnSelectionChanged();
    return true;
}
MR_CALL_STACK("ImageGrid::InitImageGrid")

void ImageGrid::CreateActions()
try
{
    // Like the table's own commands, these act only while the grid has the focus.
    actSelectImage = new QAction(QIcon(":/res/Actions/GridSelectImage.png"), tr("&Select images..."), this);
    actSelectImage->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actSelectImage, &QAction::triggered, this, &ImageGrid::OnSelectImage);
    addAction(actSelectImage);

    actKeepEmpty = new QAction(tr("&Keep empty"), this);
    // As the action is checkable, triggered hands its new state to OnKeepEmpty. Calling setChecked
    // from code does not emit triggered, so OnSelectionChanged can update the tick without
    // changing any item.
    actKeepEmpty->setCheckable(true);
    actKeepEmpty->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actKeepEmpty, &QAction::triggered, this, &ImageGrid::OnKeepEmpty);
    addAction(actKeepEmpty);

    actMoveToTray = new QAction(QIcon(":/res/Actions/GridMoveToTray.png"), tr("Move to &tray"), this);
    actMoveToTray->setShortcut(QKeySequence(tr("Ctrl+T")));
    actMoveToTray->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actMoveToTray, &QAction::triggered, this, &ImageGrid::OnMoveToTray);
    addAction(actMoveToTray);

    actClearImages = new QAction(QIcon(":/res/Actions/GridClearCell.png"), tr("&Clear images"), this);
    actClearImages->setShortcut(QKeySequence::Delete);
    actClearImages->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actClearImages, &QAction::triggered, this, &ImageGrid::OnClearImages);
    addAction(actClearImages);
}
MR_CALL_STACK("ImageGrid::CreateActions")

void ImageGrid::SetWindowActions(QAction* gridCompound, QAction* gridCreate, QAction* gridFlipHorz,
                                 QAction* gridFlipVert, QAction* gridClearImages)
{
    // These actions are only remembered for the context menu; the grid neither connects them nor
    // changes their state here.
    windowGridCompound = gridCompound;
    windowGridCreate = gridCreate;
    windowGridFlipHorz = gridFlipHorz;
    windowGridFlipVert = gridFlipVert;
    windowGridClearImages = gridClearImages;
}

bool ImageGrid::Resize(int rows, int columns, bool populate)
try
{
    WaitCursor waitCursor;
    // A size below 1 is refused before anything is touched, so the present grid stays as it is.
    if (rows <= 0 || columns <= 0)
        return false;
    BeginUpdate();
    // Rebuilding the items drops every keep-empty mark; the cells keep their positions.
    setRowCount(0);
    setColumnCount(0);
    setRowCount(rows);
    setColumnCount(columns);
    bool result = true;
    // The first item that cannot be created ends both loops and makes the result false.
    for (int r = 0; r < rows && result; ++r)
    {
        for (int c = 0; c < columns && result; ++c)
        {
            if (!CreateItem(r, c))
                result = false;
        }
    }
    ScheduleTableSize();
    NotifyTableChanged();
    // Without populate the new items are not filled here, and PopulateEntireGrid has to be called
    // to show the basket's images.
    if (populate)
        PopulateEntireGrid();
    EndUpdate();
    return result;
}
MR_CALL_STACK("ImageGrid::Resize")

void ImageGrid::PopulateEntireGrid()
try
{
    WaitCursor waitCursor;
    BeginUpdate();
    // The first basket cell of each position, as the engine's GetCell finds it,
    // looked up once for the whole grid.
    QHash<QPair<int, int>, Engine::ImageCell*> cells;
    for (Engine::ImageCell* cell : cellEngine->GetBasketCells())
    {
        const QPair<int, int> position(cell->gridRow, cell->gridColumn);
        // QHash::insert would replace an earlier entry, so the test is what lets the first of two
        // cells with the same position win.
        if (!cells.contains(position))
            cells.insert(position, cell);
    }
    for (int r = 0; r < rowCount(); ++r)
    {
        // A position without a basket cell receives null, which also clears an image left there
        // from before.
        for (int c = 0; c < columnCount(); ++c)
            SetItemImageCell(Item(r, c), cells.value(QPair<int, int>(r, c), nullptr));
    }
    // Cells outside the grid go to the tray in one batch.
    cellEngine->BeginOperation();
    // The arguments are the last valid row and column, not the counts: a grid of 3 rows and 4
    // columns passes 2 and 3.
    cellEngine->MoveToTray(rowCount() - 1, columnCount() - 1);
    cellEngine->EndOperation();
    EndUpdate();
}
MR_CALL_STACK("ImageGrid::PopulateEntireGrid")

void ImageGrid::SetKeepEmptyCells(const QList<QStringList>& rows)
try
{
    // Call this after Resize, which drops the marks. Entries without an item are ignored, and
    // items without an entry keep their present mark. Any text other than "KeepEmpty", compared
    // without regard to case, removes the mark.
    for (int r = 0; r < rows.size(); ++r)
    {
        const QStringList& row = rows.at(r);
        for (int c = 0; c < row.size(); ++c)
        {
            if (ImageTableItem* item = Item(r, c))
                item->keepEmpty = row.at(c).compare("KeepEmpty", Qt::CaseInsensitive) == 0;
        }
    }
}
MR_CALL_STACK("ImageGrid::SetKeepEmptyCells")

void ImageGrid::FlipVertically()
try
{
    WaitCursor waitCursor;
    BeginUpdate();
    const int columns = columnCount();
    // Swaps columns, mirroring the grid left to right. Stopping at half the width keeps pairs from
    // being swapped back: with 5 columns, 0 and 4 then 1 and 3 change places, and column 2 stays.
    for (int c = 0; c < columns / 2; ++c)
    {
        for (int r = 0; r < rowCount(); ++r)
            FlipItems(r, c, r, columns - 1 - c);
    }
    EndUpdate();
}
MR_CALL_STACK("ImageGrid::FlipVertically")

void ImageGrid::FlipHorizontally()
try
{
    WaitCursor waitCursor;
    BeginUpdate();
    const int rows = rowCount();
    // Swaps rows, mirroring the grid top to bottom. With 4 rows, 0 and 3 then 1 and 2 change
    // places; the middle row of an odd count stays.
    for (int r = 0; r < rows / 2; ++r)
    {
        for (int c = 0; c < columnCount(); ++c)
            FlipItems(r, c, rows - 1 - r, c);
    }
    EndUpdate();
}
MR_CALL_STACK("ImageGrid::FlipHorizontally")

void ImageGrid::FlipItems(int row1, int column1, int row2, int column2)
try
{
    ImageTableItem* first = Item(row1, column1);
    ImageTableItem* second = Item(row2, column2);
    if (!first || !second)
        return;
    // Both cells are read before either item is changed, since the first SetItemImageCell call
    // below replaces what first holds.
    Engine::ImageCell* a = first->cell;
    Engine::ImageCell* b = second->cell;
    // The cell's stored position must change together with the items, or the next
    // PopulateEntireGrid would put the images back where they were.
    if (a)
    {
        a->gridRow = row2;
        a->gridColumn = column2;
    }
    if (b)
    {
        b->gridRow = row1;
        b->gridColumn = column1;
    }
    SetItemImageCell(first, b);
    SetItemImageCell(second, a);
    // The marks travel with their positions' contents, so a gap kept empty on one side ends up on
    // the other.
    std::swap(first->keepEmpty, second->keepEmpty);
}
MR_CALL_STACK("ImageGrid::FlipItems")

bool ImageGrid::Drop_TargetAcceptable(QWidget* source, const QPoint& pos)
try
{
    // Beyond the base table's conditions, the cursor must be over an item, because Drop_DropCells
    // needs one to start from.
    return ImageTableWidget::Drop_TargetAcceptable(source, pos) && ItemAtPosition(pos);
}
MR_CALL_STACK("ImageGrid::Drop_TargetAcceptable")

void ImageGrid::Drop_DropCells(QList<Engine::ImageCell*> cells, const QPoint& pos, QWidget*, DragType type)
try
{
    if (type != DragType::TrayToGrid && type != DragType::GridToGrid)
        return;
    const ImageTableItem* start = ItemAtPosition(pos);
    if (!start)
        return;

    // Reading order from the item under the cursor, marked positions skipped;
    // cells left over when the grid ends stay where they were.
    qsizetype next = 0;
    // Only the first row starts at the drop column; the loop resets column to 0 for later rows. In
    // a grid of 3 columns, four cells dropped at row 0, column 1 go to (0,1), (0,2), (1,0) and
    // (1,1) if none of these is marked.
    int column = start->column();
    for (int r = start->row(); r < rowCount() && next < cells.size(); ++r, column = 0)
    {
        for (int c = column; c < columnCount() && next < cells.size(); ++c)
        {
            ImageTableItem* target = Item(r, c);
            // Skipping happens before next advances, so a marked position uses up no cell.
            if (!target || target->keepEmpty)
                continue;
            Engine::ImageCell* cell = cells.at(next++);
            if (type == DragType::TrayToGrid)
            {
                // The position's former cell goes to the end of the tray.
                if (target->cell)
                    cellEngine->MoveToTray(target->cell);
                // The former cell has left by now, so two basket cells do not claim the same
                // position.
                cellEngine->MoveToBasket(cell, r, c);
                SetItemImageCell(target, cell);
                continue;
            }
            // Within the grid the dragged cell swaps places with the target's.
            ImageTableItem* source = FindItem(cell);
            // A cell dropped on its own position counts as placed and nothing moves. The source is
            // looked up anew for each cell, because an earlier swap in the same drop may have
            // moved it.
            if (source == target)
                continue;
            // Must be read before the target is overwritten. If A from (0,0) is dropped on B at
            // (1,2), A takes (1,2) and B takes (0,0); if the target was empty, displaced is null
            // and the source item becomes empty.
            Engine::ImageCell* displaced = target->cell;
            cellEngine->MoveToBasket(cell, r, c);
            SetItemImageCell(target, cell);
            if (source)
            {
                if (displaced)
                    cellEngine->MoveToBasket(displaced, source->row(), source->column());
                SetItemImageCell(source, displaced);
            }
            else if (displaced)
            {
                // Nowhere to swap to: the displaced cell must not vanish from view.
                cellEngine->MoveToTray(displaced);
            }
        }
    }
}
MR_CALL_STACK("ImageGrid::Drop_DropCells")

bool ImageGrid::PrepareContextMenu(QMenu* menu)
try
{
    menu->addAction(actSelectImage);
    menu->addAction(actOpenImage);
    menu->addSeparator();
    AddWindowAction(menu, windowGridCompound);
    menu->addSeparator();
    AddWindowAction(menu, windowGridCreate);
    menu->addSeparator();
    AddWindowAction(menu, windowGridFlipHorz);
    AddWindowAction(menu, windowGridFlipVert);
    menu->addSeparator();
    menu->addAction(actKeepEmpty);
    menu->addSeparator();
    menu->addAction(actReloadImage);
    menu->addSeparator();
    menu->addAction(actMoveToTray);
    menu->addSeparator();
    AddWindowAction(menu, windowGridClearImages);
    menu->addAction(actClearImages);
    // The default entry matches a double click, which also leads to SelectImageForItem.
    menu->setDefaultAction(actSelectImage);
    return true;
}
MR_CALL_STACK("ImageGrid::PrepareContextMenu")

int ImageGrid::GetSelectedKeepEmptyCount() const
try
{
    int count = 0;
    for (const ImageTableItem* item : SelectedItems())
    {
        if (item->keepEmpty)
            ++count;
    }
    return count;
}
MR_CALL_STACK("ImageGrid::GetSelectedKeepEmptyCount")

void ImageGrid::OnSelectionChanged()
try
{
    const QList<ImageTableItem*> items = SelectedItems();
    const int selected = int(items.size());
    const int images = GetSelectedImagesCount();
    const int marked = GetSelectedKeepEmptyCount();
    // One test is enough for all four actions, since CreateActions makes them together.
    if (actSelectImage)
    {
        actSelectImage->setEnabled(selected > 0);
        actKeepEmpty->setEnabled(selected > 0);
        // The tick needs every selected item to be marked. With 2 of 3 marked it is off, so
        // triggering the action marks all three.
        actKeepEmpty->setChecked(selected > 0 && marked == selected);
        actMoveToTray->setEnabled(images > 0);
        actClearImages->setEnabled(images > 0);
    }
    ImageTableWidget::OnSelectionChanged();
}
MR_CALL_STACK("ImageGrid::OnSelectionChanged")

void ImageGrid::SelectImageForItem(ImageTableItem* item)
try
{
    if (!item)
        return;
    // Rows and columns are shown to the user counting from 1. A cancelled dialog returns an empty
    // name, and the item keeps its image.
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Select the input image for cell %1, %2").arg(item->row() + 1).arg(item->column() + 1),
        QString(), Utils::GetImageFileFilters(false) + ";;All files (*.*)");
    if (!file.isEmpty())
        AssignImageToItem(item, file);
}
MR_CALL_STACK("ImageGrid::SelectImageForItem")

bool ImageGrid::AssignImageToItem(ImageTableItem* item, const QString& file)
try
{
    Engine::ImageCell* cell = nullptr;
    bool abandoned = false;
    {
        // The inner block ends the load scope before an error is reported, which is why cell and
        // abandoned are declared outside it.
        const UI::ImageLoadScope load(this, *cellEngine);
        // A load that could not become active returns before the grid or the engine's cells are
        // touched, and without a message.
        if (!load.IsActive())
            return false;
        BeginUpdate();
        // The new cell is made first, so that a file that cannot be loaded leaves
        // the position's image in place.
        cell = cellEngine->CreateCell(file, item->row(), item->column());
        if (cell)
        {
            if (item->cell)
                cellEngine->Remove(item->cell);
            SetItemImageCell(item, cell);
        }
        EndUpdate();
        abandoned = load.IsAbandoned();
    }
    // An abandoned load is not reported as an error, though the result is still false when no cell
    // was made.
    if (!cell && !abandoned)
    {
        ReportError(tr("Errors occurred while assigning the image to cell %1, %2:\n\n%3")
                        .arg(item->row() + 1)
                        .arg(item->column() + 1)
                        .arg(cellEngine->GetErrors()));
    }
    return cell != nullptr;
}
MR_CALL_STACK("ImageGrid::AssignImageToItem")

void ImageGrid::OnItemDoubleClicked(int nRow, int nCol)
try
{
    if (ImageTableItem* item = Item(nRow, nCol))
        SelectImageForItem(item);
}
MR_CALL_STACK("ImageGrid::OnItemDoubleClicked")

void ImageGrid::OnSelectImage()
try
{
    WaitCursor waitCursor;
    // Each selected item gets its own file dialog, and cancelling one goes on to the next.
    for (ImageTableItem* item : SelectedItems())
        SelectImageForItem(item);
}
MR_CALL_STACK("ImageGrid::OnSelectImage")

void ImageGrid::OnKeepEmpty(bool bChecked)
try
{
    WaitCursor waitCursor;
    cellEngine->BeginOperation();
    for (ImageTableItem* item : SelectedItems())
    {
        // A marked position holds no image, so marking sends its image to the tray first. Removing
        // the mark does not bring that image back.
        if (bChecked && item->cell)
        {
            cellEngine->MoveToTray(item->cell);
            SetItemImageCell(item, nullptr);
        }
        item->keepEmpty = bChecked;
    }
    // Needed even when no image moved, because the marks themselves have changed.
    NotifyTableChanged();
    cellEngine->EndOperation();
}
MR_CALL_STACK("ImageGrid::OnKeepEmpty")

void ImageGrid::OnMoveToTray()
try
{
    WaitCursor waitCursor;
    cellEngine->BeginOperation();
    for (const ImageTableItem* item : SelectedItems())
    {
        // Only the engine is told here; the item is emptied by OnMovedToTray, which answers the
        // engine's signal.
        if (item->cell)
            cellEngine->MoveToTray(item->cell);
    }
    cellEngine->EndOperation();
}
MR_CALL_STACK("ImageGrid::OnMoveToTray")

void ImageGrid::OnClearImages()
try
{
    WaitCursor waitCursor;
    cellEngine->BeginOperation();
    for (const ImageTableItem* item : SelectedItems())
    {
        // The image is removed from the engine instead of being kept in the tray as in
        // OnMoveToTray.
        if (item->cell)
            cellEngine->Remove(item->cell);
    }
    cellEngine->EndOperation();
}
MR_CALL_STACK("ImageGrid::OnClearImages")

void ImageGrid::OnMovedToTray(Engine::ImageCell* pCell)
try
{
    WaitCursor waitCursor;
    BeginUpdate();
    // The grid may no longer show this cell, for instance when OnKeepEmpty has already emptied its
    // item; then nothing changes and no notification is sent.
    if (ImageTableItem* item = FindItem(pCell))
    {
        SetItemImageCell(item, nullptr);
        NotifyTableChanged();
    }
    EndUpdate();
}
MR_CALL_STACK("ImageGrid::OnMovedToTray")

void ImageGrid::OnBasketCleared()
try
{
    WaitCursor waitCursor;
    ClearImages();
}
MR_CALL_STACK("ImageGrid::OnBasketCleared")

} // namespace UI::Controls
