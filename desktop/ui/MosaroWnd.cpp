#include "ui/MosaroWnd.h"

#include <QCloseEvent>
#include <QStatusBar>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace UI
{

MosaroWnd::MosaroWnd(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle("Mosaro");
    resize(986, 650);
    statusBar()->showMessage(tr("Ready"));
    if (g_Core)
        g_Core->GetOptions().LoadWindowState(this, "MainWindow");
}

void MosaroWnd::ReportError(const QString& message, bool toStatusBar)
try
{
    ShowMessageBox(4, message);
    if (toStatusBar)
    {
        QString line = message;
        line.replace("\n\n", " ").replace("\n", " ");
        statusBar()->showMessage(line);
    }
}
MR_CALL_STACK("MosaroWnd::ReportError")

void MosaroWnd::closeEvent(QCloseEvent* event)
try
{
    if (g_Core)
        g_Core->GetOptions().SaveWindowState(this, "MainWindow");
    event->accept();
}
MR_CALL_STACK("MosaroWnd::closeEvent")

} // namespace UI
