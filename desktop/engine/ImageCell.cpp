#include "engine/ImageCell.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>

#include <algorithm>
#include <utility>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/MosrInterface.h"
#include "engine/DecodeMemoryGate.h"

namespace
{

const int kThumbnailSize = 256;

// Base names are cut so that the unique temporary name stays a valid file name.
const int kMaxTempBaseName = 100;

// Only regular files are read: a device or a pipe would block the reader.
bool IsRegularFile(const QString& file)
{
    return !file.isEmpty() && QFileInfo(file).isFile();
}

// Bytes that decoding takes at most at once, from the file's header: the picture in the
// reader's format, and a copy of 4 bytes per pixel when it must be converted to be drawn.
qint64 EstimateDecodedBytes(QImageReader& reader)
{
    const QSize size = reader.size();
    if (!size.isValid())
        return 0;
    const QImage::Format format = reader.imageFormat();
    const int bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(size.width()) * size.height() * (std::max(bitsPerPixel, 8) / 8 + 4);
}

void LiftAllocationLimit()
{
    // Tiles are often far larger than the reader's default allocation limit. The limit is
    // global: it is lifted once, before any reader on any thread looks at it.
    static const bool lifted = (QImageReader::setAllocationLimit(0), true);
    Q_UNUSED(lifted);
}

// The picture fitted into the thumbnail box on white, so that transparent parts show white;
// null when a side of the fitted size is 0.
QImage MakeThumbnail(const QImage& picture)
{
    QImage thumbnail(GetAdjustedImageSize(picture.size(), kThumbnailSize), QImage::Format_ARGB32_Premultiplied);
    if (thumbnail.isNull())
        return thumbnail;
    QPainter painter;
    if (!painter.begin(&thumbnail))
        return QImage();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(thumbnail.rect(), QColor(255, 255, 255, 255));
    painter.drawImage(thumbnail.rect(), picture);
    painter.end();
    return thumbnail;
}

} // namespace

QSize GetAdjustedImageSize(const QSize& size, int maximum)
try
{
    const int width = size.width();
    const int height = size.height();
    if (width <= maximum && height <= maximum)
        return size;
    if (width == height)
        return QSize(maximum, maximum);
    if (width > height)
    {
        const float ratio = float(height) / float(width);
        return QSize(maximum, int(float(maximum) * ratio));
    }
    const float ratio = float(width) / float(height);
    return QSize(int(float(maximum) * ratio), maximum);
}
MR_CALL_STACK("GetAdjustedImageSize")

namespace Engine
{

ImageCell::ImageCell() = default;

ImageCell::~ImageCell()
{
    thumbnail.reset();
}

// Runs on worker threads too, where the call stack of the user interface thread must not be
// touched: whoever takes the result on that thread reports a failure.
LoadedImage ImageCell::ReadImage(const QString& file, DecodeMemoryGate* gate)
{
    LoadedImage image;
    if (!IsRegularFile(file))
        return image;
    LiftAllocationLimit();
    QImageReader reader(file);
    // The picture and its converted copy live until the thumbnail is made.
    const DecodeMemoryGate::Hold hold(gate, gate ? EstimateDecodedBytes(reader) : 0);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
    {
        image.state = LoadedImage::State::Unreadable;
        return image;
    }
    image.state = LoadedImage::State::Read;
    image.imageSize = picture.size();
    image.thumbnail = MakeThumbnail(picture);
    return image;
}

bool ImageCell::AssignImage(const QString& file)
try
{
    if (!IsRegularFile(file))
        return false;
    if (!fileName.isEmpty())
        UnassignImage();
    fileName = file;
    return LoadImage();
}
MR_CALL_STACK("ImageCell::AssignImage")

bool ImageCell::AssignLoadedImage(const QString& file, LoadedImage image)
try
{
    if (image.state == LoadedImage::State::NoFile)
        return false;
    if (!fileName.isEmpty())
        UnassignImage();
    fileName = file;
    return TakeLoadedImage(std::move(image));
}
MR_CALL_STACK("ImageCell::AssignLoadedImage")

void ImageCell::UnassignImage()
try
{
    UnloadImage();
    fileName.clear();
}
MR_CALL_STACK("ImageCell::UnassignImage")

bool ImageCell::LoadImage()
try
{
    if (thumbnail)
        UnloadImage();
    return TakeLoadedImage(ReadImage(fileName));
}
MR_CALL_STACK("ImageCell::LoadImage")

bool ImageCell::TakeLoadedImage(LoadedImage image)
try
{
    if (image.state == LoadedImage::State::Unreadable)
    {
        // Formats the reader does not know are converted by mosr into a PNG of a unique
        // name in "Temp", which is removed again in every case.
        const QString base = QFileInfo(fileName).completeBaseName().left(kMaxTempBaseName);
        QTemporaryFile target(g_Core->GetAppSubPath(base + ".XXXXXX.png", "Temp"));
        if (target.open())
        {
            target.close();
            if (ConvertImage(target.fileName()))
                image = ReadImage(target.fileName());
            target.remove();
        }
    }
    if (image.state != LoadedImage::State::Read)
        return false;

    imageSize = image.imageSize;
    // A side of 0 leaves nothing to paint on: the empty thumbnail stays until the next unload.
    thumbnail = std::make_unique<QImage>(std::move(image.thumbnail));
    return !thumbnail->isNull();
}
MR_CALL_STACK("ImageCell::TakeLoadedImage")

void ImageCell::UnloadImage()
try
{
    thumbnail.reset();
}
MR_CALL_STACK("ImageCell::UnloadImage")

bool ImageCell::ReloadImage()
try
{
    if (fileName.isEmpty())
        return true;
    return LoadImage();
}
MR_CALL_STACK("ImageCell::ReloadImage")

bool ImageCell::ConvertImage(const QString& target)
try
{
    return Core::MosrInterface().ConvertImage(fileName, target);
}
MR_CALL_STACK("ImageCell::ConvertImage")

} // namespace Engine
