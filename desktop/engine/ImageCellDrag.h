#pragma once

#include <QList>
#include <QPixmap>
#include <QSet>

class QDrag;
class QMimeData;
class QWidget;

// MIME type of dragged cells; the data is meaningful only inside the running program.
extern const char g_MimeTypeCells[];

namespace Engine
{

class ImageCell;
class ImageCellEngine;

// The cells of one drag between the grid and the tray. As MIME data ("mosr/cells")
// they are a signed 32-bit big-endian count followed by one 32-bit id per cell,
// which only the engine that gave the ids maps back to its cells.
class ImageCellDrag
{
public:
    ImageCellDrag();
    ImageCellDrag(const QMimeData* data, const ImageCellEngine& engine);
    virtual ~ImageCellDrag();

    // Null cells and cells already in the list are ignored.
    void AddCell(ImageCell* cell);
    const QList<ImageCell*>& GetCells() const { return cells; }

    void ToMimeData(QMimeData* data) const;
    void FromMimeData(const QMimeData* data, const ImageCellEngine& engine);

    // The caller owns the drag object and executes it with the move action.
    QDrag* CreateDragObject(QWidget* source) const;
    QPixmap CreateDragPixmap() const;
    static QPixmap CreateImageCellDragPixmap(const ImageCell* cell);

    // The stacked drag pixmap shows at most this many cells.
    static const int MaxPixmapCells = 16;

private:
    QList<ImageCell*> cells;
    // The same cells, so that a payload of n cells is checked for repeats in time linear in n.
    QSet<const ImageCell*> cellSet;
};

} // namespace Engine
