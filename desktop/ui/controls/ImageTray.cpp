/*
 * Shows the engine's tray images as one table row with a column per image. InitImageTray connects
 * the engine's signals to slots, and those slots add a column, take one away or empty the row. A
 * grid cell dropped here is handed to the engine, while a drag within the tray swaps cells between
 * columns directly. Files dropped from other programs go to the engine to be loaded. After the
 * columns change, RecalculateTableSize fits the minimum height to the row, and paintEvent fills an
 * empty tray with a notice.
 */
#include "ui/controls/ImageTray.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "engine/ImageCell.h"
#include "engine/ImageCellEngine.h"
#include "ui/ImageLoadScope.h"
#include "ui/controls/MainStatusBar.h"

namespace UI::Controls
{

ImageTray::ImageTray(QWidget* parent) : ImageTableWidget(parent)
{
}

ImageTray::~ImageTray() = default;

bool ImageTray::InitImageTray()
try
{
    // The steps below rely on the base set-up, so a failure ends here before any signal is
    // connected.
    if (!InitImageTable(TableType::Tray))
        return false;
    setRowCount(1);
    setColumnCount(0);
    // The height rule of the empty tray holds from the start.
    RecalculateTableSize();
    connect(cellEngine, &Engine::ImageCellEngine::Sig_MovedToTray, this, &ImageTray::OnMovedToTray);
    connect(cellEngine, &Engine::ImageCellEngine::Sig_MovedToBasket, this, &ImageTray::OnMovedToBasket);
    connect(cellEngine, &Engine::ImageCellEngine::Sig_TrayCleared, this, &ImageTray::OnTrayCleared);
    CreateActions();
    // Runs after CreateActions so that the remove action starts out matching the selection, that
    // is disabled while nothing is selected.
    OnSelectionChanged();
    return true;
}
MR_CALL_STACK("ImageTray::InitImageTray")

void ImageTray::CreateActions()
try
{
    // Delete also clears grid positions: each table's command acts only while
    // that table has the focus.
    actRemoveImages = new QAction(QIcon(":/res/Actions/ImageRemove.png"), tr("&Remove images"), this);
    actRemoveImages->setShortcut(QKeySequence::Delete);
    actRemoveImages->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actRemoveImages, &QAction::triggered, this, &ImageTray::OnRemoveImages);
    // The action must belong to the widget for its shortcut to work; being in the context menu
    // alone would not give it the tray's focus scope.
    addAction(actRemoveImages);
}
MR_CALL_STACK("ImageTray::CreateActions")

void ImageTray::SetWindowActions(QAction* trayAddImages, QAction* trayClearImages)
{
    // Held in QPointer members, which turn null if the actions are deleted, so PrepareContextMenu
    // can simply test them each time.
    windowTrayAddImages = trayAddImages;
    windowTrayClearImages = trayClearImages;
}

bool ImageTray::PrepareContextMenu(QMenu* menu)
try
{
    menu->addAction(actOpenImage);
    menu->addSeparator();
    if (windowTrayAddImages)
        menu->addAction(windowTrayAddImages);
    // If the add action is absent, two separators meet here; QMenu collapses neighbouring
    // separators by default.
    menu->addSeparator();
    menu->addAction(actReloadImage);
    menu->addSeparator();
    if (windowTrayClearImages)
        menu->addAction(windowTrayClearImages);
    menu->addAction(actRemoveImages);
    return true;
}
MR_CALL_STACK("ImageTray::PrepareContextMenu")

void ImageTray::OnSelectionChanged()
try
{
    // The action is null until CreateActions has run, and a selection change may come earlier.
    if (actRemoveImages)
        actRemoveImages->setEnabled(!SelectedItems().isEmpty());
    ImageTableWidget::OnSelectionChanged();
}
MR_CALL_STACK("ImageTray::OnSelectionChanged")

void ImageTray::AddImageCell(Engine::ImageCell* cell)
try
{
    WaitCursor waitCursor;
    BeginUpdate();
    // The old count is the index of the new last column: with three columns (0 to 2) the cell goes
    // to column 3. The column has to exist before an item is created in it.
    const int column = columnCount();
    setColumnCount(column + 1);
    SetItemImageCell(CreateItem(0, column), cell);
    EndUpdate();
}
MR_CALL_STACK("ImageTray::AddImageCell")

