#pragma once

class QWidget;

namespace UI
{

// The one guard of a long operation of the main window: the wait cursor, the whole window
// disabled and repainted at once, all undone when the guard goes, on every path. Input to the
// window is ignored meanwhile, while its event loop may keep running.
class BusyWindow
{
public:
    explicit BusyWindow(QWidget* window);
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    QWidget* const window;
};

} // namespace UI
