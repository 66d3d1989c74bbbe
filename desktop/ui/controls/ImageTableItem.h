#pragma once

#include <QTableWidgetItem>

namespace Engine
{
class ImageCell;
}

namespace UI::Controls
{

class ImageTableWidget;

// One position of an image table: the cell it shows (borrowed from the engine),
// the keep-empty mark of the grid and the drop-highlight mark.
class ImageTableItem : public QTableWidgetItem
{
public:
    ImageTableItem(ImageTableWidget* owner, bool trayItem);
    ImageTableItem(const ImageTableItem& other);
    ~ImageTableItem() override;

    QTableWidgetItem* clone() const override;

    // HTML text: file name (or "No image"), the grid position, the image size.
    QString GetToolTip() const;

    ImageTableWidget* table;
    bool isTrayItem;
    bool keepEmpty = false;
    bool dragHighlighted = false;
    Engine::ImageCell* cell = nullptr;
};

} // namespace UI::Controls
