#include "engine/ImageCell.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryFile>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/MosrInterface.h"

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

QImage ReadImageFile(const QString& file)
{
    // Tiles are often far larger than the reader's default allocation limit.
    QImageReader::setAllocationLimit(0);
    QImageReader reader(file);
    QImage picture;
    if (!reader.read(&picture))
        return QImage();
    return picture;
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

    QImage picture;
    if (IsRegularFile(fileName))
    {
        picture = ReadImageFile(fileName);
        if (picture.isNull())
        {
            // Formats the reader does not know are converted by mosr into a PNG
            // of a unique name in "Temp", which is removed again in every case.
            const QString base = QFileInfo(fileName).completeBaseName().left(kMaxTempBaseName);
            QTemporaryFile target(g_Core->GetAppSubPath(base + ".XXXXXX.png", "Temp"));
            if (target.open())
            {
                target.close();
                if (ConvertImage(target.fileName()))
                    picture = ReadImageFile(target.fileName());
                target.remove();
            }
        }
    }
    if (picture.isNull())
        return false;

    const QSize size = GetAdjustedImageSize(picture.size(), kThumbnailSize);
    imageSize = picture.size();
    thumbnail = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
    // A side of 0 leaves nothing to paint on.
    if (thumbnail->isNull())
        return false;

    QPainter painter;
    if (!painter.begin(thumbnail.get()))
        return false;
    // Transparent parts of the picture show white.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(thumbnail->rect(), QColor(255, 255, 255, 255));
    painter.drawImage(thumbnail->rect(), picture);
    painter.end();
    return true;
}
MR_CALL_STACK("ImageCell::LoadImage")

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
