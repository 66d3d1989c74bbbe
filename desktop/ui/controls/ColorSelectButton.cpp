#include "ui/controls/ColorSelectButton.h"

#include <QColorDialog>
#include <QStylePainter>

#include "core/CallStack.h"

namespace UI::Controls
{

ColorSelectButton::ColorSelectButton(QWidget* parent)
    : QPushButton(parent), color(255, 255, 255, 255)
{
    connect(this, &QPushButton::clicked, this, &ColorSelectButton::OnClicked);
}

ColorSelectButton::~ColorSelectButton() = default;

void ColorSelectButton::SetColor(QColor newColor)
{
    color = newColor;
    update();
}

QString ColorSelectButton::GetColorCaption(const QColor& color)
{
    return QString("R%1 G%2 B%3").arg(color.red()).arg(color.green()).arg(color.blue());
}

QSize ColorSelectButton::sizeHint() const
{
    // Swatch area (30 pixels) + caption + a margin that matches the swatch's on the left.
    const int captionWidth = fontMetrics().horizontalAdvance(GetColorCaption(QColor(255, 255, 255)));
    QSize size = QPushButton::sizeHint();
    size.setWidth(qMax(size.width(), 30 + captionWidth + 8));
    return size;
}

void ColorSelectButton::OnClicked()
try
{
    const QColor chosen = QColorDialog::getColor(color, this, tr("Select a new color..."));
    if (chosen.isValid())
        SetColor(chosen);
}
MR_CALL_STACK("ColorSelectButton::OnClicked")

void ColorSelectButton::paintEvent(QPaintEvent* event)
try
{
    // The standard face first (frame, hover, pressed, focus); the button's text is empty.
    QPushButton::paintEvent(event);

    QStylePainter painter(this);
    const QRect area = rect();

    // A swatch 21 pixels wide, 5 pixels inside the left, top and bottom edges.
    painter.fillRect(QRect(QPoint(area.left() + 5, area.top() + 5), QPoint(area.left() + 25, area.bottom() - 5)),
                     color);

    // The caption keeps the painter's own pen: the text colour of the button's state.
    painter.drawText(area.adjusted(30, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, GetColorCaption(color));
}
MR_CALL_STACK("ColorSelectButton::paintEvent")

} // namespace UI::Controls
