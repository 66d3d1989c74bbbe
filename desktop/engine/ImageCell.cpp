#include "engine/ImageCell.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <utility>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/PrivateFolder.h"
#include "engine/DecodeMemoryGate.h"
#include "engine/ThumbnailReader.h"

namespace
{

const int kThumbnailSize = 256;

// Base names are cut so that the temporary name stays a valid file name (255 bytes).
const int kMaxTempBaseNameBytes = 200;
// The form of the copies that mosr converts files into (the suffix chooses it).
const char* const kConversionSuffix = ".bmp";

// Only regular files are read: a device or a pipe would block the reader.
bool IsRegularFile(const QString& file)
{
    return !file.isEmpty() && QFileInfo(file).isFile();
}

void LiftAllocationLimit()
{
    // Tiles are often far larger than the reader's default allocation limit. The limit is
    // global: it is lifted once, before any reader on any thread looks at it.
    static const bool lifted = (QImageReader::setAllocationLimit(0), true);
    Q_UNUSED(lifted);
}

// The picture, whose full size is imageSize (it may have been decoded smaller), fitted into the
// thumbnail box on white, so that transparent parts show white; null when a side of the fitted
// size is 0.
QImage MakeThumbnail(const QImage& picture, const QSize& imageSize)
{
    QImage thumbnail(GetAdjustedImageSize(imageSize, kThumbnailSize), QImage::Format_ARGB32_Premultiplied);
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
    // The short side keeps at least one pixel: a thinner thumbnail of a long strip would show
    // nothing at all, as if the cell were empty.
    if (width > height)
    {
        const float ratio = float(height) / float(width);
        return QSize(maximum, height > 0 ? std::max(1, int(float(maximum) * ratio)) : 0);
    }
    const float ratio = float(width) / float(height);
    return QSize(width > 0 ? std::max(1, int(float(maximum) * ratio)) : 0, maximum);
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
    ThumbnailReader reader(file, kThumbnailSize);
    // The picture and its converted copy live until the thumbnail is made.
    const DecodeMemoryGate::Hold hold(gate, gate ? reader.EstimateDecodedBytes() : 0);
    QImage picture;
    if (!reader.Read(&picture, &image.imageSize))
    {
        image.state = LoadedImage::State::Unreadable;
        return image;
    }
    image.state = LoadedImage::State::Read;
    image.thumbnail = MakeThumbnail(picture, image.imageSize);
    return image;
}

LoadedImage ImageCell::ReadOrConvertImage(const QString& file, DecodeMemoryGate* gate, const Converter& convert)
{
    LoadedImage image = ReadImage(file, gate);
    if (image.state == LoadedImage::State::Unreadable)
        image = ReadConvertedImage(file, gate, convert);
    return image;
}

LoadedImage ImageCell::ReadConvertedImage(const QString& file, DecodeMemoryGate* gate, const Converter& convert)
{
    LoadedImage image;
    image.state = LoadedImage::State::Unreadable;
    if (gate && gate->IsStopped())
        throw DecodeMemoryGate::Stopped();
    // Formats the reader does not know are converted by mosr into a copy named after the
    // source, in a private folder of its own in "Temp", which goes in every case; a later start
    // removes it when the program was killed. The copy is an uncompressed format that keeps the
    // alpha channel: it is written and read at the speed of the disk, while a PNG takes mosr
    // longer to compress than the whole conversion takes otherwise.
    QString base = QFileInfo(file).completeBaseName();
    while (QFile::encodeName(base).size() > kMaxTempBaseNameBytes)
        base.chop(base.size() > 1 && base.back().isLowSurrogate() ? 2 : 1);
    Core::PrivateFolder folder;
    const QString target =
        folder.Create(g_Core->GetAppPath("Temp")) ? folder.CreateFile(base + kConversionSuffix) : QString();
    if (!target.isEmpty())
    {
        const bool converted = convert(file, target);
        if (gate && gate->IsStopped())
            throw DecodeMemoryGate::Stopped();
        if (converted)
            image = ReadImage(target, gate);
    }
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

} // namespace Engine
