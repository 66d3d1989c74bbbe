#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "engine/ImageCell.h"
#include "engine/ImageCellList.h"

namespace Engine
{

// Owns every image cell of the program: the basket holds the cells placed in the
// grid, the tray the spare ones. Every change is announced by a signal, delivered
// synchronously inside the operation. Moving and removing a cell and telling where it
// lies take constant time, so that every operation takes time linear in the number of
// cells; the batch creations read their files on all processor cores.
class ImageCellEngine : public QObject
{
    Q_OBJECT

public:
    ImageCellEngine();
    ~ImageCellEngine() override;

    // Grid rows of a project; "None" and "KeepEmpty" leave their position empty.
    bool CreateCells(const QList<QStringList>& rows);
    // Files placed row by row into a rows x columns grid, the rest into the tray;
    // with rows or columns below 1 every file goes to the tray.
    bool CreateCells(const QStringList& files, int rows, int columns);
    ImageCell* CreateCell(const QString& file, int row, int column);

    ImageCell* GetCell(int row, int column) const;
    void MoveToBasket(ImageCell* cell, int row, int column);
    void MoveToTray(ImageCell* cell);
    void MoveToTray(int maxRow, int maxColumn);
    void Remove(ImageCell* cell);
    void ClearBasket();
    void ClearTray();
    // Takes over every cell of the other engine: its grid cells at their grid positions, then
    // its tray cells in order, after the tray cells here. The other engine is left empty. So a
    // grid can be built aside and shown only once every image of it has loaded.
    void TakeCells(ImageCellEngine& other);

    // Brackets a run of moves or removals like a batch of creations, so that the
    // tables following the engine re-size and repaint once for the whole run.
    void BeginOperation() { emit Sig_Operation(true); }
    void EndOperation() { emit Sig_Operation(false); }

    QString GetErrors() const { return errors; }
    // 0 in the basket, 1 in the tray, -1 otherwise.
    int GetCellLocation(const ImageCell* cell) const;
    bool AddError(const QString& message);

    // The cell that carries the id in this engine, or none (stale or foreign ids).
    ImageCell* FindCell(qint32 id) const { return cellIds.value(id, nullptr); }

    QList<ImageCell*> GetBasketCells() const { return basket.ToList(); }
    QList<ImageCell*> GetTrayCells() const { return tray.ToList(); }

signals:
    void Sig_Removed(Engine::ImageCell* pCell);
    void Sig_MovedToBasket(Engine::ImageCell* pCell);
    void Sig_MovedToTray(Engine::ImageCell* pCell);
    void Sig_BasketCleared();
    void Sig_TrayCleared();
    void Sig_Operation(bool bBegin);

private:
    struct NewCell
    {
        QString file;
        int row;
        int column;
    };
    // Creates the cells in order from files read on worker threads.
    bool CreateCellBatch(const QList<NewCell>& newCells);
    // Keeps a cell that has read its image, in the grid or the tray; deletes one that failed.
    ImageCell* PlaceNewCell(ImageCell* cell, bool loaded, const QString& file, int row, int column);
    void RegisterCell(ImageCell* cell);
    void ForgetCell(ImageCell* cell);

    ImageCellList basket;
    ImageCellList tray;
    QString errors;
    // Ids of the cells in either list; drag data carries these.
    QHash<qint32, ImageCell*> cellIds;
    qint32 nextCellId = 1;
};

} // namespace Engine
