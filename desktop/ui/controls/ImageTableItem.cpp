/*
 * Keeps what one table position shows and builds its tooltip from the cell and the position. The
 * cell pointer is borrowed, so the table must clear it when the engine removes the cell.
 */
#include "ui/controls/ImageTableItem.h"

#include <QCoreApplication>

#include "core/CallStack.h"
#include "engine/ImageCell.h"

namespace UI::Controls
{

ImageTableItem::ImageTableItem(ImageTableWidget* owner, bool trayItem)
    : QTableWidgetItem(QTableWidgetItem::Type), table(owner), isTrayItem(trayItem)
{
}

// The copy points to the same cell, but Qt does not copy the membership in a table: it has no
// position until it is placed.
ImageTableItem::ImageTableItem(const ImageTableItem& other)
    : QTableWidgetItem(other),
      table(other.table),
      isTrayItem(other.isTrayItem),
      keepEmpty(other.keepEmpty),
      dragHighlighted(other.dragHighlighted),
      cell(other.cell)
{
}

ImageTableItem::~ImageTableItem() = default;

QTableWidgetItem* ImageTableItem::clone() const
{
    // Qt clones the table's prototype through this, which keeps such items valid for the table's
    // casts to ImageTableItem.
    return new ImageTableItem(*this);
}

QString ImageTableItem::GetToolTip() const
try
{
    QString text = "<b>";
    // File names may hold characters that mean something in HTML.
    text += cell ? cell->GetFilename().toHtmlEscaped()
                 : QCoreApplication::translate("ImageTableItem", "No image");
    text += "</b><br><br>";
    if (!isTrayItem)
    {
        text += "<b>" + QCoreApplication::translate("ImageTableItem", "Cell:") +
                QString("</b> %1, %2").arg(row() + 1).arg(column() + 1);
    }
    if (cell)
    {
        if (!isTrayItem)
            text += "<br>";
        text += "<b>" + QCoreApplication::translate("ImageTableItem", "Image size:") +
                QString("</b> %1x%2").arg(cell->imageSize.width()).arg(cell->imageSize.height());
    }
    return text;
}
MR_CALL_STACK("ImageTableItem::GetToolTip")

} // namespace UI::Controls
