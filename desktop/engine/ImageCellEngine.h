#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "engine/ImageCell.h"
#include "engine/ImageCellList.h"

namespace Engine
{

class ImageCellLoader;

// Owns every image cell of the program: the basket holds the cells placed in the
// grid, the tray the spare ones. Every change is announced by a signal, delivered
// synchronously inside the operation. Moving and removing a cell and telling where it
// lies take constant time, so that every operation takes time linear in the number of
// cells; the creations read their files on all processor cores.
//
// A file that the image reader cannot decode is converted by mosr once, on the worker that reads
// it, and a reload reads its files the same way: the calling thread never runs mosr. While a
// creation waits for a file, the events of the calling thread are processed, so that
// the user interface keeps repainting and answering the system: the caller keeps the user's
// input away meanwhile (the main window disables itself), and may give the load up.
class ImageCellEngine : public QObject
{
    Q_OBJECT

public:
    ImageCellEngine();
    ~ImageCellEngine() override;

    // Each creation and each reload starts the error text afresh (GetErrors): it then holds one
    // line for each file of that call that could not be loaded (LoadError).

    // Grid rows of a project; "None" and "KeepEmpty" leave their position empty.
    bool CreateCells(const QList<QStringList>& rows);
    // Files placed row by row into a rows x columns grid, the rest into the tray;
    // with rows or columns below 1 every file goes to the tray.
    bool CreateCells(const QStringList& files, int rows, int columns);
    ImageCell* CreateCell(const QString& file, int row, int column);
    // Reads the files of the cells again (after they changed on disk) as a creation reads its
    // files, and gives the cells whose file could not be loaded: those are left without a
    // thumbnail. Cells without a file, and cells that leave the engine meanwhile, are passed
    // over; a load given up ends the reload.
    QList<ImageCell*> ReloadCells(const QList<ImageCell*>& cells);
    // What the error text says of a file that could not be loaded.
    static QString LoadError(const QString& file);
    // Gives the running creation up, from an event handler that runs while it waits: files not
    // read yet are not read, and no further cell is made; the creation returns false (none).
    void AbandonLoad();
    // The program that converts the files that the image reader cannot decode (mosr from the
    // program folder unless set); set between loads.
    void SetConversionProgram(const QString& program) { conversionProgram = program; }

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
    // A batch of creations has made nLoaded of its nTotal cells (or failed to): 0 when it starts.
    void Sig_LoadProgress(int nLoaded, int nTotal);

protected:
    // Reads one file for a new cell, converting it when the image reader cannot decode it;
    // called on worker threads. On the engine's own thread it converts nothing.
    virtual LoadedImage ReadImage(const QString& file, DecodeMemoryGate* gate) const;

private:
    struct NewCell
    {
        QString file;
        int row;
        int column;
    };
    // Creates the cells in order from files read on worker threads.
    bool CreateCellBatch(const QList<NewCell>& newCells);
    // Makes the cell of the file at the index once the loader has read it, and keeps it in the
    // grid or the tray; none when the file could not be loaded (its error is added) or when the
    // load was given up.
    ImageCell* CreateLoadedCell(ImageCellLoader& loader, qsizetype index, const NewCell& newCell, bool* abandoned);
    void RegisterCell(ImageCell* cell);
    void ForgetCell(ImageCell* cell);

    ImageCellList basket;
    ImageCellList tray;
    QString errors;
    // Ids of the cells in either list; drag data carries these.
    QHash<qint32, ImageCell*> cellIds;
    qint32 nextCellId = 1;
    // The loader of the creation that runs, while it runs.
    ImageCellLoader* activeLoader = nullptr;
    QString conversionProgram;
};

} // namespace Engine
