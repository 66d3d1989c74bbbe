/*
 * Switches the window to its busy state and back. The window must outlive the guard, whose
 * destructor still uses it.
 */
#include "ui/BusyWindow.h"

#include <QApplication>
#include <QWidget>

namespace UI
{

BusyWindow::BusyWindow(QWidget* window)
    : window(window)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->setEnabled(false);
    window->repaint();
}

BusyWindow::~BusyWindow()
{
    window->setEnabled(true);
    window->repaint();
    QApplication::restoreOverrideCursor();
}

} // namespace UI
