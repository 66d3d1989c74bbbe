#pragma once

// Temporary stand-ins for declarations that other branches provide (application frame,
// style sheet, image tables). This file goes away when those branches are merged.

#include <QColor>
#include <QString>
#include <QTableWidget>

class QWidget;

// Style sheet: palette-derived colours (kinds 0 to 5).
QColor GetBaseColor(int kind);

namespace UI::Controls
{
// The image tables of the main window form.
class ImageGrid : public QTableWidget
{
public:
    explicit ImageGrid(QWidget* parent = nullptr) : QTableWidget(parent) {}
};

class ImageTray : public QTableWidget
{
public:
    explicit ImageTray(QWidget* parent = nullptr) : QTableWidget(parent) {}
};
} // namespace UI::Controls

// Window state in the options store: stand in for
// g_Core->GetOptions().LoadWindowState / SaveWindowState.
namespace Pending
{
void LoadWindowState(QWidget* widget, const QString& name);
void SaveWindowState(QWidget* widget, const QString& name);
} // namespace Pending
