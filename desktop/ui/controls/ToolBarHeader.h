#pragma once

#include <QLabel>

class QPaintEvent;
class QToolBar;

namespace UI::Controls
{

// A caption drawn as a small rounded header inside a toolbar: a 16-pixel strip across a
// vertical toolbar, a 19-pixel column with upward text in a horizontal one.
class ToolBarHeader : public QLabel
{
    Q_OBJECT

public:
    ToolBarHeader(const QString& text, QToolBar* toolBar);
    ~ToolBarHeader() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnOrientationChanged(Qt::Orientation orient);

private:
    QToolBar* toolBar;
};

} // namespace UI::Controls
