#pragma once

#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>

namespace Engine
{

// Reads a picture for its thumbnail. The picture's size comes from the file's header, and a
// JPEG is decoded at the smallest of its decoder's scales (1/8 to 7/8) that still covers the
// thumbnail, so that a large photograph costs a fraction of its full decode. Other formats,
// and files whose header gives no size, are decoded whole, as a plain read decodes them.
class ThumbnailReader
{
public:
    // box: the side of the square that the thumbnail is fitted into.
    ThumbnailReader(const QString& file, int box);

    // The size that the picture is decoded at: its own, or a smaller one for a JPEG. Invalid
    // when the header gives no size.
    QSize DecodeSize() const { return scaled.isValid() ? scaled : stored; }

    // Bytes that decoding takes at most at once: the decoded picture in the reader's format, a
    // copy of 4 bytes per pixel when it must be converted to be drawn, and the coefficients
    // that a progressive JPEG is decoded from; 0 when unknown.
    qint64 EstimateDecodedBytes() const;

    // Decodes the picture at DecodeSize() and gives the size that a full decode would have
    // given. False when the reader cannot decode the file.
    bool Read(QImage* picture, QSize* imageSize);

private:
    QImageReader reader;
    QSize stored; // the size in the header, before any orientation is applied
    QSize scaled; // the size asked of the reader; invalid for a full decode
    qint64 coefficientBytes = 0;
};

} // namespace Engine
