/*
 * Creates, reloads, moves and deletes image cells, and tells the tables about it through signals.
 * A load hands its file names to an ImageCellLoader, whose workers call ReadImage; the engine's
 * thread then waits for each result in turn, builds the cell, gives it an id and puts it into the
 * basket or the tray. The two lists own the cells, while the id table only finds them again, so a
 * cell must leave the table before it is deleted. Events are processed during each wait, so code
 * after a wait cannot assume that a cell seen before it still exists.
 */
#include "engine/ImageCellEngine.h"

#include <QRandomGenerator>
#include <QThread>

#include <memory>
#include <utility>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/MosrInterface.h"
#include "engine/ImageCellLoader.h"

namespace Engine
{

namespace
{

// Makes a loader the one that AbandonLoad reaches, for the lifetime of the object.
class ActiveLoader
{
public:
    // An event handler that runs during a wait may start another load. The exchange remembers the
    // loader that was active before, so AbandonLoad reaches the innermost load, and the destructor
    // hands back the outer one, or null.
    ActiveLoader(ImageCellLoader*& active, ImageCellLoader& loader)
        : active(active), outer(std::exchange(active, &loader))
    {
    }
    ~ActiveLoader() { active = outer; }
    ActiveLoader(const ActiveLoader&) = delete;
    ActiveLoader& operator=(const ActiveLoader&) = delete;

private:
    ImageCellLoader*& active;
    ImageCellLoader* const outer;
};

} // namespace

ImageCellEngine::ImageCellEngine()
    // Ids start at a random value, so that those of another running program
    // are unlikely to mean anything here.
    : nextCellId(QRandomGenerator::global()->bounded(1, 1 << 30))
    , conversionProgram(Core::MosrInterface::GetProgramPath())
{
}

ImageCellEngine::~ImageCellEngine()
{
    // Both calls still emit their cleared signals, so connected receivers hear of the end of the
    // cells before these are deleted.
    ClearBasket();
    ClearTray();
}

bool ImageCellEngine::CreateCells(const QList<QStringList>& rows)
try
{
    emit Sig_Operation(true);
    errors.clear();
    QList<NewCell> newCells;
    for (int i = 0; i < rows.size(); ++i)
    {
        const QStringList& row = rows.at(i);
        for (int j = 0; j < row.size(); ++j)
        {
            const QString& entry = row.at(j);
            if (entry.compare("None", Qt::CaseInsensitive) == 0 ||
                entry.compare("KeepEmpty", Qt::CaseInsensitive) == 0)
                continue;
            // Skipped entries still count in j, which keeps the gaps: the row "a.png", "None",
            // "b.png" fills columns 0 and 2.
            newCells.append({entry, i, j});
        }
    }
    const bool result = CreateCellBatch(newCells);
    emit Sig_Operation(false);
    return result;
}
MR_CALL_STACK("ImageCellEngine::CreateCells")

bool ImageCellEngine::CreateCells(const QStringList& files, int rows, int columns)
try
{
    emit Sig_Operation(true);
    errors.clear();
    QList<NewCell> newCells;
    newCells.reserve(files.size());
    // A grid without rows or columns takes no file.
    bool toGrid = rows > 0 && columns > 0;
    for (int k = 0; k < files.size(); ++k)
    {
        // A position of -1, -1 sends the file to the tray in CreateLoadedCell.
        int row = -1;
        int column = -1;
        if (toGrid)
        {
            // With 2 rows and 3 columns, file 4 lands in row 1, column 1. File 6 gives 6 / 3 = 2,
            // which is no row of the grid, so it and all files after it go to the tray.
            if (k / columns < rows)
            {
                row = k / columns;
                column = k % columns;
            }
            else
                toGrid = false;
        }
        newCells.append({files.at(k), row, column});
    }
    const bool result = CreateCellBatch(newCells);
    emit Sig_Operation(false);
    return result;
}
MR_CALL_STACK("ImageCellEngine::CreateCells")

bool ImageCellEngine::CreateCellBatch(const QList<NewCell>& newCells)
try
{
    QStringList files;
    files.reserve(newCells.size());
    for (const NewCell& newCell : newCells)
        files.append(newCell.file);
    // Workers read the files; the cells are made here in order, so that cells, signals and
    // error texts come in the order of the files.
    ImageCellLoader loader(files, ImageCellLoader::AvailableCores(), DecodeMemoryGate::DefaultBudget(),
                           [this](const QString& file, DecodeMemoryGate* gate) { return ReadImage(file, gate); });
    // Declared after the loader and so destroyed before it: activeLoader never points to a loader
    // that is gone, even when an exception leaves the function.
    const ActiveLoader active(activeLoader, loader);
    const int total = int(newCells.size());
    if (total > 0)
        emit Sig_LoadProgress(0, total);
    bool result = true;
    for (qsizetype k = 0; k < newCells.size(); ++k)
    {
        bool abandoned = false;
        // A file that fails only turns the result false and the batch goes on; a load given up
        // ends it, and the cells made so far stay.
        if (!CreateLoadedCell(loader, k, newCells.at(k), &abandoned))
            result = false;
        if (abandoned)
            break;
        emit Sig_LoadProgress(int(k + 1), total);
    }
    return result;
}
MR_CALL_STACK("ImageCellEngine::CreateCells")

ImageCell* ImageCellEngine::CreateCell(const QString& file, int row, int column)
try
{
    errors.clear();
    ImageCellLoader loader({file}, 1, DecodeMemoryGate::DefaultBudget(),
                           [this](const QString& name, DecodeMemoryGate* gate) { return ReadImage(name, gate); });
    const ActiveLoader active(activeLoader, loader);
    emit Sig_LoadProgress(0, 1);
    bool abandoned = false;
    ImageCell* cell = CreateLoadedCell(loader, 0, {file, row, column}, &abandoned);
    // A file that could not be loaded counts as done too; only a load given up leaves the progress
    // at 0.
    if (!abandoned)
        emit Sig_LoadProgress(1, 1);
    return cell;
}
MR_CALL_STACK("ImageCellEngine::CreateCell")

QList<ImageCell*> ImageCellEngine::ReloadCells(const QList<ImageCell*>& cells)
try
{
    errors.clear();
    // The cells are found again by their ids once their files are read: one may have gone.
    QStringList files;
    QList<qint32> ids;
    for (ImageCell* cell : cells)
    {
        // Cells that are not registered here are left out: their id is 0 or finds no cell or a
        // different one. The two lists grow together, so one index serves both.
        if (cell && !cell->GetFilename().isEmpty() && FindCell(cell->GetCellId()) == cell)
        {
            files.append(cell->GetFilename());
            ids.append(cell->GetCellId());
        }
    }
    ImageCellLoader loader(files, ImageCellLoader::AvailableCores(), DecodeMemoryGate::DefaultBudget(),
                           [this](const QString& file, DecodeMemoryGate* gate) { return ReadImage(file, gate); });
    const ActiveLoader active(activeLoader, loader);
    const int total = int(files.size());
    if (total > 0)
        emit Sig_LoadProgress(0, total);
    QList<ImageCell*> failed;
    for (qsizetype k = 0; k < files.size(); ++k)
    {
        // The cells not reached yet keep their present thumbnails.
        if (!loader.WaitFor(k, true))
            break;
        LoadedImage image = loader.Take(k);
        ImageCell* cell = FindCell(ids.at(k));
        // The name is compared as well, because a handler may have given the cell another file
        // during the wait; the picture read for the old one is then dropped.
        if (cell && cell->GetFilename() == files.at(k))
        {
            // TakeLoadedImage returns early on a failed read without touching the thumbnail, so
            // the old picture has to be released here first.
            cell->UnloadImage();
            if (!cell->TakeLoadedImage(std::move(image)))
            {
                failed.append(cell);
                AddError(LoadError(files.at(k)));
            }
        }
        emit Sig_LoadProgress(int(k + 1), total);
    }
    return failed;
}
MR_CALL_STACK("ImageCellEngine::ReloadCells")

QString ImageCellEngine::LoadError(const QString& file)
{
    return tr("The image file '%1' couldn't be loaded or doesn't exist").arg(file);
}

void ImageCellEngine::AbandonLoad()
{
    // Without a running load this does nothing.
    if (activeLoader)
        activeLoader->Abandon();
}

LoadedImage ImageCellEngine::ReadImage(const QString& file, DecodeMemoryGate* gate) const
{
    // A load that the system gave no worker reads on this thread, the window's: mosr would
    // block it there, so such a load converts nothing.
    if (QThread::currentThread() == thread())
        return ImageCell::ReadImage(file, gate);
    const QString program = conversionProgram;
    // The lambda may hold the program by reference because ReadOrConvertImage calls it before
    // returning, while the local copy still lives.
    return ImageCell::ReadOrConvertImage(file, gate, [&program, gate](const QString& source, const QString& target) {
        // A load given up ends its conversions too.
        return Core::MosrInterface(program).ConvertImage(source, target, [gate] { return gate && gate->IsStopped(); });
    });
}

ImageCell* ImageCellEngine::CreateLoadedCell(ImageCellLoader& loader, qsizetype index, const NewCell& newCell,
                                             bool* abandoned)
{
    // The wait lets events through; one of them may give the load up.
    if (!loader.WaitFor(index, true))
    {
        *abandoned = true;
        return nullptr;
    }

    // The cell is made once its file has been read, and belongs to the engine from the moment
    // it is in one of its lists; a throw before that deletes it.
    auto cell = std::make_unique<ImageCell>();
    // This also fails for a file that was read but whose thumbnail is null, because one of its
    // sides is 0.
    if (!cell->AssignLoadedImage(newCell.file, loader.Take(index)))
    {
        AddError(LoadError(newCell.file));
        return nullptr;
    }
    ImageCell* placed = cell.get();
    try
    {
        // The id is given before the move, whose own RegisterCell then finds the cell known and
        // keeps the id.
        RegisterCell(placed);
        if (newCell.row > -1 && newCell.column > -1)
            MoveToBasket(placed, newCell.row, newCell.column);
        else
            MoveToTray(placed);
    }
    catch (...)
    {
        // A receiver of the move signal may throw after the cell was appended. The list owns it by
        // then, so the local pointer must let go. Otherwise the local pointer deletes it, and its
        // id must leave the table first, or FindCell would return a dangling pointer.
        if (GetCellLocation(placed) != -1)
            cell.release();
        else
            ForgetCell(placed);
        throw;
    }
    cell.release();
    return placed;
}

ImageCell* ImageCellEngine::GetCell(int row, int column) const
try
{
    // A linear search: positions are stored in the cells alone, so there is no index to keep in
    // step when one changes.
    for (ImageCell* cell : basket)
    {
        if (cell->gridRow == row && cell->gridColumn == column)
            return cell;
    }
    return nullptr;
}
MR_CALL_STACK("ImageCellEngine::GetCell")

void ImageCellEngine::MoveToBasket(ImageCell* cell, int row, int column)
try
{
    if (!cell)
        return;
    // The position is set first, so that receivers of the signal read the new one. A cell already
    // in the basket only gets its new position, without a signal.
    cell->gridRow = row;
    cell->gridColumn = column;
    if (basket.Contains(cell))
        return;
    tray.Remove(cell);
    RegisterCell(cell);
    basket.Append(cell);
    emit Sig_MovedToBasket(cell);
}
MR_CALL_STACK("ImageCellEngine::MoveToBasket")

void ImageCellEngine::MoveToTray(ImageCell* cell)
try
{
    if (!cell)
        return;
    // Clearing the position marks the cell as outside the grid, before the signal goes out.
    cell->gridRow = -1;
    cell->gridColumn = -1;
    if (tray.Contains(cell))
        return;
    basket.Remove(cell);
    RegisterCell(cell);
    tray.Append(cell);
    emit Sig_MovedToTray(cell);
}
MR_CALL_STACK("ImageCellEngine::MoveToTray")

void ImageCellEngine::MoveToTray(int maxRow, int maxColumn)
try
{
    // From the last basket cell to the first; a cell that a receiver of the signals has
    // moved or removed meanwhile is passed over.
    const QList<ImageCell*> cells = basket.ToList();
    for (qsizetype i = cells.size() - 1; i >= 0; --i)
    {
        ImageCell* cell = cells.at(i);
        // The limits are the last row and column that stay: for a grid of 3 rows and 4 columns
        // they are 2 and 3. Contains comes first, as the fields of a deleted cell must not be
        // read.
        if (basket.Contains(cell) && (cell->gridRow > maxRow || cell->gridColumn > maxColumn))
            MoveToTray(cell);
    }
}
MR_CALL_STACK("ImageCellEngine::MoveToTray")

void ImageCellEngine::Remove(ImageCell* cell)
try
{
    if (!cell)
        return;
    if (basket.Contains(cell) || tray.Contains(cell))
    {
        // The signal goes out while the cell is still in its list, so receivers can ask for its
        // location and position. A cell in neither list is deleted without a signal. In both cases
        // the caller's pointer is invalid afterwards.
        emit Sig_Removed(cell);
        basket.Remove(cell);
        tray.Remove(cell);
    }
    ForgetCell(cell);
    delete cell;
}
MR_CALL_STACK("ImageCellEngine::Remove")

void ImageCellEngine::ClearBasket()
try
{
    // Announced before anything is deleted, so that receivers can let go of their cell pointers
    // while these are still valid.
    emit Sig_BasketCleared();
    for (ImageCell* cell : basket.TakeAll())
    {
        ForgetCell(cell);
        delete cell;
    }
}
MR_CALL_STACK("ImageCellEngine::ClearBasket")

void ImageCellEngine::ClearTray()
try
{
    // The same order as in ClearBasket: signal, then the id, then the cell.
    emit Sig_TrayCleared();
    for (ImageCell* cell : tray.TakeAll())
    {
        ForgetCell(cell);
        delete cell;
    }
}
MR_CALL_STACK("ImageCellEngine::ClearTray")

void ImageCellEngine::TakeCells(ImageCellEngine& other)
try
{
    const QList<ImageCell*> basketCells = other.basket.TakeAll();
    const QList<ImageCell*> trayCells = other.tray.TakeAll();
    emit Sig_Operation(true);
    for (ImageCell* cell : basketCells)
    {
        // Ids hold for one engine only. Forgetting the cell there sets its id to 0, and the move
        // below registers it here under a new one; drag data made with the old id does not follow
        // it.
        other.ForgetCell(cell);
        MoveToBasket(cell, cell->gridRow, cell->gridColumn);
    }
    for (ImageCell* cell : trayCells)
    {
        other.ForgetCell(cell);
        MoveToTray(cell);
    }
    emit Sig_Operation(false);
}
MR_CALL_STACK("ImageCellEngine::TakeCells")

int ImageCellEngine::GetCellLocation(const ImageCell* cell) const
{
    if (basket.Contains(cell))
        return 0;
    if (tray.Contains(cell))
        return 1;
    return -1;
}

bool ImageCellEngine::AddError(const QString& message)
{
    // The line break goes between messages, so the text neither starts nor ends with an empty
    // line. The constant false lets a caller report an error and fail in one statement.
    if (!errors.isEmpty())
        errors += '\n';
    errors += message;
    return false;
}

void ImageCellEngine::RegisterCell(ImageCell* cell)
{
    // A cell registered here keeps its id, so that moves between basket and tray leave drag data
    // valid.
    if (cell->cellId != 0 && cellIds.value(cell->cellId) == cell)
        return;
    // Skip ids still in use after the counter wrapped around.
    while (cellIds.contains(nextCellId))
        nextCellId = nextCellId == INT32_MAX ? 1 : nextCellId + 1;
    cell->cellId = nextCellId;
    cellIds.insert(nextCellId, cell);
    // After 2147483647 comes 1: adding to the largest value would overflow, and 0 is kept for
    // cells without an id.
    nextCellId = nextCellId == INT32_MAX ? 1 : nextCellId + 1;
}

void ImageCellEngine::ForgetCell(ImageCell* cell)
{
    // The entry goes only if it is this very cell's, since a cell of another engine may carry the
    // same number.
    if (cell->cellId != 0 && cellIds.value(cell->cellId) == cell)
        cellIds.remove(cell->cellId);
    cell->cellId = 0;
}

} // namespace Engine