void ImageTray::RemoveImageCell(Engine::ImageCell* cell)
try
{
    WaitCursor waitCursor;
    BeginUpdate();
    if (ImageTableItem* item = FindItem(cell))
    {
        // The cell is detached while its item still exists, because removeColumn deletes the item
        // and shifts later columns to the left. A cell that is not in the tray leaves the table
        // unchanged.
        SetItemImageCell(item, nullptr);
        removeColumn(item->column());
        NotifyTableChanged();
    }
    EndUpdate();
}
MR_CALL_STACK("ImageTray::RemoveImageCell")

void ImageTray::OnMovedToTray(Engine::ImageCell* pCell)
try
{
    AddImageCell(pCell);
}
MR_CALL_STACK("ImageTray::AddImageCell")

void ImageTray::OnMovedToBasket(Engine::ImageCell* pCell)
try
{
    RemoveImageCell(pCell);
}
MR_CALL_STACK("ImageTray::RemoveImageCell")

void ImageTray::OnTrayCleared()
try
{
    WaitCursor waitCursor;
    // Dropping all columns deletes their items at once. Positions remembered for the cells become
    // stale, which the base class allows for by checking them before use.
    setColumnCount(0);
    ScheduleTableSize();
    NotifyTableChanged();
}
MR_CALL_STACK("ImageTray::OnTrayCleared")

void ImageTray::OnRemoveImages()
try
{
    WaitCursor waitCursor;
    // This outer batch encloses the one in each RemoveImageCell call, so size and change notices
    // are carried out once at the end, not per image.
    BeginUpdate();
    // The columns go away one by one: take the cells first.
    QList<Engine::ImageCell*> cells;
    for (const ImageTableItem* item : SelectedItems())
    {
        // Selected positions without a cell are skipped, as there is nothing to look up for them
        // later.
        if (item->cell)
            cells.append(item->cell);
    }
    for (Engine::ImageCell* cell : cells)
        RemoveImageCell(cell);
    EndUpdate();
}
MR_CALL_STACK("ImageTray::OnRemoveImages")

void ImageTray::RecalculateTableSize()
try
{
    BeginUpdate();
    ImageTableWidget::RecalculateTableSize();
    // An empty tray keeps a strip 64 pixels high, which leaves a target for drops and room for the
    // notice drawn by paintEvent.
    int height = 64;
    if (columnCount() > 0)
    {
        height = rowHeight(0);
        // Only columns that hold a cell count towards the width. Three such columns of 140 pixels
        // make 420, so a tray 400 pixels wide gets the scroll bar's height added to the row
        // height.
        int width = 0;
        for (int c = 0; c < columnCount(); ++c)
        {
            const ImageTableItem* item = Item(0, c);
            if (item && item->cell)
                width += columnWidth(c);
        }
        // Room for the scroll bar that the columns then need.
        if (width > rect().width())
            height += horizontalScrollBar()->sizeHint().height();
    }
    setMinimumHeight(height);
    EndUpdate();
}
MR_CALL_STACK("ImageTray::RecalculateTableSize")

void ImageTray::wheelEvent(QWheelEvent* event)
try
{
    const QPoint angle = event->angleDelta();
    // Purely horizontal or diagonal wheel input already has a sideways part and goes to the base
    // class unchanged.
    if (angle.y() == 0 || angle.x() != 0)
    {
        ImageTableWidget::wheelEvent(event);
        return;
    }
    // The vertical wheel scrolls the one row sideways.
    QWheelEvent sideways(event->position(), event->globalPosition(), event->pixelDelta().transposed(),
                         angle.transposed(), event->buttons(), event->modifiers(), event->phase(),
                         event->inverted(), event->source());
    ImageTableWidget::wheelEvent(&sideways);
    // The base class judged the copy, so its verdict is passed back; Qt uses it to decide whether
    // the parent widget gets the event.
    event->setAccepted(sideways.isAccepted());
}
MR_CALL_STACK("ImageTray::wheelEvent")

void ImageTray::paintEvent(QPaintEvent* event)
try
{
    ImageTableWidget::paintEvent(event);
    if (columnCount() > 0)
        return;
    // The table's content is drawn on its viewport, so the notice is painted there too, after the
    // base class has finished its own painting.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(QRect(QPoint(0, 0), size()), Qt::AlignCenter, tr("The image tray is empty"));
}
MR_CALL_STACK("ImageTray::paintEvent")

