#pragma once

#include <QToolBar>

class QSlider;

namespace UI::Controls
{

// The "View toolbar": besides the actions put into it, it carries the grid and tray zoom
// panels, each a slider of seven steps, and reports their moves as its own signals.
class ViewToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ViewToolBar(QWidget* parent = nullptr);
    ~ViewToolBar() override;

    // Adds both zoom panels; called once after the form is built.
    void SetupToolBar();

    // Levels outside the slider's range are ignored.
    void SetGridZoomLevel(int level);
    void SetTrayZoomLevel(int level);

    QSlider* GetGridZoomSlider() const { return gridZoomSlider; }
    QSlider* GetTrayZoomSlider() const { return trayZoomSlider; }

signals:
    void Sig_GridZoomLevelChanged(int nLevel);
    void Sig_TrayZoomLevelChanged(int nLevel);

private slots:
    void OnGridZoomLevelChanged(int nLevel);
    void OnTrayZoomLevelChanged(int nLevel);

private:
    QSlider* CreateZoomSlider(const QString& caption);

    QSlider* gridZoomSlider = nullptr;
    QSlider* trayZoomSlider = nullptr;
    int minimumToolBarWidth = 35;
};

} // namespace UI::Controls
