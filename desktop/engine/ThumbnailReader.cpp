#include "engine/ThumbnailReader.h"

#include <QFile>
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

// The size to ask the JPEG reader for, so that its decoder scales a picture of the stored size
// by the smallest factor that keeps at least the thumbnail's size, and the reader has as good
// as nothing left to resample; invalid when only the full size serves.
QSize JpegDecodeSize(const QSize& stored, const QSize& thumbnail)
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

// A progressive JPEG is decoded from all its coefficients at once, at any scale: 2 bytes for
// each sample of each component at full size. 0 for a sequential JPEG, whose decoder keeps
// a few rows of blocks, and when the frame header cannot be found.
qint64 ProgressiveCoefficientBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    uchar marker[4];
    if (file.read(reinterpret_cast<char*>(marker), 2) != 2 || marker[0] != 0xff || marker[1] != 0xd8)
        return 0;
    // Walk the segments up to the frame header (a start of frame, 0xC0 - 0xCF but for the
    // tables 0xC4, 0xC8, 0xCC).
    while (file.read(reinterpret_cast<char*>(marker), 4) == 4 && marker[0] == 0xff)
    {
        const int length = marker[2] << 8 | marker[3];
        const uchar type = marker[1];
        if (type < 0xc0 || type > 0xcf || type == 0xc4 || type == 0xc8 || type == 0xcc)
        {
            if (length < 2 || !file.seek(file.pos() + length - 2))
                return 0;
            continue;
        }
        if (type != 0xc2 && type != 0xca)
            return 0;
        // Precision, height, width, the components and their sampling factors.
        const QByteArray frame = file.read(length - 2);
        if (frame.size() < 6 || frame.size() < 6 + 3 * uchar(frame[5]))
            return 0;
        const qint64 height = uchar(frame[1]) << 8 | uchar(frame[2]);
        const qint64 width = uchar(frame[3]) << 8 | uchar(frame[4]);
        const int components = uchar(frame[5]);
        int maxH = 1, maxV = 1;
        for (int c = 0; c < components; ++c)
        {
            maxH = std::max(maxH, uchar(frame[7 + 3 * c]) >> 4);
            maxV = std::max(maxV, uchar(frame[7 + 3 * c]) & 15);
        }
        qint64 bytes = 0;
        for (int c = 0; c < components; ++c)
        {
            const int h = std::max(1, uchar(frame[7 + 3 * c]) >> 4);
            const int v = std::max(1, uchar(frame[7 + 3 * c]) & 15);
            bytes += 2 * (width * h / maxH + 8) * (height * v / maxV + 8);
        }
        return bytes;
    }
    return 0;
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
    if (scaled.isValid())
        coefficientBytes = ProgressiveCoefficientBytes(file);
}

qint64 ThumbnailReader::EstimateDecodedBytes() const
{
    const QSize size = DecodeSize();
    if (!size.isValid())
        return 0;
    const QImage::Format format = reader.imageFormat();
    const int bitsPerPixel = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return qint64(size.width()) * size.height() * (std::max(bitsPerPixel, 8) / 8 + 4) + coefficientBytes;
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
