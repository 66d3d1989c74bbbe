#pragma once

#include <QHash>
#include <QList>

#include <list>

namespace Engine
{

class ImageCell;

// An ordered list of distinct cells in which appending, removing a cell wherever it lies and
// asking whether a cell is in it take constant time, so that moving n cells between the grid
// and the tray takes time linear in n. The cells are borrowed.
class ImageCellList
{
public:
    // A cell that is in the list already stays where it is.
    void Append(ImageCell* cell);
    // Returns whether the cell was in the list.
    bool Remove(const ImageCell* cell);
    bool Contains(const ImageCell* cell) const { return positions.contains(cell); }
    qsizetype Size() const { return positions.size(); }
    bool IsEmpty() const { return positions.isEmpty(); }

    // The cells in list order.
    QList<ImageCell*> ToList() const;
    // Hands over the cells in list order and leaves the list empty.
    QList<ImageCell*> TakeAll();

    using const_iterator = std::list<ImageCell*>::const_iterator;
    const_iterator begin() const { return cells.cbegin(); }
    const_iterator end() const { return cells.cend(); }

private:
    std::list<ImageCell*> cells;
    QHash<const ImageCell*, std::list<ImageCell*>::iterator> positions;
};

} // namespace Engine
