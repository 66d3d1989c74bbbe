/*
 * Draws the positions of an image table and tells the table how much room they need. paint() cuts
 * an item's rectangle into a name bar and an image area with GetItemRect, then hands them to
 * DrawName and DrawImage. The table sizes its rows and columns by GetRequiredItemSize, so the
 * margins added there and those cut off in GetItemRect must change together. In compact view there
 * is no name bar, margin or frame, and the image area is the whole rectangle.
 */
#include "ui/controls/ImageTableDelegate.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>

#include "core/CallStack.h"
#include "engine/ImageCell.h"
#include "ui/controls/ImageTableItem.h"
#include "ui/controls/ImageTableWidget.h"

namespace UI::Controls
{

// The owner holds the delegate as a member and is itself still being constructed here, so the
// pointer may be stored but not used yet. No QObject parent is given, as the member's lifetime is
// already tied to the table.
ImageTableDelegate::ImageTableDelegate(ImageTableWidget* owner)
    : QStyledItemDelegate(nullptr), table(owner)
{
}

ImageTableDelegate::~ImageTableDelegate() = default;

void ImageTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
try
{
    // This is null where the position has no item; both drawing methods treat that like an item
    // without a cell.
    const ImageTableItem* item = table->Item(index.row(), index.column());
    const QRect nameRect = GetItemRect(ItemRectKind::NameBar, option.rect);
    const QRect imageRect = GetItemRect(ItemRectKind::ImageArea, option.rect);

    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->fillRect(option.rect, option.palette.color(QPalette::Base));
    if (!table->IsCompactView())
    {
        // Each part is drawn between save and restore so that its pen, brush and hints do not
        // reach the next part or the next item.
        painter->save();
        DrawName(item, painter, nameRect, option);
        painter->restore();
    }
    painter->save();
    DrawImage(painter, item, imageRect, option);
    painter->restore();
}
MR_CALL_STACK("ImageTableDelegate::paint")

QRect ImageTableDelegate::GetItemRect(ItemRectKind kind, const QRect& itemRect) const
try
{
    if (table->IsCompactView())
        return itemRect;
    // QRect's right() and bottom() are inclusive. An item of 70x90 at 0,0 has its bottom at 89:
    // the image area runs from 3 to 66 both ways, which is 64x64, and the name bar from 70 to 85,
    // which is 16 pixels high.
    QRect margins = itemRect.adjusted(3, 3, -3, 0);
    switch (kind)
    {
    case ItemRectKind::NameBar:
        margins.setTop(itemRect.bottom() - 19);
        margins.setBottom(itemRect.bottom() - 4);
        break;
    case ItemRectKind::ImageArea:
        margins.setBottom(itemRect.bottom() - 23);
        break;
    }
    return margins;
}
MR_CALL_STACK("ImageTableDelegate::GetItemRect")

QSize ImageTableDelegate::GetEmptyItemSize() const
{
    const int box = table->GetImageSize();
    return QSize(box, box);
}

QSize ImageTableDelegate::GetRequiredItemSize(const ImageTableItem* item, bool imageOnly) const
try
{
    return GetRequiredItemSize(item, imageOnly, GetEmptyItemSize());
}
MR_CALL_STACK("ImageTableDelegate::GetRequiredItemSize")

QSize ImageTableDelegate::GetRequiredItemSize(const ImageTableItem* item, bool imageOnly,
                                              const QSize& emptySize) const
try
{
    const int box = table->GetImageSize();
    // DrawImage needs the exact size of the picture, so this path does not widen it to the empty
    // size.
    if (imageOnly && item && item->cell && item->cell->thumbnail)
        return GetAdjustedImageSize(item->cell->thumbnail->size(), box);
    // An item keeps the size of an empty one whatever its picture's shape: a thumbnail of a
    // long strip or of a few pixels lies inside it, and the item stays a target for the mouse.
    QSize size = emptySize;
    // expandedTo takes the larger value of each dimension by itself: with a box of 128, a
    // thumbnail fitted to 128x20 still leaves the item at 128x128.
    if (item && item->cell && item->cell->thumbnail)
        size = size.expandedTo(GetAdjustedImageSize(item->cell->thumbnail->size(), box));
    // These are the margins of GetItemRect: 3 left and 3 right, 3 above the image area and 23
    // below it for the name bar. A box of 128 gives 134x154.
    if (!imageOnly && !table->IsCompactView())
        size += QSize(6, 26);
    return size;
}
MR_CALL_STACK("ImageTableDelegate::GetRequiredItemSize")

QPoint ImageTableDelegate::GetCenteredPosition(const QRect& rect, int width, int height)
{
    // The added 1 makes up for the inclusive right and bottom edges. A picture 21 wide in a
    // rectangle from 3 to 66 starts at 3 + 32 - 10 = 25.
    return QPoint(rect.left() + (rect.right() - rect.left() + 1) / 2 - width / 2,
                  rect.top() + (rect.bottom() - rect.top() + 1) / 2 - height / 2);
}

void ImageTableDelegate::DrawName(const ImageTableItem* item, QPainter* painter, const QRect& nameRect,
                                  const QStyleOptionViewItem& option) const
try
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool hasCell = item && item->cell;
    const bool keepEmpty = item && item->keepEmpty;

