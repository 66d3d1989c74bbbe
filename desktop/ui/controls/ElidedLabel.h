#pragma once

#include <QLabel>

class QPaintEvent;
class QResizeEvent;

namespace UI::Controls
{

// A one-line label that asks for no width of its own: a text longer than the label is shortened
// at its end with an ellipsis, and then the whole text is the label's tool tip. The status bar
// shows its messages in one, so that its permanent fields stay visible at any window width.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    ~ElidedLabel() override;

    // Sets the text and the tool tip that goes with it.
    void SetText(const QString& text);
    // Whether the text is shortened at the label's present width.
    bool IsElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect TextRect() const;
    void UpdateToolTip();
};

} // namespace UI::Controls
