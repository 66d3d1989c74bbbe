#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// Fits a size into a maximum x maximum box, keeping its aspect ratio. Sizes that
// fit already are returned unchanged; the longer side of any other becomes the
// maximum and the shorter one is truncated (it can become 0).
QSize GetAdjustedImageSize(const QSize& size, int maximum);

namespace Engine
{

class ImageCellEngine;

// One image placed in the grid or the tray: its file, a thumbnail of at most
// 256 x 256 pixels and, while it lies in the grid, its grid position.
class ImageCell : public QObject
{
    Q_OBJECT
    friend class ImageCellEngine;

public:
    ImageCell();
    ~ImageCell() override;

    bool AssignImage(const QString& file);
    void UnassignImage();
    bool LoadImage();
    void UnloadImage();
    bool ReloadImage();
    // Has mosr convert the cell's file into the target; blocks until it ends.
    virtual bool ConvertImage(const QString& target);

    QString GetFilename() const { return fileName; }
    // Identifies the cell in drag data; 0 until the engine takes the cell in.
    qint32 GetCellId() const { return cellId; }

private:
    QString fileName;

public:
    // Read directly by the engine, the tables and the delegate; the grid
    // position is set by the engine (and by the grid when it mirrors).
    std::unique_ptr<QImage> thumbnail;
    QSize imageSize{0, 0};
    int gridRow = -1;
    int gridColumn = -1;

private:
    qint32 cellId = 0;
};

} // namespace Engine
