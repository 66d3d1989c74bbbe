#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTableWidget>

#include "ui/controls/ImageTableDelegate.h"
#include "ui/controls/ImageTableItem.h"

class QAction;
class QMenu;

namespace Engine
{
class ImageCell;
class ImageCellEngine;
} // namespace Engine

namespace UI::Controls
{

enum class TableType
{
    Grid = 0,
    Tray = 1
};

// The kind of a cell drag, from the table where it started to the one under the cursor.
enum class DragType
{
    None = 0,
    GridToTray = 1,
    TrayToGrid = 2,
    GridToGrid = 3,
    TrayToTray = 4
};

// Common base of the image grid and the image tray: a table whose positions show
// image cells of the engine (borrowed, never owned) as thumbnails with name bars.
class ImageTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    // Takes the engine of the application object in g_Core; a table made
    // without one (a form shown on its own) stays an empty table.
    explicit ImageTableWidget(QWidget* parent = nullptr);
    ~ImageTableWidget() override;

    bool InitImageTable(TableType type);

    // Repaint batching; nests. Re-sizing and change notices asked for inside a
    // batch are carried out once, by the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    int GetUpdateCount() const { return updateCount; }

    void SetImageSize(int size);
    int GetImageSize() const { return imageBoxSize; }
    void SetCompactView(bool compact);
    bool IsCompactView() const { return compactView; }
    TableType GetTableType() const { return tableType; }
    Engine::ImageCellEngine* GetCellEngine() const { return cellEngine; }
    ImageTableDelegate& GetDelegate() { return delegate; }

    ImageTableItem* CreateItem(int row, int column);
    ImageTableItem* Item(int row, int column) const;
    ImageTableItem* ItemAtPosition(const QPoint& viewportPos) const;
    void SetItemImageCell(ImageTableItem* item, Engine::ImageCell* cell);
    ImageTableItem* FindItem(const Engine::ImageCell* cell) const;
    QList<ImageTableItem*> SelectedItems() const;
    int GetImageCount() const;
    int GetSelectedImagesCount() const;
    QSize GetAverageImageDimensions() const;
    void ClearImages();
    void ClearItemDragHighlights();
    // One list per row: file names, "KeepEmpty" for marked empty positions, "None" otherwise.
    QList<QStringList> GetRowFilenames() const;
    DragType DetermineDragType(QWidget* source) const;
    void InitiateItemDrag(const QList<ImageTableItem*>& items);
    void CreateActions();

    QAction* GetOpenImageAction() const { return actOpenImage; }
    QAction* GetReloadImageAction() const { return actReloadImage; }

    // The image table that a drag source or target widget belongs to (the table
    // itself or its viewport), or none.
    static ImageTableWidget* TableOf(QObject* widget);

    // What a drop of cells does; the grid and the tray decide. Positions are in
    // viewport coordinates.
    virtual void Drop_UpdateHighlightedCells(QList<Engine::ImageCell*> cells, const QPoint& pos,
                                             bool acceptable, DragType type);
    virtual void Drag_CellsMoved(QList<Engine::ImageCell*> cells, QWidget* target, DragType type);
    virtual void Drop_DropCells(QList<Engine::ImageCell*> cells, const QPoint& pos, QWidget* source,
                                DragType type);
    virtual bool Drop_TargetAcceptable(QWidget* source, const QPoint& pos);
    virtual void RecalculateTableSize();
    virtual bool PrepareContextMenu(QMenu* menu);

signals:
    void Sig_ImageTableChanged();

public slots:
    virtual void OnSelectionChanged();
    void OnOpenImage();
    void OnReloadImage();
    void OnCellRemoved(Engine::ImageCell* pCell);
    void OnCellOperation(bool bBegin);

protected:
    // Re-sizes now, or at the end of the current batch.
    void ScheduleTableSize();
    // Emits Sig_ImageTableChanged now, or once at the end of the current batch.
    void NotifyTableChanged();
    void ReportError(const QString& message);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    TableType tableType = TableType::Grid;
    ImageTableDelegate delegate;
    bool compactView = false;
    Engine::ImageCellEngine* cellEngine;
    int imageBoxSize = 128;
    int updateCount = 0;
    QPoint dragStartPos{-1, -1};
    QAction* actOpenImage = nullptr;
    QAction* actReloadImage = nullptr;

private:
    void HandleCellDragMove(QDragMoveEvent* event);

    void OnItemSelectionChanged();

    // Where each shown cell was last put, so that finding a cell's item does not
    // scan the whole table. Every item that holds a cell got it through
    // SetItemImageCell, which records it; entries may be stale after rows or
    // columns went away, and are checked before use.
    mutable QHash<const Engine::ImageCell*, QPoint> cellPositions;

    bool pendingTableSize = false;
    bool pendingTableChanged = false;
    bool pendingSelectionChanged = false;
};

} // namespace UI::Controls
