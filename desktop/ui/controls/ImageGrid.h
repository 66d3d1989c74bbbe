#pragma once

#include <QPointer>

#include "ui/controls/ImageTableWidget.h"

namespace UI::Controls
{

// The grid of the main window: each position shows the engine's basket cell at
// that grid position; its rows become the input rows of the compound image.
class ImageGrid : public ImageTableWidget
{
    Q_OBJECT

public:
    explicit ImageGrid(QWidget* parent = nullptr);
    ~ImageGrid() override;

    bool InitImageGrid();
    bool Resize(int rows, int columns, bool populate);
    void PopulateEntireGrid();
    void SetKeepEmptyCells(const QList<QStringList>& rows);
    void FlipVertically();
    void FlipHorizontally();
    void FlipItems(int row1, int column1, int row2, int column2);
    // Asks for a file and assigns it to the item.
    void SelectImageForItem(ImageTableItem* item);
    // Gives the item a new cell for the file; the item keeps its old image when
    // the file cannot be loaded. Returns whether the file was loaded.
    bool AssignImageToItem(ImageTableItem* item, const QString& file);
    int GetSelectedKeepEmptyCount() const;
    void CreateActions();

    // The main window's actions that the context menu shows. The main window
    // hands them over once its form is built; until then the menu shows the
    // grid's own commands only.
    void SetWindowActions(QAction* gridCompound, QAction* gridCreate, QAction* gridFlipHorz,
                          QAction* gridFlipVert, QAction* gridClearImages);

    QAction* GetSelectImageAction() const { return actSelectImage; }
    QAction* GetKeepEmptyAction() const { return actKeepEmpty; }
    QAction* GetMoveToTrayAction() const { return actMoveToTray; }
    QAction* GetClearImagesAction() const { return actClearImages; }

    void Drop_DropCells(QList<Engine::ImageCell*> cells, const QPoint& pos, QWidget* source,
                        DragType type) override;
    bool Drop_TargetAcceptable(QWidget* source, const QPoint& pos) override;
    bool PrepareContextMenu(QMenu* menu) override;

public slots:
    void OnSelectionChanged() override;
    void OnSelectImage();
    void OnKeepEmpty(bool bChecked);
    void OnMoveToTray();
    void OnClearImages();
    void OnMovedToTray(Engine::ImageCell* pCell);
    void OnBasketCleared();
    void OnItemDoubleClicked(int nRow, int nCol);

private:
    QAction* actSelectImage = nullptr;
    QAction* actKeepEmpty = nullptr;
    QAction* actMoveToTray = nullptr;
    QAction* actClearImages = nullptr;

    QPointer<QAction> windowGridCompound;
    QPointer<QAction> windowGridCreate;
    QPointer<QAction> windowGridFlipHorz;
    QPointer<QAction> windowGridFlipVert;
    QPointer<QAction> windowGridClearImages;
};

} // namespace UI::Controls
