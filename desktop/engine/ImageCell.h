#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Fits a size into a maximum x maximum box, keeping its aspect ratio. Sizes that
// fit already are returned unchanged; the longer side of any other becomes the
// maximum and the shorter one is truncated, to no less than 1 pixel.
QSize GetAdjustedImageSize(const QSize& size, int maximum);

namespace Engine
{

class DecodeMemoryGate;
class ImageCellEngine;

// What reading an image file gives: its thumbnail and the picture's size. Made on any thread.
struct LoadedImage
{
    enum class State
    {
        NoFile,     // no regular file of that name
        Unreadable, // the image reader cannot decode it: mosr may convert it
        Read        // thumbnail and size are set; a thumbnail with a side of 0 is null
    };

    State state = State::NoFile;
    QImage thumbnail;
    QSize imageSize;
};

// One image placed in the grid or the tray: its file, a thumbnail of at most
// 256 x 256 pixels and, while it lies in the grid, its grid position.
class ImageCell : public QObject
{
    Q_OBJECT
    friend class ImageCellEngine;

public:
    ImageCell();
    ~ImageCell() override;

    // Reads the file with the image reader alone (no conversion) and makes its thumbnail.
    // Safe on any thread; the picture, decoded no larger than the thumbnail needs where the
    // format allows it (ThumbnailReader), is released before it returns. With a gate, the
    // picture is decoded only once the memory that it takes is granted; a gate stopped first
    // throws DecodeMemoryGate::Stopped, and nothing is decoded.
    static LoadedImage ReadImage(const QString& file, DecodeMemoryGate* gate = nullptr);

    // Has mosr convert a file that the image reader cannot decode into the target; true when
    // the target holds the picture.
    using Converter = std::function<bool(const QString& source, const QString& target)>;
    // ReadImage, with a file that the reader cannot decode converted first (ReadConvertedImage).
    // Safe on any thread, as long as the converter is. A gate stopped before or during the
    // conversion throws DecodeMemoryGate::Stopped; the converter should end early then.
    static LoadedImage ReadOrConvertImage(const QString& file, DecodeMemoryGate* gate, const Converter& convert);

    // Reads the file with the image reader alone, on the calling thread: a file that only mosr
    // can read fails here, and loads through the engine, whose workers convert it.
    bool AssignImage(const QString& file);
    // AssignImage with what reading the file gave, on another thread perhaps (ReadImage or
    // ReadOrConvertImage). A file that could not be read, or whose conversion failed, fails here
    // as it is: it is never converted a second time.
    bool AssignLoadedImage(const QString& file, LoadedImage image);
    void UnassignImage();
    bool LoadImage();
    void UnloadImage();
    bool ReloadImage();

    QString GetFilename() const { return fileName; }
    // Identifies the cell in drag data; 0 until the engine takes the cell in.
    qint32 GetCellId() const { return cellId; }

private:
    // Takes over what a read gave; false unless it gave a picture.
    bool TakeLoadedImage(LoadedImage image);
    // Reads the copy that the converter makes of the file in "Temp", under a unique name; the
    // copy is removed again in every case.
    static LoadedImage ReadConvertedImage(const QString& file, DecodeMemoryGate* gate, const Converter& convert);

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
