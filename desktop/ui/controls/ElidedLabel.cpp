/*
 * Draws one line of plain text, cut to the label's width. Painting and the elision test both
 * measure against TextRect, so the tool tip agrees with what is drawn. The tip is renewed by
 * SetText and on every resize; calling QLabel's setText directly would leave an outdated one.
 */
#include "ui/controls/ElidedLabel.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include "core/CallStack.h"

namespace UI::Controls
{

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    // Markup in a message is shown literally, so the measured string is the drawn one.
    setTextFormat(Qt::PlainText);
}

ElidedLabel::~ElidedLabel() = default;

void ElidedLabel::SetText(const QString& text)
{
    setText(text);
    UpdateToolTip();
}

bool ElidedLabel::IsElided() const
{
    return fontMetrics().horizontalAdvance(text()) > TextRect().width();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A minimum width of zero lets a layout shrink the label below its text.
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
try
{
    QPainter painter(this);
    const QRect area = TextRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}
MR_CALL_STACK("ElidedLabel::paintEvent")

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

QRect ElidedLabel::TextRect() const
{
    // The label's indent lies on the aligned side; unset, it is half an "x" inside a frame.
    int indentation = indent();
    // With a frame and an "x" 6 pixels wide, an unset indent becomes 3.
    if (indentation < 0)
        indentation = frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (alignment() & Qt::AlignLeft)
        area.setLeft(area.left() + indentation);
    else if (alignment() & Qt::AlignRight)
        area.setRight(area.right() - indentation);
    return area;
}

void ElidedLabel::UpdateToolTip()
{
    // Rich text, so that a long message wraps inside the tip.
    setToolTip(IsElided() ? QStringLiteral("<p>%1</p>").arg(text().toHtmlEscaped()) : QString());
}

} // namespace UI::Controls
