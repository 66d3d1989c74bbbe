#include "engine/ImageCellEngine.h"

#include <QRandomGenerator>

#include <utility>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace Engine
{

ImageCellEngine::ImageCellEngine()
    // Ids start at a random value, so that those of another running program
    // are unlikely to mean anything here.
    : nextCellId(QRandomGenerator::global()->bounded(1, 1 << 30))
{
}

ImageCellEngine::~ImageCellEngine()
{
    ClearBasket();
    ClearTray();
}

bool ImageCellEngine::CreateCells(const QList<QStringList>& rows)
try
{
    emit Sig_Operation(true);
    errors.clear();
    bool result = true;
    for (int i = 0; i < rows.size(); ++i)
    {
        const QStringList& row = rows.at(i);
        for (int j = 0; j < row.size(); ++j)
        {
            const QString& entry = row.at(j);
            if (entry.compare("None", Qt::CaseInsensitive) == 0 ||
                entry.compare("KeepEmpty", Qt::CaseInsensitive) == 0)
                continue;
            if (!CreateCell(entry, i, j))
                result = false;
        }
    }
    emit Sig_Operation(false);
    return result;
}
MR_CALL_STACK("ImageCellEngine::CreateCells")

bool ImageCellEngine::CreateCells(const QStringList& files, int rows, int columns)
try
{
    emit Sig_Operation(true);
    errors.clear();
    bool result = true;
    // A grid without rows or columns takes no file.
    bool toGrid = rows > 0 && columns > 0;
    for (int k = 0; k < files.size(); ++k)
    {
        int row = -1;
        int column = -1;
        if (toGrid)
        {
            if (k / columns < rows)
            {
                row = k / columns;
                column = k % columns;
            }
            else
                toGrid = false;
        }
        if (!CreateCell(files.at(k), row, column))
            result = false;
    }
    emit Sig_Operation(false);
    return result;
}
MR_CALL_STACK("ImageCellEngine::CreateCells")

ImageCell* ImageCellEngine::CreateCell(const QString& file, int row, int column)
try
{
    WaitCursor waitCursor;
    auto* cell = new ImageCell;
    if (!cell->AssignImage(file))
    {
        delete cell;
        AddError(tr("The image file '%1' couldn't be loaded or doesn't exist").arg(file));
        return nullptr;
    }
    RegisterCell(cell);
    if (row > -1 && column > -1)
        MoveToBasket(cell, row, column);
    else
        MoveToTray(cell);
    return cell;
}
MR_CALL_STACK("ImageCellEngine::CreateCell")

ImageCell* ImageCellEngine::GetCell(int row, int column) const
try
{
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
    cell->gridRow = row;
    cell->gridColumn = column;
    if (basket.contains(cell))
        return;
    tray.removeOne(cell);
    RegisterCell(cell);
    basket.append(cell);
    emit Sig_MovedToBasket(cell);
}
MR_CALL_STACK("ImageCellEngine::MoveToBasket")

void ImageCellEngine::MoveToTray(ImageCell* cell)
try
{
    if (!cell)
        return;
    cell->gridRow = -1;
    cell->gridColumn = -1;
    if (tray.contains(cell))
        return;
    basket.removeOne(cell);
    RegisterCell(cell);
    tray.append(cell);
    emit Sig_MovedToTray(cell);
}
MR_CALL_STACK("ImageCellEngine::MoveToTray")

void ImageCellEngine::MoveToTray(int maxRow, int maxColumn)
try
{
    for (qsizetype i = basket.size() - 1; i >= 0; --i)
    {
        // Each move shortens the basket behind the walk only.
        ImageCell* cell = basket.at(i);
        if (cell->gridRow > maxRow || cell->gridColumn > maxColumn)
            MoveToTray(cell);
    }
}
MR_CALL_STACK("ImageCellEngine::MoveToTray")

void ImageCellEngine::Remove(ImageCell* cell)
try
{
    if (!cell)
        return;
    if (basket.contains(cell) || tray.contains(cell))
    {
        emit Sig_Removed(cell);
        basket.removeOne(cell);
        tray.removeOne(cell);
    }
    ForgetCell(cell);
    delete cell;
}
MR_CALL_STACK("ImageCellEngine::Remove")

void ImageCellEngine::ClearBasket()
try
{
    emit Sig_BasketCleared();
    const QList<ImageCell*> cells = basket;
    basket.clear();
    for (ImageCell* cell : cells)
    {
        ForgetCell(cell);
        delete cell;
    }
}
MR_CALL_STACK("ImageCellEngine::ClearBasket")

void ImageCellEngine::ClearTray()
try
{
    emit Sig_TrayCleared();
    const QList<ImageCell*> cells = tray;
    tray.clear();
    for (ImageCell* cell : cells)
    {
        ForgetCell(cell);
        delete cell;
    }
}
MR_CALL_STACK("ImageCellEngine::ClearTray")

void ImageCellEngine::TakeCells(ImageCellEngine& other)
try
{
    const QList<ImageCell*> basketCells = std::exchange(other.basket, {});
    const QList<ImageCell*> trayCells = std::exchange(other.tray, {});
    emit Sig_Operation(true);
    for (ImageCell* cell : basketCells)
    {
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
    if (basket.contains(cell))
        return 0;
    if (tray.contains(cell))
        return 1;
    return -1;
}

bool ImageCellEngine::AddError(const QString& message)
{
    if (!errors.isEmpty())
        errors += '\n';
    errors += message;
    return false;
}

void ImageCellEngine::RegisterCell(ImageCell* cell)
{
    if (cell->cellId != 0 && cellIds.value(cell->cellId) == cell)
        return;
    // Skip ids still in use after the counter wrapped around.
    while (cellIds.contains(nextCellId))
        nextCellId = nextCellId == INT32_MAX ? 1 : nextCellId + 1;
    cell->cellId = nextCellId;
    cellIds.insert(nextCellId, cell);
    nextCellId = nextCellId == INT32_MAX ? 1 : nextCellId + 1;
}

void ImageCellEngine::ForgetCell(ImageCell* cell)
{
    if (cell->cellId != 0 && cellIds.value(cell->cellId) == cell)
        cellIds.remove(cell->cellId);
    cell->cellId = 0;
}

} // namespace Engine