    // The text goes by the content alone, so a selected item still shows its file name or mark;
    // selection changes just the colours.
    QString text;
    if (hasCell)
        text = QFileInfo(item->cell->GetFilename()).fileName();
    else if (keepEmpty)
        text = tr("Keep empty");
    else
        text = tr("None");

    // The first matching state picks the colours: selected, image, keep-empty, none.
    QLinearGradient gradient(nameRect.topLeft(), nameRect.bottomLeft());
    QColor framePen;
    QColor textPen;
    if (selected)
    {
        gradient.setColorAt(0, nameBackSelectedColor.lighter(120));
        gradient.setColorAt(1, nameBackSelectedColor.darker(105));
        framePen = nameFrameSelectedColor;
        textPen = nameTextSelectedColor;
    }
    else if (hasCell)
    {
        gradient.setColorAt(0, nameBackImageColor.lighter(110));
        gradient.setColorAt(1, nameBackImageColor.darker(110));
        framePen = nameFrameImageColor;
        textPen = nameTextImageColor;
    }
    else if (keepEmpty)
    {
        gradient.setColorAt(0, nameBackKeepEmptyColor.lighter(109));
        gradient.setColorAt(1, nameBackKeepEmptyColor.darker(109));
        framePen = nameFrameKeepEmptyColor;
        textPen = nameTextKeepEmptyColor;
    }
    else
    {
        gradient.setColorAt(0, nameBackNoneColor.lighter(109));
        gradient.setColorAt(1, nameBackNoneColor.darker(109));
        framePen = nameFrameNoneColor;
        textPen = nameTextNoneColor;
    }
    painter->setPen(framePen);
    painter->setBrush(gradient);
    painter->drawRect(nameRect);

    painter->setPen(textPen);
    const QRect textRect = nameRect.adjusted(2, 1, -2, 0);
    // Eliding in the middle keeps the start of a long name and its extension readable.
    const QString elided = painter->fontMetrics().elidedText(text, Qt::ElideMiddle, textRect.width());
    painter->drawText(textRect, Qt::AlignCenter, elided);
}
MR_CALL_STACK("ImageTableDelegate::DrawName")

void ImageTableDelegate::DrawImage(QPainter* painter, const ImageTableItem* item, const QRect& imageRect,
                                   const QStyleOptionViewItem& option) const
try
{
    const bool selected = option.state & QStyle::State_Selected;
    const bool highlighted = item && item->dragHighlighted;
    const bool compact = table->IsCompactView();

    if (item && item->cell && item->cell->thumbnail)
    {
        // With imageOnly set this is the fitted size of the thumbnail, without margins.
        const QSize size = GetRequiredItemSize(item, true);
        const QPoint topLeft = compact ? imageRect.topLeft()
                                       : GetCenteredPosition(imageRect, size.width(), size.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(QRect(topLeft, size), *item->cell->thumbnail);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }

    // The tint lies over the thumbnail.
    if (highlighted)
    {
        // The drop highlight is tested first, so a selected item under a drag shows the drop
        // colour.
        QColor tint = dropHighlightColor;
        tint.setAlpha(128);
        painter->fillRect(imageRect, tint);
    }
    else if (selected)
    {
        QColor tint = nameBackSelectedColor;
        tint.setAlpha(164);
        painter->fillRect(imageRect, tint);
    }

    // In compact view the tint alone marks a selected or highlighted item.
    if (!compact)
    {
        const QColor outline = highlighted ? imageFrameDropColor
                             : selected    ? imageFrameSelectedColor
                                           : imageFrameColor;
        painter->setPen(outline);
        painter->setBrush(Qt::NoBrush);
        // With a one-pixel pen the frame reaches one pixel past the right and bottom edges; the
        // margins leave room for it.
        painter->drawRect(imageRect);
        // A cell that has no thumbnail gets the frame but not this text.
        if (!item || !item->cell)
            painter->drawText(imageRect, Qt::AlignCenter, tr("No image"));
    }
}
MR_CALL_STACK("ImageTableDelegate::DrawImage")

} // namespace UI::Controls
