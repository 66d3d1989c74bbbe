/*
 * Draws a toolbar caption that follows the toolbar's orientation. OnOrientationChanged fixes the
 * thickness of the header, and paintEvent reads the orientation again to choose level or turned
 * text. QLabel supplies the text and font, while the drawing is done entirely here.
 */
#include "ui/controls/ToolBarHeader.h"

#include <QLinearGradient>
#include <QStylePainter>
#include <QToolBar>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace UI::Controls
{

ToolBarHeader::ToolBarHeader(const QString& text, QToolBar* toolBar) : QLabel(text, toolBar), toolBar(toolBar)
{
    // The signal reports later changes only, so the first size is set by a direct call. The
    // toolbar is used unchecked and must not be null.
    OnOrientationChanged(toolBar->orientation());
    connect(toolBar, &QToolBar::orientationChanged, this, &ToolBarHeader::OnOrientationChanged);
}

ToolBarHeader::~ToolBarHeader() = default;

void ToolBarHeader::OnOrientationChanged(Qt::Orientation orient)
{
    if (orient == Qt::Horizontal)
    {
        // Equal minimum and maximum fix the width, while the height stays free to follow the
        // toolbar.
        setMinimumSize(19, 0);
        setMaximumSize(19, QWIDGETSIZE_MAX);
    }
    else
    {
        setMinimumSize(0, 16);
        setMaximumSize(QWIDGETSIZE_MAX, 16);
    }
}

void ToolBarHeader::paintEvent(QPaintEvent*)
try
{
    QStylePainter painter(this);
    const Qt::Orientation orient = toolBar->orientation();
    QRect area = rect();
    if (orient == Qt::Horizontal)
        area.adjust(1, 0, -1, 0);

    // Rounded background with a vertical gradient of two dark palette colours.
    painter.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient gradient(area.left(), area.top(), area.left(), area.bottom());
    gradient.setColorAt(0.0, GetBaseColor(4));
    gradient.setColorAt(1.0, GetBaseColor(5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(area, 6.25, 6.25, Qt::AbsoluteSize);

    painter.setPen(GetBaseColor(1));
    painter.setFont(font());
    if (orient == Qt::Vertical)
    {
        painter.drawText(area, Qt::AlignCenter, text());
    }
    else if (orient == Qt::Horizontal)
    {
        // Turned to read from bottom to top, centred in the column.
        const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
        // The origin moves to the centre before the turn, after which x runs upwards and y to the
        // right. A text 40 wide and 14 high starts at (-20, 6): 20 pixels below the centre, with
        // its baseline 6 pixels to the right of it.
        painter.translate(area.left() + area.width() / 2, area.top() + area.height() / 2);
        painter.rotate(-90);
        painter.drawText(QPoint(-(textSize.width() / 2), textSize.height() / 2 - 1), text());
    }
}
MR_CALL_STACK("ToolBarHeader::paintEvent")

} // namespace UI::Controls
