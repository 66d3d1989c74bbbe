#include "engine/ThumbnailReader.h"

#include <QImageIOHandler>

#include <algorithm>
#include <cmath>

#include "engine/ImageCell.h"

namespace
{

// The scale (in eighths) at which Qt's JPEG reader has libjpeg decode a picture when it is
// asked for a smaller size: the smallest that reaches the asked size on the side that needs
// the most. The reader then resamples the decoded picture to the asked size whenever the two
// differ, so the asked size is worth choosing such that they do not.
int JpegReaderScale(const QSize& stored, const QSize& asked)
{
    const double factor = std::min(double(stored.width()) / asked.width(), double(stored.height()) / asked.height());
    return std::clamp(int(std::ceil(8 / factor)), 1, 8);
}

bool Covers(const QSize& size, const QSize& thumbnail)
{
    return size.width() >= thumbnail.width() && size.height() >= thumbnail.height();
}

} // namespace

namespace Engine
{

ThumbnailReader::ThumbnailReader(const QString& file, int box) : reader(file)
{
    stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
    {
        stored = QSize();
        return;
    }
    // Only the JPEG reader scales while it decodes; others would decode whole and resample.
    if (reader.format() != "jpeg" || !reader.supportsOption(QImageIOHandler::ScaledSize))
        return;
    // The thumbnail's box fits either orientation alike, so the stored one serves: the
    // reader scales before it applies any orientation.
    const QSize thumbnail = GetAdjustedImageSize(stored, box);
    if (thumbnail.isEmpty())
        return;
    scaled = JpegDecodeSize(stored, thumbnail);
}

QSize ThumbnailReader::JpegDecodeSize(const QSize& stored, const QSize& thumbnail)
{
    for (int eighths = 1; eighths < 8; ++eighths)
    {
        // libjpeg rounds the scaled sides up. When that size, asked for, would make the
        // reader pick the next scale (its sides are not exact eighths), the sides rounded
        // down keep this scale at the cost of a resample by less than a pixel.
        const QSize up((stored.width() * eighths + 7) / 8, (stored.height() * eighths + 7) / 8);
        const QSize down(stored.width() * eighths / 8, stored.height() * eighths / 8);
        for (const QSize& asked : {up, down})
        {
            if (!asked.isEmpty() && Covers(asked, thumbnail) && JpegReaderScale(stored, asked) == eighths)
                return asked;
        }
    }
    return QSize();
}

qint64 ThumbnailReader::EstimateDecodedBytes() const
{
    const QSize size = DecodeSize();
    if (!size.isValid())
        return 0;
    const QImage::Format format = reader.imageFormat();
    const int bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(size.width()) * size.height() * (std::max(bitsPerPixel, 8) / 8 + 4);
}

bool ThumbnailReader::Read(QImage* picture, QSize* imageSize)
{
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    if (!reader.read(picture) || picture->isNull())
        return false;
    if (!scaled.isValid())
    {
        *imageSize = picture->size();
        return true;
    }
    // The full decode's size: the header's, turned as the reader turns the picture.
    const bool turned = reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90);
    *imageSize = turned ? stored.transposed() : stored;
    return true;
}

} // namespace Engine
