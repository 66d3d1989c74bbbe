#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "CellTestSupport.h"
#include "engine/ImageCell.h"

using namespace CellTest;

namespace
{

// A cell whose conversion runs the fake mosr and remembers its targets.
class FakeMosrCell : public Engine::ImageCell
{
public:
    bool ConvertImage(const QString& target) override
    {
        targets.append(target);
        targetExisted.append(QFileInfo::exists(target));
        return QProcess::execute(TEST_HELPERS_DIR "/fakeconvert", {"-convert", GetFilename(), target}) == 0;
    }

    QStringList targets;
    QList<bool> targetExisted;
};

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
        QTest::newRow("strip") << QSize(1000, 3) << 256 << QSize(256, 0);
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

    void stripTooThinForThumbnailFails()
    {
        const QString file = WriteImage(dir.path(), "strip.png", Qt::black, 1000, 3);
        Engine::ImageCell cell;
        QVERIFY(!cell.AssignImage(file));
        QVERIFY(!cell.thumbnail || cell.thumbnail->isNull());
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
        QTest::addColumn<bool>("readFirst"); // read as a worker of a batch reads it
        QTest::newRow("converted") << QByteArray("FAKE") << true << false;
        QTest::newRow("mosr fails") << QByteArray("FAIL") << false << false;
        QTest::newRow("converted after a worker's read") << QByteArray("FAKE") << true << true;
        QTest::newRow("mosr fails after a worker's read") << QByteArray("FAIL") << false << true;
    }

    void unreadableFilesAreConvertedByMosr()
    {
        QFETCH(QByteArray, mark);
        QFETCH(bool, loads);
        QFETCH(bool, readFirst);
        const QString file = WriteBytes(dir.path(), "layers.psd", mark + PngBytes(FilledImage(Qt::red, 300, 150)));

        FakeMosrCell cell;
        QCOMPARE(readFirst ? cell.AssignLoadedImage(file, Engine::ImageCell::ReadImage(file)) : cell.AssignImage(file),
                 loads);
        QCOMPARE(cell.targets.size(), 1);
        const QFileInfo target(cell.targets.first());
        // A fresh file of its own in "Temp", named after the source and ending in ".png".
        QCOMPARE(target.absolutePath(), QFileInfo(g_Core->GetAppSubPath("x", "Temp")).absolutePath());
        QVERIFY(target.fileName().startsWith("layers."));
        QVERIFY(target.fileName().endsWith(".png"));
        QVERIFY(cell.targetExisted.first());
        QVERIFY(!target.exists());
        for (const QString& entry : TempFolderEntries())
            QVERIFY2(!entry.startsWith("layers."), qPrintable(entry));
        if (loads)
        {
            QCOMPARE(cell.imageSize, QSize(300, 150));
            QCOMPARE(cell.thumbnail->size(), QSize(256, 128));
            QCOMPARE(cell.thumbnail->pixelColor(10, 10), QColor(Qt::red));
        }
    }

    void conversionLeavesTheUsersFilesAlone()
    {
        // The user's own unreadable "shot.png" lies in "Temp", where a conversion
        // target of the same name would have been.
        const QString own = g_Core->GetAppSubPath("shot.png", "Temp");
        WriteBytes(QFileInfo(own).absolutePath(), "shot.png", "FAIL-not-an-image");
        const QString other = WriteBytes(dir.path(), "shot.psd", "FAIL-not-an-image");

        FakeMosrCell cell;
        QVERIFY(!cell.AssignImage(other));
        QVERIFY(!cell.AssignImage(own));
        QCOMPARE(cell.targets.size(), 2);
        QVERIFY(!cell.targets.contains(own));
        QVERIFY(QFileInfo::exists(own));
        QVERIFY(QFile::remove(own));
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
