#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <sys/stat.h>

#include "CellTestSupport.h"
#include "core/PrivateFolder.h"
#include "engine/ImageCell.h"
#include "engine/ThumbnailReader.h"

using namespace CellTest;

namespace
{

// A conversion that runs the fake mosr and remembers its targets.
struct FakeMosr
{
    Engine::ImageCell::Converter Converter()
    {
        return [this](const QString& source, const QString& target) {
            targets.append(target);
            targetExisted.append(QFileInfo::exists(target));
            // Another program that starts meanwhile removes only the folders of killed programs.
            Core::PrivateFolder::RemoveStaleFolders(g_Core->GetAppPath("Temp"));
            keptByAStart.append(QFileInfo::exists(target));
            return QProcess::execute(TEST_HELPERS_DIR "/fakeconvert", {"-convert", source, target}) == 0;
        };
    }

    // Reads the file as a load's worker reads it, and gives it to the cell.
    bool Assign(Engine::ImageCell& cell, const QString& file)
    {
        return cell.AssignLoadedImage(file, Engine::ImageCell::ReadOrConvertImage(file, nullptr, Converter()));
    }

    QStringList targets;
    QList<bool> targetExisted;
    QList<bool> keptByAStart;
};

// A picture with gradients, soft waves and a hard-edged block, like a photograph of a scene.
QImage PhotoLike(int width, int height, bool grey)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
    {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
        {
            const int wave = int(60 * std::sin(x / 41.0) * std::cos(y / 29.0));
            const bool block = x > width / 3 && x < width / 2 && y > height / 4 && y < height * 3 / 4;
            const int r = block ? 230 : x * 200 / width + 20;
            const int g = block ? 40 : qBound(0, y * 180 / height + 40 + wave, 255);
            const int b = block ? 60 : 128 + wave;
            line[x] = grey ? qRgb(g, g, g) : qRgb(r, g, b);
        }
    }
    return grey ? image.convertToFormat(QImage::Format_Grayscale8) : image;
}

// The JPEG of a picture, with an EXIF orientation (1 to 8) when one is given.
QByteArray JpegBytes(const QImage& image, int orientation)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    if (orientation == 0)
        return bytes;
    // An APP1 segment right after the start marker: "Exif", a big-endian TIFF header and one
    // directory entry, Orientation (0x0112), a SHORT.
    const QByteArray exif = QByteArray("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) +
                            char(orientation) + QByteArray(6, '\0');
    QByteArray segment("\xff\xe1");
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xff);
    return bytes.left(2) + segment + exif + bytes.mid(2);
}

