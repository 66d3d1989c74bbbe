#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace UI::Controls
{

class ImageTableItem;
class ImageTableWidget;

enum class ItemRectKind
{
    NameBar = 1,
    ImageArea = 2
};

// Paints the items of one image table: a framed image area with the thumbnail and,
// under it, a name bar whose colours tell the item's state.
class ImageTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ImageTableDelegate(ImageTableWidget* owner);
    ~ImageTableDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Inclusive pixel rectangles of the name bar and the image area of an item.
    QRect GetItemRect(ItemRectKind kind, const QRect& itemRect) const;
    // With imageOnly set, the item's thumbnail fitted into the table's box (the size
    // it is drawn at), or the size of an empty item. Otherwise the size the item
    // needs: that of an empty item, or more where its thumbnail needs more, with
    // the margins unless the view is compact.
    QSize GetRequiredItemSize(const ImageTableItem* item, bool imageOnly) const;
    // The same with the size of empty items given, so that a whole table can be
    // measured without working it out once per item.
    QSize GetRequiredItemSize(const ImageTableItem* item, bool imageOnly, const QSize& emptySize) const;
    // The size of an item without a thumbnail (without margins): the table's box.
    QSize GetEmptyItemSize() const;
    static QPoint GetCenteredPosition(const QRect& rect, int width, int height);

    void DrawName(const ImageTableItem* item, QPainter* painter, const QRect& nameRect,
                  const QStyleOptionViewItem& option) const;
    void DrawImage(QPainter* painter, const ImageTableItem* item, const QRect& imageRect,
                   const QStyleOptionViewItem& option) const;

private:
    ImageTableWidget* table;

    QColor nameFrameImageColor{149, 178, 137};
    QColor nameFrameNoneColor{181, 130, 166};
    QColor nameFrameSelectedColor{130, 163, 186};
    QColor nameFrameKeepEmptyColor{128, 128, 128};
    QColor nameBackImageColor{226, 255, 221};
    QColor nameBackNoneColor{255, 224, 237};
    QColor nameBackSelectedColor{186, 226, 255};
    QColor nameBackKeepEmptyColor{212, 212, 212};
    QColor dropHighlightColor{255, 64, 64};
    QColor nameTextImageColor{18, 114, 26};
    QColor nameTextNoneColor{127, 63, 91};
    QColor nameTextSelectedColor{34, 81, 114};
    QColor nameTextKeepEmptyColor{96, 96, 96};
    QColor imageFrameColor{180, 180, 180};
    QColor imageFrameSelectedColor{130, 163, 186};
    QColor imageFrameDropColor{137, 52, 60};
};

} // namespace UI::Controls
