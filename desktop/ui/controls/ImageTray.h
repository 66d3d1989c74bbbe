#pragma once

#include <QPointer>

#include "ui/controls/ImageTableWidget.h"

namespace UI::Controls
{

// The strip of spare images under the grid: one row, one column per image,
// following the engine's tray list.
class ImageTray : public ImageTableWidget
{
    Q_OBJECT

public:
    explicit ImageTray(QWidget* parent = nullptr);
    ~ImageTray() override;

    bool InitImageTray();
    void AddImageCell(Engine::ImageCell* cell);
    void RemoveImageCell(Engine::ImageCell* cell);
    void CreateActions();

    // The main window's actions that the context menu shows. The main window
    // hands them over once its form is built; until then the menu shows the
    // tray's own commands only.
    void SetWindowActions(QAction* trayAddImages, QAction* trayClearImages);

    QAction* GetRemoveImagesAction() const { return actRemoveImages; }

    void Drop_UpdateHighlightedCells(QList<Engine::ImageCell*> cells, const QPoint& pos, bool acceptable,
                                     DragType type) override;
    void Drop_DropCells(QList<Engine::ImageCell*> cells, const QPoint& pos, QWidget* source,
                        DragType type) override;
    void RecalculateTableSize() override;
    bool PrepareContextMenu(QMenu* menu) override;

public slots:
    void OnSelectionChanged() override;
    void OnRemoveImages();
    void OnMovedToTray(Engine::ImageCell* pCell);
    void OnMovedToBasket(Engine::ImageCell* pCell);
    void OnTrayCleared();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* actRemoveImages = nullptr;

    QPointer<QAction> windowTrayAddImages;
    QPointer<QAction> windowTrayClearImages;
};

} // namespace UI::Controls
