/*
 * Carries a selection of image cells through Qt's drag and drop. CreateDragObject packs the ids of
 * the gathered cells as MIME data and paints a stacked preview; on the receiving side FromMimeData
 * looks the ids up in the engine and rebuilds the list. Since ids travel instead of pointers, a
 * cell that left the engine meanwhile is not found and drops out. Cells must be registered with
 * the engine before they are dragged: the id 0 of any other finds nothing.
 */
#include "engine/ImageCellDrag.h"

#include <QDataStream>
#include <QIODevice>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include "core/CallStack.h"
#include "engine/ImageCellEngine.h"

const char g_MimeTypeCells[] = "mosr/cells";

namespace Engine
{

ImageCellDrag::ImageCellDrag() = default;

ImageCellDrag::ImageCellDrag(const QMimeData* data, const ImageCellEngine& engine)
{
    FromMimeData(data, engine);
}

ImageCellDrag::~ImageCellDrag() = default;

void ImageCellDrag::AddCell(ImageCell* cell)
{
    if (!cell || cellSet.contains(cell))
        return;
    cellSet.insert(cell);
    cells.append(cell);
}

void ImageCellDrag::ToMimeData(QMimeData* data) const
try
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    // Cells with the ids 5 and 9 give 12 bytes: 00000002 00000005 00000009 in hexadecimal.
    stream << qint32(cells.size());
    for (const ImageCell* cell : cells)
        stream << qint32(cell->GetCellId());
    data->setData(g_MimeTypeCells, bytes);
}
MR_CALL_STACK("ImageCellDrag::ToMimeData")

void ImageCellDrag::FromMimeData(const QMimeData* data, const ImageCellEngine& engine)
try
{
    // The old cells go before the format check, so data of another kind leaves the list empty.
    cells.clear();
    cellSet.clear();
    if (!data || !data->hasFormat(g_MimeTypeCells))
        return;
    const QByteArray bytes = data->data(g_MimeTypeCells);
    QDataStream stream(bytes);
    stream.setByteOrder(QDataStream::BigEndian);
    qint32 count = 0;
    stream >> count;
    // The count is not relied on: a negative one reads nothing, and one that is too large ends at
    // the first failed read. A count of 5 followed by 8 bytes gives two ids.
    for (qint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i)
    {
        qint32 id = 0;
        stream >> id;
        if (stream.status() != QDataStream::Ok)
            break;
        // An unknown id gives null here, which AddCell ignores.
        AddCell(engine.FindCell(id));
    }
}
MR_CALL_STACK("ImageCellDrag::FromMimeData")

QDrag* ImageCellDrag::CreateDragObject(QWidget* source) const
try
{
    auto* drag = new QDrag(source);
    auto* data = new QMimeData;
    ToMimeData(data);
    // The drag takes ownership of the MIME data.
    drag->setMimeData(data);
    drag->setPixmap(CreateDragPixmap());
    drag->setHotSpot(drag->hotSpot() + QPoint(-2, -2));
    return drag;
}
MR_CALL_STACK("ImageCellDrag::CreateDragObject")

QPixmap ImageCellDrag::CreateDragPixmap() const
try
{
    // The stack runs diagonally down to the right, later cells on top; very
    // large selections show their first cells only.
    const int count = int(std::min<qsizetype>(cells.size(), MaxPixmapCells));
    // The last cell starts at 10 * (count - 1) and is at most 64 pixels wide: three cells need 20
    // + 64 = 84 pixels, as 10 * 3 + 54 gives.
    const int side = 10 * count + 54;
    QPixmap pixmap(side, side);
    // Filling with a transparent colour gives the pixmap its alpha channel.
    pixmap.fill(QColor(255, 255, 255, 0));
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(pixmap.rect(), QColor(255, 255, 255, 0));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < count; ++i)
    {
        // A cell without a thumbnail leaves its step of the stack empty; the later cells keep
        // their offsets.
        const QPixmap cellPixmap = CreateImageCellDragPixmap(cells.at(i));
        if (!cellPixmap.isNull())
            painter.drawPixmap(10 * i, 10 * i, cellPixmap);
    }
    painter.end();
    return pixmap;
}
MR_CALL_STACK("ImageCellDrag::CreateDragPixmap")

QPixmap ImageCellDrag::CreateImageCellDragPixmap(const ImageCell* cell)
try
{
    if (!cell || !cell->thumbnail)
        return QPixmap();
    const QSize size = GetAdjustedImageSize(cell->thumbnail->size(), 64);
    // A null thumbnail has the size 0 x 0 and ends here, before a painter is opened on an empty
    // pixmap.
    if (size.isEmpty())
        return QPixmap();
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(pixmap.rect(), QColor(255, 255, 255, 255));
    painter.drawImage(pixmap.rect(), *cell->thumbnail);
    // A one-pixel frame along the border.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height; without the
    // -1 the right and bottom lines would fall outside the pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    painter.end();
    return pixmap;
}
MR_CALL_STACK("ImageCellDrag::CreateImageCellDragPixmap")

} // namespace Engine