// The thumbnail as a cell made it by decoding the whole picture: drawn smoothly onto white.
QImage FullDecodeThumbnail(const QString& file, QSize* imageSize)
{
    QImageReader reader(file);
    const QImage picture = reader.read();
    *imageSize = picture.size();
    QImage thumbnail(GetAdjustedImageSize(picture.size(), 256), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.fillRect(thumbnail.rect(), Qt::white);
    painter.drawImage(thumbnail.rect(), picture);
    return thumbnail;
}

// The mean difference of two images' colour channels, and the share of channels that differ
// by more than a sixteenth of the range.
void Difference(const QImage& a, const QImage& b, double* mean, double* far)
{
    qint64 sum = 0;
    qint64 farCount = 0;
    for (int y = 0; y < a.height(); ++y)
    {
        for (int x = 0; x < a.width(); ++x)
        {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
            {
                sum += qAbs(d);
                farCount += qAbs(d) > 16;
            }
        }
    }
    *mean = double(sum) / (3.0 * a.width() * a.height());
    *far = double(farCount) / (3.0 * a.width() * a.height());
}

QStringList TempFolderEntries()
{
    return QDir(g_Core->GetAppSubPath(QString(), "Temp")).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestImageCell : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    void adjustedSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wide") << QSize(300, 200) << 256 << QSize(256, 170);
        QTest::newRow("tall") << QSize(200, 300) << 256 << QSize(170, 256);
        QTest::newRow("4:3") << QSize(640, 480) << 256 << QSize(256, 192);
        QTest::newRow("16:9") << QSize(1920, 1080) << 256 << QSize(256, 144);
        QTest::newRow("narrow") << QSize(100, 1000) << 256 << QSize(25, 256);
        QTest::newRow("fits") << QSize(256, 100) << 256 << QSize(256, 100);
        QTest::newRow("square") << QSize(300, 300) << 256 << QSize(256, 256);
        // The short side of a strip keeps a pixel.
        QTest::newRow("strip") << QSize(1000, 3) << 256 << QSize(256, 1);
        QTest::newRow("tall strip") << QSize(3, 1000) << 64 << QSize(1, 64);
        QTest::newRow("small box") << QSize(256, 170) << 64 << QSize(64, 42);
        QTest::newRow("empty") << QSize(0, 0) << 256 << QSize(0, 0);
    }

    void adjustedSize()
    {
        QFETCH(QSize, size);
        QFETCH(int, maximum);
        QFETCH(QSize, expected);
        QCOMPARE(GetAdjustedImageSize(size, maximum), expected);
    }

    void thumbnailIsFittedAndNeverEnlarged_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("thumbnail");
        QTest::newRow("small") << QSize(100, 50) << QSize(100, 50);
        QTest::newRow("large") << QSize(600, 300) << QSize(256, 128);
    }

    void thumbnailIsFittedAndNeverEnlarged()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, thumbnail);
        const QString file = WriteImage(dir.path(), "fit.png", QColor(200, 10, 20), picture.width(),
                                        picture.height());
        Engine::ImageCell cell;
        QVERIFY(cell.AssignImage(file));
        QCOMPARE(cell.GetFilename(), file);
        QVERIFY(cell.thumbnail);
        QCOMPARE(cell.thumbnail->size(), thumbnail);
        QCOMPARE(cell.thumbnail->format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(cell.imageSize, picture);
        QCOMPARE(cell.thumbnail->pixelColor(thumbnail.width() / 2, thumbnail.height() / 2), QColor(200, 10, 20));
    }

    void transparentPixelsShowWhite()
    {
        QImage picture(40, 20, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 0; y < 20; ++y)
        {
            for (int x = 20; x < 40; ++x)
                picture.setPixelColor(x, y, QColor(0, 0, 255, 128));
        }
        const QString file = WriteBytes(dir.path(), "alpha.png", PngBytes(picture));
        Engine::ImageCell cell;
        QVERIFY(cell.AssignImage(file));
        QCOMPARE(cell.thumbnail->pixelColor(5, 10), QColor(255, 255, 255));
        const QColor half = cell.thumbnail->pixelColor(35, 10);
        QCOMPARE(half.alpha(), 255);
        QVERIFY2(qAbs(half.red() - 127) <= 2 && half.blue() == 255, qPrintable(half.name()));
    }

    // However thin, a strip gets a thumbnail of a pixel across, in its colour.
    void thinStripGetsAThumbnail()
    {
        const QString file = WriteImage(dir.path(), "strip.png", Qt::black, 1000, 3);
        Engine::ImageCell cell;
        QVERIFY(cell.AssignImage(file));
        QVERIFY(cell.thumbnail);
        QCOMPARE(cell.thumbnail->size(), QSize(256, 1));
        QCOMPARE(cell.thumbnail->pixelColor(128, 0), QColor(Qt::black));
    }

    void assignRejectsWhatIsNoImageFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("empty name") << QString();
        QTest::newRow("missing") << dir.filePath("missing.png");
        QTest::newRow("folder") << dir.path();
        QTest::newRow("device") << QString("/dev/zero");
        QTest::newRow("pipe") << dir.filePath("pipe.png");
    }

    void assignRejectsWhatIsNoImageFile()
    {
        QFETCH(QString, file);
        if (file.endsWith("pipe.png") && !QFileInfo::exists(file))
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        const QString image = WriteImage(dir.path(), "kept.png", Qt::green, 30, 20);
        Engine::ImageCell cell;
        QVERIFY(cell.AssignImage(image));
        const QImage* thumbnail = cell.thumbnail.get();

        // A pipe or device would block the reader: the call must return at once.
        QVERIFY(!cell.AssignImage(file));
        QCOMPARE(cell.GetFilename(), image);
        QCOMPARE(cell.thumbnail.get(), thumbnail);
        QCOMPARE(cell.imageSize, QSize(30, 20));
    }

    void reloadAndUnassign()
    {
        Engine::ImageCell empty;
        QVERIFY(empty.ReloadImage());
        QVERIFY(!empty.thumbnail);

        const QString file = WriteImage(dir.path(), "reload.png", Qt::red, 50, 40);
        Engine::ImageCell cell;
        QVERIFY(cell.AssignImage(file));
        WriteImage(dir.path(), "reload.png", Qt::blue, 80, 40);
        QVERIFY(cell.ReloadImage());
        QCOMPARE(cell.imageSize, QSize(80, 40));
        QCOMPARE(cell.thumbnail->pixelColor(1, 1), QColor(Qt::blue));

        cell.gridRow = 2;
        cell.gridColumn = 1;
        cell.UnassignImage();
        QVERIFY(cell.GetFilename().isEmpty());
        QVERIFY(!cell.thumbnail);
        QCOMPARE(cell.imageSize, QSize(80, 40));
        QCOMPARE(cell.gridRow, 2);
        QCOMPARE(cell.gridColumn, 1);
    }

    void unreadableFilesAreConvertedByMosr_data()
    {
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<bool>("loads");
        QTest::newRow("converted") << QByteArray("FAKE") << true;
        QTest::newRow("mosr fails") << QByteArray("FAIL") << false;
    }

    void unreadableFilesAreConvertedByMosr()
    {
        QFETCH(QByteArray, mark);
        QFETCH(bool, loads);
        const QString file = WriteBytes(dir.path(), "layers.psd", mark + PngBytes(FilledImage(Qt::red, 300, 150)));

        FakeMosr mosr;
        Engine::ImageCell cell;
        QCOMPARE(mosr.Assign(cell, file), loads);
        QCOMPARE(mosr.targets.size(), 1);
        const QFileInfo target(mosr.targets.first());
        // A fresh file named after the source in a private folder of its own in "Temp", which
        // goes with the conversion, in a form that is quick to write and to read (BMP).
        QCOMPARE(QFileInfo(target.absolutePath()).absolutePath(),
                 QFileInfo(g_Core->GetAppSubPath("x", "Temp")).absolutePath());
        QVERIFY(target.dir().dirName().startsWith("mosaro-"));
        QCOMPARE(target.fileName(), QString("layers.bmp"));
        QVERIFY(mosr.targetExisted.first());
        QVERIFY(mosr.keptByAStart.first());
        QVERIFY(!target.exists());
        QVERIFY(!QFileInfo::exists(target.absolutePath()));
        for (const QString& entry : TempFolderEntries())
            QVERIFY2(!entry.startsWith("layers."), qPrintable(entry));
        if (loads)
        {
            QCOMPARE(cell.imageSize, QSize(300, 150));
            QCOMPARE(cell.thumbnail->size(), QSize(256, 128));
            QCOMPARE(cell.thumbnail->pixelColor(10, 10), QColor(Qt::red));
        }
    }

    // A long name of characters that take several bytes each still gives a copy whose name
    // the system takes.
    void longNamesAreConvertedToo()
    {
        const QString name = QString(85, QChar(0x5730)); // 255 bytes in UTF-8, no suffix
        const QString file = WriteBytes(dir.path(), name, "FAKE" + PngBytes(FilledImage(Qt::red, 30, 15)));
        FakeMosr mosr;
        Engine::ImageCell cell;
        QVERIFY(mosr.Assign(cell, file));
        QCOMPARE(mosr.targets.size(), 1);
        QVERIFY(QFile::encodeName(QFileInfo(mosr.targets.first()).fileName()).size() <= 255);
        QCOMPARE(cell.imageSize, QSize(30, 15));
    }

    void conversionLeavesTheUsersFilesAlone()
    {
        // The user's own unreadable "shot.png" lies in "Temp", where a conversion
        // target of the same name would have been.
        const QString own = g_Core->GetAppSubPath("shot.png", "Temp");
        WriteBytes(QFileInfo(own).absolutePath(), "shot.png", "FAIL-not-an-image");
        const QString other = WriteBytes(dir.path(), "shot.psd", "FAIL-not-an-image");

        FakeMosr mosr;
        Engine::ImageCell cell;
        QVERIFY(!mosr.Assign(cell, other));
        QVERIFY(!mosr.Assign(cell, own));
        QCOMPARE(mosr.targets.size(), 2);
        QVERIFY(!mosr.targets.contains(own));
        QVERIFY(QFileInfo::exists(own));
        QVERIFY(QFile::remove(own));
    }

    // A JPEG is decoded at the smallest scale that covers its thumbnail; the thumbnail looks as
    // one made from the whole picture, and is the same one for pictures that fit the box.
    void jpegThumbnailsMatchAFullDecode_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("4:3 at 1/8") << QSize(3200, 2400) << false << 0 << QSize(400, 300);
        QTest::newRow("16:9 at 1/4") << QSize(1920, 1080) << false << 0 << QSize(480, 270);
        QTest::newRow("tall, sides no eighths") << QSize(700, 1001) << false << 0 << QSize(262, 375);
        QTest::newRow("1/8 rounded down is too small") << QSize(2041, 1531) << false << 0 << QSize(510, 382);
        QTest::newRow("just over the box") << QSize(300, 200) << false << 0 << QSize(262, 175);
        QTest::newRow("grey") << QSize(1600, 1200) << true << 0 << QSize(400, 300);
        QTest::newRow("turned by EXIF") << QSize(1001, 700) << false << 6 << QSize(375, 262);
        QTest::newRow("fits the box") << QSize(256, 200) << false << 0 << QSize(256, 200);
        QTest::newRow("small, turned by EXIF") << QSize(120, 80) << false << 8 << QSize(120, 80);
        QTest::newRow("no scale covers") << QSize(257, 257) << false << 0 << QSize(257, 257);
    }

    void jpegThumbnailsMatchAFullDecode()
    {
        QFETCH(QSize, picture);
        QFETCH(bool, grey);
        QFETCH(int, orientation);
        QFETCH(QSize, decoded);
        const QString file = WriteBytes(dir.path(), "photo.jpg",
                                        JpegBytes(PhotoLike(picture.width(), picture.height(), grey), orientation));
        QSize fullSize;
        const QImage expected = FullDecodeThumbnail(file, &fullSize);

        Engine::ThumbnailReader reader(file, 256);
        QCOMPARE(reader.DecodeSize(), decoded);
        QCOMPARE(reader.EstimateDecodedBytes(), qint64(decoded.width()) * decoded.height() * (grey ? 1 + 4 : 4 + 4));

        const Engine::LoadedImage image = Engine::ImageCell::ReadImage(file);
        QCOMPARE(image.state, Engine::LoadedImage::State::Read);
        QCOMPARE(image.imageSize, fullSize);
        QCOMPARE(image.thumbnail.size(), expected.size());
        QCOMPARE(image.thumbnail.format(), QImage::Format_ARGB32_Premultiplied);
        if (decoded == picture)
        {
            QCOMPARE(image.thumbnail, expected);
            return;
        }
        double mean = 0;
        double far = 0;
        Difference(image.thumbnail, expected, &mean, &far);
        QVERIFY2(mean < 1.5 && far < 0.01, qPrintable(QString("mean %1, far %2").arg(mean).arg(far)));
    }

    // A progressive JPEG is decoded from all its coefficients at once, however small the decode.
    void progressiveJpegCountsItsCoefficients()
    {
        const QImage picture = PhotoLike(1600, 1200, false);
        qint64 estimates[2] = {};
        for (const bool progressive : {false, true})
        {
            const QString file = dir.filePath(progressive ? "progressive.jpg" : "sequential.jpg");
            QImageWriter writer(file, "jpeg");
            writer.setProgressiveScanWrite(progressive);
            QVERIFY(writer.write(picture));
            const Engine::ThumbnailReader reader(file, 256);
            QCOMPARE(reader.DecodeSize(), QSize(400, 300));
            estimates[progressive] = reader.EstimateDecodedBytes();
            const Engine::LoadedImage image = Engine::ImageCell::ReadImage(file);
            QCOMPARE(image.imageSize, picture.size());
            QCOMPARE(image.thumbnail.size(), QSize(256, 192));
        }
        QCOMPARE(estimates[false], qint64(400 * 300 * 8));
        // Luminance at full size and the two colour components at full or quarter size.
        const qint64 coefficients = estimates[true] - estimates[false];
        QVERIFY2(coefficients >= 1600 * 1200 * 3 && coefficients <= 1608 * 1208 * 6, qPrintable(QString::number(coefficients)));
    }

    void largeTilesLoad()
    {
        // 6000 x 6000 decodes to 144 MB, above the reader's default limit.
        QImage picture(6000, 6000, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 30));
        const QString file = dir.filePath("large.png");
        QVERIFY(picture.save(file, "PNG", 0));
        picture = QImage();
        Engine::ImageCell cell;
        QVERIFY(cell.AssignImage(file));
        QCOMPARE(cell.imageSize, QSize(6000, 6000));
        QCOMPARE(cell.thumbnail->pixelColor(128, 128), QColor(10, 120, 30));
    }
};

MOSARO_TEST_MAIN(TestImageCell)
#include "tst_imagecell.moc"
