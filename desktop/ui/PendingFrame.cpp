// Temporary stand-ins for symbols that other branches provide; removed at merge.

#include "ui/PendingFrame.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

#include "core/MosaroCore.h"

// This starts out null, so TextViewerDlg tests it before loading or saving window state through
// the options.
Core::MosaroCore* g_Core = nullptr;

QString GetVersionString(bool full)
{
    if (full)
        return QString("%1.%2.%3.%4").arg(2).arg(0).arg(0).arg(100);
    return QString("%1.%2.%3").arg(2).arg(0).arg(0);
}

// The kind selects the icon, and the call blocks until the user answers. TextViewerDlg passes 1
// for a saved log and 3 for a failed save. A kind outside 1 to 4 shows nothing and returns
// NoButton.
QMessageBox::StandardButton ShowMessageBox(int kind, const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    const QString title = QCoreApplication::applicationName();
    switch (kind)
    {
    case 1:
        return QMessageBox::information(nullptr, title, text, buttons, defaultButton);
    case 2:
        return QMessageBox::question(nullptr, title, text, buttons, defaultButton);
    case 3:
        return QMessageBox::warning(nullptr, title, text, buttons, defaultButton);
    case 4:
        return QMessageBox::critical(nullptr, title, text, buttons, defaultButton);
    default:
        return QMessageBox::NoButton;
    }
}

// Shades are taken from the palette at each call, so they follow a theme change. The darker()
// factor is a percentage that divides the brightness: a Window brightness of 230 becomes 100 with
// darker(230). An unknown kind gives an invalid colour.
QColor GetBaseColor(int kind)
{
    const QPalette palette = QApplication::palette();
    switch (kind)
    {
    case 0:
        return palette.color(QPalette::Midlight).darker(123);
    case 1:
        return palette.color(QPalette::Base);
    case 2:
        return palette.color(QPalette::Window);
    case 3:
        return palette.color(QPalette::Window).darker(111);
    case 4:
        return palette.color(QPalette::Window).darker(230);
    case 5:
        return palette.color(QPalette::Window).darker(320);
    default:
        return QColor();
    }
}

namespace Pending
{
void LoadWindowState(QWidget*, const QString&) {}
void SaveWindowState(QWidget*, const QString&) {}
} // namespace Pending

// The application object's virtual members, which its meta-object code refers to.
Core::MosaroCore::~MosaroCore() = default;

bool Core::MosaroCore::notify(QObject* receiver, QEvent* event)
{
    return QApplication::notify(receiver, event);
}
