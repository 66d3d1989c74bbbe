#include <QDataStream>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <thread>

#include "CellTestSupport.h"
#include "engine/ImageCellDrag.h"
#include "engine/ImageCellEngine.h"
#include "engine/ImageCellLoader.h"

using namespace CellTest;
using Engine::ImageCell;
using Engine::ImageCellDrag;
using Engine::ImageCellEngine;

namespace
{

// Records every signal of an engine, in the order they arrive.
class SignalLog : public QObject
{
public:
    explicit SignalLog(ImageCellEngine& engine)
    {
        connect(&engine, &ImageCellEngine::Sig_Operation, this,
                [this](bool begin) { entries << (begin ? "begin" : "end"); });
        connect(&engine, &ImageCellEngine::Sig_MovedToBasket, this, [this](ImageCell* cell) {
            entries << QString("basket %1,%2").arg(cell->gridRow).arg(cell->gridColumn);
        });
        connect(&engine, &ImageCellEngine::Sig_MovedToTray, this,
                [this](ImageCell* cell) { entries << "tray " + QFileInfo(cell->GetFilename()).baseName(); });
        connect(&engine, &ImageCellEngine::Sig_Removed, this, [this](ImageCell*) { entries << "removed"; });
        connect(&engine, &ImageCellEngine::Sig_BasketCleared, this, [this] { entries << "basket cleared"; });
        connect(&engine, &ImageCellEngine::Sig_TrayCleared, this, [this] { entries << "tray cleared"; });
    }

    QStringList entries;
};

QByteArray Payload(const QList<qint32>& values)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    for (qint32 value : values)
        stream << value;
    return bytes;
}

QList<ImageCell*> ReadPayload(const QByteArray& bytes, const ImageCellEngine& engine)
{
    QMimeData data;
    data.setData("mosr/cells", bytes);
    return ImageCellDrag(&data, engine).GetCells();
}

QString Positions(const QList<ImageCell*>& cells)
{
    QStringList texts;
    for (const ImageCell* cell : cells)
        texts << QString("%1:%2,%3").arg(QFileInfo(cell->GetFilename()).baseName()).arg(cell->gridRow).arg(cell->gridColumn);
    return texts.join(' ');
}

} // namespace

class TestCellEngine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QStringList files;

    QString File(int index) const { return files.at(index); }

