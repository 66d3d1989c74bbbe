#pragma once

// Temporary stand-ins for the image tables of the main window form, until they are merged.

#include <QTableWidget>

namespace UI::Controls
{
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