void ImageTray::dragEnterEvent(QDragEnterEvent* event)
try
{
    if (cellEngine && event->mimeData()->hasUrls())
    {
        // A copy action tells the source program that its files stay where they are. Drags without
        // URLs are cell drags and are left to the base class.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    ImageTableWidget::dragEnterEvent(event);
}
MR_CALL_STACK("ImageTray::dragEnterEvent")

void ImageTray::dragMoveEvent(QDragMoveEvent* event)
try
{
    // Qt asks again on every move, so the answer given in dragEnterEvent has to be repeated here.
    if (cellEngine && event->mimeData()->hasUrls())
    {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    ImageTableWidget::dragMoveEvent(event);
}
MR_CALL_STACK("ImageTray::dragMoveEvent")

void ImageTray::dropEvent(QDropEvent* event)
try
{
    if (!cellEngine || !event->mimeData()->hasUrls())
    {
        ImageTableWidget::dropEvent(event);
        return;
    }
    // Files from other programs are added in the order of their paths.
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        files.append(url.toLocalFile());
    if (!files.isEmpty())
    {
        // The order is by character code, so "B.png" comes before "a.png".
        files.sort(Qt::CaseSensitive);
        bool reportErrors = false;
        bool added = false;
        {
            // The inner block ends the load scope before an error or a status text is shown. An
            // abandoned load sets neither flag and so passes without a message.
            const UI::ImageLoadScope load(this, *cellEngine);
            if (load.IsActive())
            {
                const bool created = cellEngine->CreateCells(files, -1, -1);
                reportErrors = !created && !load.IsAbandoned();
                added = created && !load.IsAbandoned();
            }
        }
        if (reportErrors)
        {
            ReportError(tr("Errors occurred while adding the images to the tray:\n\n%1")
                            .arg(cellEngine->GetErrors()));
        }
        else if (added)
        {
            // Said as "Add images" says it, which also ends the show of an earlier error.
            const auto* mainWindow = qobject_cast<QMainWindow*>(window());
            if (auto* statusBar = mainWindow ? qobject_cast<MainStatusBar*>(mainWindow->statusBar()) : nullptr)
                statusBar->SetStatus(tr("%1 image(s) added to the tray").arg(files.size()), true);
        }
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
MR_CALL_STACK("ImageTray::dropEvent")

void ImageTray::Drop_UpdateHighlightedCells(QList<Engine::ImageCell*> cells, const QPoint& pos,
                                            bool acceptable, DragType type)
try
{
    // Grid cells are appended, not placed: nothing to mark.
    if (type == DragType::GridToTray)
        ClearItemDragHighlights();
    else
        ImageTableWidget::Drop_UpdateHighlightedCells(cells, pos, acceptable, type);
}
MR_CALL_STACK("ImageTray::Drop_UpdateHighlightedCells")

void ImageTray::Drop_DropCells(QList<Engine::ImageCell*> cells, const QPoint& pos, QWidget*, DragType type)
try
{
    // Only the engine is told here; the columns are added by OnMovedToTray when its signal
    // arrives.
    if (type == DragType::GridToTray)
    {
        for (Engine::ImageCell* cell : cells)
            cellEngine->MoveToTray(cell);
        return;
    }
    if (type != DragType::TrayToTray)
        return;
    const ImageTableItem* start = ItemAtPosition(pos);
    if (!start)
        return;
    // Each column from the one under the cursor swaps its cell with the next dragged one.
    qsizetype next = 0;
    // With A B C D, dropping C and D on column 0 gives C B A D and then C D A B. Dragged cells
    // left over when the columns run out stay where they are.
    for (int c = start->column(); c < columnCount() && next < cells.size(); ++c)
    {
        ImageTableItem* target = Item(0, c);
        Engine::ImageCell* cell = cells.at(next++);
        // Looked up anew each time because an earlier swap may have moved the cell. Dropping A and
        // B of A B C on column 1 gives B A C first, so B is then found in column 0, and the result
        // is C A B.
        ImageTableItem* source = FindItem(cell);
        if (!target || !source || target == source)
            continue;
        // Read before the target is overwritten, or the cell to be put in the source's place would
        // be lost.
        Engine::ImageCell* displaced = target->cell;
        SetItemImageCell(target, cell);
        if (source)
            SetItemImageCell(source, displaced);
    }
}
MR_CALL_STACK("ImageTray::Drop_DropCells")

} // namespace UI::Controls