private slots:
    void initTestCase()
    {
        for (const char* name : {"a", "b", "c", "d", "e"})
            files << WriteImage(dir.path(), QString(name) + ".png", Qt::gray, 40, 30);
    }

    void rowsOfAProjectInOneBatch()
    {
        ImageCellEngine engine;
        engine.AddError("left over");
        SignalLog log(engine);
        QVERIFY(engine.CreateCells(QList<QStringList>{{File(0), "None", "KEEPEMPTY"}, {File(1)}}));
        QCOMPARE(log.entries, QStringList({"begin", "basket 0,0", "basket 1,0", "end"}));
        QCOMPARE(engine.GetErrors(), QString());
        QCOMPARE(engine.GetCell(0, 0)->GetFilename(), File(0));
        QCOMPARE(engine.GetCell(1, 0)->GetFilename(), File(1));
        QVERIFY(!engine.GetCell(0, 1));
        QVERIFY(!engine.GetCell(0, 2));
        QVERIFY(engine.GetTrayCells().isEmpty());
    }

    void flatListFillsRowsThenTray_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("basket");
        QTest::addColumn<QString>("tray");
        QTest::newRow("2 x 2") << 2 << 2 << "a:0,0 b:0,1 c:1,0 d:1,1" << "e:-1,-1";
        QTest::newRow("tray only") << -1 << -1 << "" << "a:-1,-1 b:-1,-1 c:-1,-1 d:-1,-1 e:-1,-1";
        QTest::newRow("1 x 3") << 1 << 3 << "a:0,0 b:0,1 c:0,2" << "d:-1,-1 e:-1,-1";
        QTest::newRow("no columns") << 2 << 0 << "" << "a:-1,-1 b:-1,-1 c:-1,-1 d:-1,-1 e:-1,-1";
        QTest::newRow("no rows") << 0 << 3 << "" << "a:-1,-1 b:-1,-1 c:-1,-1 d:-1,-1 e:-1,-1";
    }

    void flatListFillsRowsThenTray()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, basket);
        QFETCH(QString, tray);
        ImageCellEngine engine;
        QVERIFY(engine.CreateCells(files, rows, columns));
        QCOMPARE(Positions(engine.GetBasketCells()), basket);
        QCOMPARE(Positions(engine.GetTrayCells()), tray);
        for (ImageCell* cell : engine.GetTrayCells())
            QCOMPARE(engine.GetCellLocation(cell), 1);
    }

    void failedFilesAreListedAndTheRestCreated()
    {
        ImageCellEngine engine;
        const QString missing1 = dir.filePath("gone1.png");
        const QString missing2 = dir.filePath("gone2.png");
        QVERIFY(!engine.CreateCells({File(0), missing1, File(1)}, -1, -1));
        QCOMPARE(engine.GetTrayCells().size(), 2);
        QCOMPARE(engine.GetErrors(), QString("The image file '%1' couldn't be loaded or doesn't exist").arg(missing1));

        QVERIFY(!engine.CreateCells({missing1, File(2), missing2}, -1, -1));
        QCOMPARE(engine.GetErrors().split('\n').size(), 2);
        QVERIFY(engine.GetErrors().split('\n').at(1).contains(missing2));
        QCOMPARE(engine.GetTrayCells().size(), 3);
    }

    // A batch read on worker threads gives what creating its cells one by one gives: the same
    // cells, thumbnails, signals and error lines, in the order of the files, whichever file
    // finished reading first. Large pictures among small ones, and files that cannot be read
    // (a pipe must not block a worker), are spread over the batch.
    void batchOnWorkersMatchesOneByOne()
    {
        QTemporaryDir batchDir;
        QStringList batch;
        for (int i = 0; i < 48; ++i)
        {
            const int side = i % 7 == 0 ? 1500 : 20 + i;
            batch << WriteImage(batchDir.path(), QString("p%1.png").arg(i), QColor(i * 5, 255 - i * 5, 90), side,
                                side / 2 + 1);
            if (i % 11 == 3)
                batch << batchDir.filePath(QString("gone%1.png").arg(i));
        }
        const QString pipe = batchDir.filePath("pipe.png");
        QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        batch.insert(5, pipe);
        batch.insert(20, WriteBytes(batchDir.path(), "text.png", "not an image"));
        batch.insert(30, WriteImage(batchDir.path(), "strip.png", Qt::black, 1000, 3));

        const auto record = [](ImageCellEngine& engine, SignalLog& log) {
            QStringList cells;
            for (const QList<ImageCell*>& list : {engine.GetBasketCells(), engine.GetTrayCells()})
            {
                for (const ImageCell* cell : list)
                {
                    cells << QString("%1 %2,%3 %4x%5 %6")
                                 .arg(cell->GetFilename())
                                 .arg(cell->gridRow)
                                 .arg(cell->gridColumn)
                                 .arg(cell->imageSize.width())
                                 .arg(cell->imageSize.height())
                                 .arg(qHashBits(cell->thumbnail->constBits(), size_t(cell->thumbnail->sizeInBytes())));
                }
            }
            return log.entries + cells + engine.GetErrors().split('\n');
        };

        ImageCellEngine parallel;
        SignalLog parallelLog(parallel);
        QVERIFY(!parallel.CreateCells(batch, 5, 6));

        ImageCellEngine oneByOne;
        SignalLog oneByOneLog(oneByOne);
        oneByOne.BeginOperation();
        for (int k = 0; k < batch.size(); ++k)
            oneByOne.CreateCell(batch.at(k), k / 6 < 5 ? k / 6 : -1, k / 6 < 5 ? k % 6 : -1);
        oneByOne.EndOperation();

        QCOMPARE(record(parallel, parallelLog), record(oneByOne, oneByOneLog));
        // Five missing files, the pipe, the text and the strip too thin for a thumbnail.
        QCOMPARE(parallel.GetErrors().split('\n').size(), 8);
    }

    // Pictures wait for memory, one larger than the whole budget is decoded alone, and stopping
    // wakes whoever waits; a batch of pictures each larger than the budget still loads.
    void decodingWaitsForMemory()
    {
        Engine::DecodeMemoryGate gate(100);
        QVERIFY(gate.Acquire(60));
        bool second = false;
        std::thread waiter([&] { second = gate.Acquire(60); });
        gate.Release(60);
        waiter.join();
        QVERIFY(second);
        gate.Release(60);
        QVERIFY(gate.Acquire(1000));
        bool afterStop = true;
        std::thread stopped([&] { afterStop = gate.Acquire(1); });
        gate.Stop();
        stopped.join();
        QVERIFY(!afterStop);

        Engine::ImageCellLoader loader(files, 4, 1);
        for (int k = 0; k < files.size(); ++k)
        {
            const Engine::LoadedImage image = loader.Take(k);
            QVERIFY(image.state == Engine::LoadedImage::State::Read);
            QCOMPARE(image.imageSize, QSize(40, 30));
        }
    }

    void movesWithinOneListAreSilent()
    {
        ImageCellEngine engine;
        engine.CreateCells(files.mid(0, 3), 1, 1);
        ImageCell* gridCell = engine.GetCell(0, 0);
        ImageCell* firstTrayCell = engine.GetTrayCells().first();
        SignalLog log(engine);
        engine.MoveToBasket(gridCell, 4, 2);
        engine.MoveToTray(firstTrayCell);
        engine.MoveToBasket(nullptr, 0, 0);
        engine.MoveToTray(nullptr);
        QCOMPARE(log.entries, QStringList());
        QCOMPARE(Positions({gridCell}), QString("a:4,2"));
        QCOMPARE(engine.GetTrayCells().first(), firstTrayCell);

        engine.MoveToBasket(firstTrayCell, 1, 1);
        engine.MoveToTray(gridCell);
        QCOMPARE(log.entries, QStringList({"basket 1,1", "tray a"}));
        QCOMPARE(Positions(engine.GetTrayCells()), QString("c:-1,-1 a:-1,-1"));
        QCOMPARE(engine.GetCellLocation(firstTrayCell), 0);
    }

    void cellsOutsideTheGridGoToTheTrayLastFirst()
    {
        ImageCellEngine engine;
        engine.CreateCells(QList<QStringList>{{File(0)}});
        engine.MoveToBasket(engine.CreateCell(File(1), 3, 0), 3, 0);
        engine.CreateCell(File(2), 1, 5);
        engine.MoveToTray(2, 2);
        QCOMPARE(Positions(engine.GetBasketCells()), QString("a:0,0"));
        QCOMPARE(Positions(engine.GetTrayCells()), QString("c:-1,-1 b:-1,-1"));
    }

    void removeAndClear()
    {
        ImageCellEngine engine;
        engine.CreateCells(files.mid(0, 4), 1, 2);
        SignalLog log(engine);

        // The cells are still valid while the signals run.
        QStringList namesDuringSignal;
        connect(&engine, &ImageCellEngine::Sig_Removed, this,
                [&](ImageCell* cell) { namesDuringSignal << QFileInfo(cell->GetFilename()).baseName(); });
        connect(&engine, &ImageCellEngine::Sig_BasketCleared, this, [&] {
            for (ImageCell* cell : engine.GetBasketCells())
                namesDuringSignal << QFileInfo(cell->GetFilename()).baseName();
        });

        QPointer<ImageCell> removed = engine.GetCell(0, 1);
        engine.Remove(removed);
        QVERIFY(removed.isNull());
        QPointer<ImageCell> stray = new ImageCell;
        engine.Remove(stray);
        QVERIFY(stray.isNull());
        engine.ClearBasket();
        engine.ClearTray();
        QCOMPARE(log.entries, QStringList({"removed", "basket cleared", "tray cleared"}));
        QCOMPARE(namesDuringSignal, QStringList({"b", "a"}));
        QVERIFY(engine.GetBasketCells().isEmpty());
        QVERIFY(engine.GetTrayCells().isEmpty());
    }

    void cellsBuiltAsideAreTakenOver()
    {
        ImageCellEngine engine;
        engine.CreateCells({File(0)}, -1, -1);
        QPointer<ImageCell> taken;
        {
            ImageCellEngine aside;
            QVERIFY(aside.CreateCells(files.mid(1, 4), 1, 2));
            taken = aside.GetCell(0, 1);
            const qint32 asideId = taken->GetCellId();
            SignalLog log(engine);
            engine.TakeCells(aside);
            QCOMPARE(log.entries, QStringList({"begin", "basket 0,0", "basket 0,1", "tray d", "tray e", "end"}));
            QVERIFY(aside.GetBasketCells().isEmpty() && aside.GetTrayCells().isEmpty());
            // A drag reads the cells by the ids of this engine, not by those they had aside.
            QCOMPARE(ReadPayload(Payload({1, taken->GetCellId()}), engine), QList<ImageCell*>({taken.data()}));
            if (asideId != taken->GetCellId())
                QCOMPARE(ReadPayload(Payload({1, asideId}), aside), QList<ImageCell*>());
        }
        // The engine that built them is gone; the cells now belong to this one.
        QVERIFY(!taken.isNull());
        QCOMPARE(Positions(engine.GetBasketCells()), QString("b:0,0 c:0,1"));
        QCOMPARE(Positions(engine.GetTrayCells()), QString("a:-1,-1 d:-1,-1 e:-1,-1"));
        engine.ClearBasket();
        QVERIFY(taken.isNull());
    }

    void payloadBytesAndRoundTrip()
    {
        ImageCellEngine engine;
        engine.CreateCells(files.mid(0, 3), -1, -1);
        const QList<ImageCell*> cells = engine.GetTrayCells();
        ImageCellDrag drag;
        drag.AddCell(cells.at(2));
        drag.AddCell(cells.at(0));
        drag.AddCell(cells.at(2));
        drag.AddCell(nullptr);

        QMimeData data;
        drag.ToMimeData(&data);
        QVERIFY(data.hasFormat("mosr/cells"));
        QCOMPARE(data.data("mosr/cells"), Payload({2, cells.at(2)->GetCellId(), cells.at(0)->GetCellId()}));
        QCOMPARE(ImageCellDrag(&data, engine).GetCells(), QList<ImageCell*>({cells.at(2), cells.at(0)}));
    }

    void idsMapToCellsOfThisEngineOnly()
    {
        ImageCellEngine engine;
        engine.CreateCells(files.mid(0, 2), -1, -1);
        ImageCell* kept = engine.GetTrayCells().at(0);
        ImageCell* removed = engine.GetTrayCells().at(1);
        const qint32 keptId = kept->GetCellId();
        const qint32 staleId = removed->GetCellId();
        QVERIFY(keptId != 0 && staleId != 0 && keptId != staleId);
        engine.Remove(removed);

        ImageCellEngine other;
        other.CreateCells({File(2)}, -1, -1);
        const qint32 foreignId = other.GetTrayCells().first()->GetCellId();

        QCOMPARE(ReadPayload(Payload({1, staleId}), engine), QList<ImageCell*>());
        QCOMPARE(ReadPayload(Payload({2, 0, keptId}), engine), QList<ImageCell*>({kept}));
        if (foreignId != keptId)
            QCOMPARE(ReadPayload(Payload({1, foreignId}), engine), QList<ImageCell*>());
        // Fewer values than the count says, repeated values, other data.
        QCOMPARE(ReadPayload(Payload({3, keptId}), engine), QList<ImageCell*>({kept}));
        QCOMPARE(ReadPayload(Payload({2, keptId, keptId}), engine), QList<ImageCell*>({kept}));
        QCOMPARE(ReadPayload(QByteArray("\x00\x00", 2), engine), QList<ImageCell*>());
        QMimeData text;
        text.setText("1");
        QCOMPARE(ImageCellDrag(&text, engine).GetCells(), QList<ImageCell*>());
    }

    void dragPixmapSizes_data()
    {
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("side");
        QTest::newRow("one") << 1 << 64;
        QTest::newRow("three") << 3 << 84;
        QTest::newRow("very many") << 5000 << 10 * ImageCellDrag::MaxPixmapCells + 54;
    }

    void dragPixmapSizes()
    {
        QFETCH(int, cells);
        QFETCH(int, side);
        ImageCell cell;
        QVERIFY(cell.AssignImage(File(0)));
        std::vector<std::unique_ptr<ImageCell>> copies;
        ImageCellDrag drag;
        for (int i = 0; i < cells; ++i)
        {
            copies.push_back(std::make_unique<ImageCell>());
            copies.back()->thumbnail = std::make_unique<QImage>(*cell.thumbnail);
            drag.AddCell(copies.back().get());
        }
        const QImage pixmap = drag.CreateDragPixmap().toImage();
        QCOMPARE(pixmap.size(), QSize(side, side));
        // Transparent where no cell lies, the first cell's frame at the corner.
        QCOMPARE(pixmap.pixelColor(side - 1, 0).alpha(), 0);
        QCOMPARE(pixmap.pixelColor(0, 0), QColor(128, 128, 128));
    }

    void cellPixmapIsFramedThumbnail()
    {
        ImageCell cell;
        cell.thumbnail = std::make_unique<QImage>(256, 170, QImage::Format_ARGB32_Premultiplied);
        cell.thumbnail->fill(QColor(0, 0, 200));
        const QImage pixmap = ImageCellDrag::CreateImageCellDragPixmap(&cell).toImage();
        QCOMPARE(pixmap.size(), QSize(64, 42));
        QCOMPARE(pixmap.pixelColor(0, 0), QColor(128, 128, 128));
        QCOMPARE(pixmap.pixelColor(63, 41), QColor(128, 128, 128));
        QCOMPARE(pixmap.pixelColor(30, 20), QColor(0, 0, 200));
    }
};

MOSARO_TEST_MAIN(TestCellEngine)
#include "tst_cellengine.moc"
