/*
 * Keeps the order in a linked list and, in a hash, each cell's place in that list, and changes
 * both together.
 */
#include "engine/ImageCellList.h"

namespace Engine
{

void ImageCellList::Append(ImageCell* cell)
{
    if (positions.contains(cell))
        return;
    positions.insert(cell, cells.insert(cells.end(), cell));
}

bool ImageCellList::Remove(const ImageCell* cell)
{
    const auto found = positions.constFind(cell);
    if (found == positions.constEnd())
        return false;
    // Erasing a std::list node leaves the iterators stored for the other cells valid, so no other
    // entry needs an update.
    cells.erase(found.value());
    positions.erase(found);
    return true;
}

QList<ImageCell*> ImageCellList::ToList() const
{
    QList<ImageCell*> list;
    list.reserve(qsizetype(positions.size()));
    for (ImageCell* cell : cells)
        list.append(cell);
    return list;
}

QList<ImageCell*> ImageCellList::TakeAll()
{
    QList<ImageCell*> list = ToList();
    cells.clear();
    positions.clear();
    return list;
}

} // namespace Engine
