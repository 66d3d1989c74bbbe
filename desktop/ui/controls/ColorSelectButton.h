#pragma once

#include <QColor>
#include <QPushButton>

class QPaintEvent;

namespace UI::Controls
{

// A push button that holds one colour, shows it as a swatch followed by its red, green and
// blue values, and lets the user pick another one in the colour dialog when clicked.
class ColorSelectButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ColorSelectButton(QWidget* parent = nullptr);
    ~ColorSelectButton() override;

    void SetColor(QColor newColor);
    QColor GetColor() const { return color; }

    // The caption drawn beside the swatch, "R%1 G%2 B%3".
    static QString GetColorCaption(const QColor& color);

    // Wide enough for the swatch and the longest caption, "R255 G255 B255", so that no
    // colour's values are cut off at the right edge. QPushButton's minimum size follows it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnClicked();

private:
    QColor color;
};

} // namespace UI::Controls
