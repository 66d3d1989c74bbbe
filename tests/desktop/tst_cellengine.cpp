#include <QDataStream>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CellTestSupport.h"
#include "engine/ImageCellDrag.h"
#include "engine/ImageCellEngine.h"
#include "engine/ImageCellLoader.h"
#include "core/CallStack.h"

// The address-space limit of one test cannot hold the sanitizers' own reservations.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MR_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define MR_SANITIZED_BUILD 1
#endif
#endif

using namespace CellTest;
using Engine::DecodeMemoryGate;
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

// An engine whose reads a test counts and steers: beforeRead runs on the worker thread that
// reads the file, before it reads it.
class SteeredEngine : public ImageCellEngine
{
public:
    std::function<void(const QString& file)> beforeRead;
    mutable std::atomic<int> reads{0};

    // Reads the file for a new cell on the calling thread, as a load without workers does.
    Engine::LoadedImage ReadHere(const QString& file) const { return ReadImage(file, nullptr); }

protected:
    Engine::LoadedImage ReadImage(const QString& file, DecodeMemoryGate* gate) const override
    {
        ++reads;
        if (beforeRead)
            beforeRead(file);
        return ImageCellEngine::ReadImage(file, gate);
    }
};

// The scheduling state of a thread of this process ('S' asleep, 'R' running...), 0 once gone.
char ThreadState(pid_t tid)
{
    QFile stat(QString("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() ? line.at(end + 2) : 0;
}

// Asks the gate for bytes on another thread, then runs wake (a release or a stop). Tells whether
// that thread fell asleep without the bytes before wake ran, and whether it got them at last.
struct GateRequest
{
    bool waited = false;
    bool granted = false;
};

GateRequest AcquireOnAnotherThread(DecodeMemoryGate& gate, qint64 bytes, const std::function<void()>& wake)
{
    std::atomic<pid_t> tid{0};
    std::atomic<bool> returned{false};
    GateRequest request;
    std::thread waiter([&] {
        tid = gettid();
        request.granted = gate.Acquire(bytes);
        returned = true;
    });
    // The bound only catches a thread that neither returns nor sleeps.
    for (int i = 0; i < 2'000'000 && !returned; ++i)
    {
        if (tid != 0 && ThreadState(tid) == 'S')
        {
            request.waited = !returned;
            break;
        }
        std::this_thread::yield();
    }
    wake();
    waiter.join();
    return request;
}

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

        // A single creation and a reload each start the text afresh, with their own files.
        const QString changing = WriteImage(dir.path(), "changing.png", Qt::gray, 4, 3);
        ImageCell* cell = engine.CreateCell(changing, -1, -1);
        QVERIFY(cell);
        QCOMPARE(engine.GetErrors(), QString());
        QVERIFY(QFile::remove(changing));
        QCOMPARE(engine.ReloadCells({cell, engine.GetTrayCells().first()}), QList<ImageCell*>{cell});
        QCOMPARE(engine.GetErrors(), QString("The image file '%1' couldn't be loaded or doesn't exist").arg(changing));
    }

    // A file that only mosr can read is converted on the load's workers alone: a load that the
    // system gave no worker reads on the engine's own thread, the window's, and converts nothing.
    void conversionsRunOnWorkersOnly()
    {
        const QString file = WriteBytes(dir.path(), "layers.psd", "FAKE" + PngBytes(FilledImage(Qt::red, 30, 20)));
        SteeredEngine engine;
        engine.SetConversionProgram(TEST_HELPERS_DIR "/fakeconvert");
        QCOMPARE(engine.ReadHere(file).state, Engine::LoadedImage::State::Unreadable);
        Engine::LoadedImage onWorker;
        std::thread worker([&] { onWorker = engine.ReadHere(file); });
        worker.join();
        QCOMPARE(onWorker.state, Engine::LoadedImage::State::Read);
        QCOMPARE(onWorker.imageSize, QSize(30, 20));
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

        const auto record = [](ImageCellEngine& engine, SignalLog& log, const QString& errors) {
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
            return log.entries + cells + errors.split('\n');
        };

        ImageCellEngine parallel;
        SignalLog parallelLog(parallel);
        QVERIFY(!parallel.CreateCells(batch, 5, 6));

        ImageCellEngine oneByOne;
        SignalLog oneByOneLog(oneByOne);
        // Each creation's error text holds its own files' errors only.
        QStringList oneByOneErrors;
        oneByOne.BeginOperation();
        for (int k = 0; k < batch.size(); ++k)
        {
            oneByOne.CreateCell(batch.at(k), k / 6 < 5 ? k / 6 : -1, k / 6 < 5 ? k % 6 : -1);
            if (!oneByOne.GetErrors().isEmpty())
                oneByOneErrors << oneByOne.GetErrors();
        }
        oneByOne.EndOperation();

        QCOMPARE(record(parallel, parallelLog, parallel.GetErrors()),
                 record(oneByOne, oneByOneLog, oneByOneErrors.join('\n')));
        // Five missing files, the pipe and the text; the thin strip loads.
        QCOMPARE(parallel.GetErrors().split('\n').size(), 7);
    }

    // Pictures wait for memory, one larger than the whole budget is decoded alone, and stopping
    // wakes whoever waits, without the memory; a batch of pictures each larger than the budget
    // still loads.
    void decodingWaitsForMemory()
    {
        DecodeMemoryGate gate(100);
        QVERIFY(gate.Acquire(60));
        const GateRequest second = AcquireOnAnotherThread(gate, 60, [&] { gate.Release(60); });
        QVERIFY(second.waited);
        QVERIFY(second.granted);
        gate.Release(60);

        QVERIFY(gate.Acquire(1000));
        const GateRequest afterStop = AcquireOnAnotherThread(gate, 1, [&] { gate.Stop(); });
        QVERIFY(afterStop.waited);
        QVERIFY(!afterStop.granted);

        Engine::ImageCellLoader loader(files, 4, 1);
        for (int k = 0; k < files.size(); ++k)
        {
            const Engine::LoadedImage image = loader.Take(k);
            QVERIFY(image.state == Engine::LoadedImage::State::Read);
            QCOMPARE(image.imageSize, QSize(40, 30));
        }
    }

    // A worker whose memory never came, because the load was given up, decodes nothing.
    void stoppedGateDecodesNothing()
    {
        DecodeMemoryGate gate(100);
        gate.Stop();
        bool decoded = false;
        try
        {
            decoded = ImageCell::ReadImage(File(0), &gate).state == Engine::LoadedImage::State::Read;
        }
        catch (const DecodeMemoryGate::Stopped&)
        {
        }
        QVERIFY(!decoded);
    }

    // A load whose workers the system cannot all start reads every file all the same: with the
    // threads that did start, or with none on the thread that waits. Thread stacks are made
    // larger than the room left in the address space of a child process.
    void loaderSurvivesThreadsThatCannotStart_data()
    {
        QTest::addColumn<int>("threadsThatFit");
        QTest::newRow("none") << 0;
        QTest::newRow("one of four") << 1;
    }

    void loaderSurvivesThreadsThatCannotStart()
    {
#ifdef MR_SANITIZED_BUILD
        QSKIP("The sanitizers reserve more address space than the limit leaves");
#endif
        QFETCH(int, threadsThatFit);
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0)
        {
            // A child that the old fault ends leaves no core file behind.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            const size_t stack = size_t(256) << 20;
            pthread_attr_t attributes;
            pthread_attr_init(&attributes);
            pthread_attr_setstacksize(&attributes, stack);
            pthread_setattr_default_np(&attributes);
            QFile statm("/proc/self/statm");
            statm.open(QIODevice::ReadOnly);
            const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
            const rlim_t room = used + threadsThatFit * stack + (rlim_t(128) << 20);
            const rlimit limit{room, room};
            setrlimit(RLIMIT_AS, &limit);
            int code = 0;
            try
            {
                Engine::ImageCellLoader loader(files, 4, qint64(1) << 30);
                for (int k = 0; k < files.size(); ++k)
                {
                    if (!loader.WaitFor(k, false) || loader.Take(k).imageSize != QSize(40, 30))
                        code = 1;
                }
            }
            catch (...)
            {
                code = 2;
            }
            _exit(code);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status), "the load ended the process");
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A file named many times, under one name or under others (a link, a hard link, a path
    // through "."), is read once per load; every name gets its cell, sharing the thumbnail.
    void eachFileIsReadOncePerLoad()
    {
        QTemporaryDir names;
        const QString real = WriteImage(names.path(), "real.png", Qt::red, 40, 30);
        const QString other = WriteImage(names.path(), "other.png", Qt::blue, 30, 40);
        const QString link = names.filePath("link.png");
        const QString hard = names.filePath("hard.png");
        QVERIFY(QFile::link(real, link));
        QCOMPARE(::link(QFile::encodeName(real).constData(), QFile::encodeName(hard).constData()), 0);
        const QString dotted = names.path() + "/./real.png";
        const QStringList batch = {real, link, real, other, hard, dotted, real, other};

        SteeredEngine engine;
        QVERIFY(engine.CreateCells(batch, -1, -1));
        QCOMPARE(engine.reads.load(), 2);
        QStringList cells;
        for (const ImageCell* cell : engine.GetTrayCells())
        {
            cells << cell->GetFilename();
            const bool isOther = cell->GetFilename() == other;
            QCOMPARE(cell->imageSize, isOther ? QSize(30, 40) : QSize(40, 30));
            QCOMPARE(cell->thumbnail->pixelColor(0, 0), isOther ? QColor(Qt::blue) : QColor(Qt::red));
        }
        QCOMPARE(cells, batch);

        // Once per load: the next one reads them again.
        QVERIFY(engine.CreateCells(QList<QStringList>{{real, link}}));
        QCOMPARE(engine.reads.load(), 3);
    }

    // A read that throws ends the batch with its exception; the cells made before stay in the
    // engine, and no cell is left without an owner.
    void readThatThrowsLeavesNoCellBehind()
    {
        SteeredEngine engine;
        engine.beforeRead = [this](const QString& file) {
            if (file == File(2))
                throw std::bad_alloc();
        };
        bool thrown = false;
        try
        {
            engine.CreateCells(files.mid(0, 4), -1, -1);
        }
        catch (const std::bad_alloc&)
        {
            thrown = true;
        }
        g_CallStack.clear();
        QVERIFY(thrown);
        QCOMPARE(Positions(engine.GetTrayCells()), QString("a:-1,-1 b:-1,-1"));
    }

    // While a batch waits for a file, the events of its thread run, so that a window keeps
    // answering; an event may give the load up, which ends the batch with the cells made so far.
    void batchWaitsWithItsEventsRunning_data()
    {
        QTest::addColumn<bool>("giveUp");
        QTest::addColumn<QString>("tray");
        QTest::addColumn<QString>("progress");
        QTest::newRow("events run") << false << "a:-1,-1 b:-1,-1 c:-1,-1 d:-1,-1" << "0 1 2 3 4";
        QTest::newRow("given up") << true << "a:-1,-1" << "0 1";
    }

    void batchWaitsWithItsEventsRunning()
    {
        QFETCH(bool, giveUp);
        QFETCH(QString, tray);
        QFETCH(QString, progress);

        // The second file is read only once an event has run on this thread; the event is
        // posted when the first cell is made. The bound only catches a batch that runs none.
        std::mutex mutex;
        std::condition_variable released;
        bool eventRan = false;
        bool readAfterTheEvent = false;
        SteeredEngine engine;
        engine.beforeRead = [&](const QString& file) {
            if (file != File(1))
                return;
            std::unique_lock<std::mutex> lock(mutex);
            readAfterTheEvent = released.wait_for(lock, std::chrono::seconds(60), [&] { return eventRan; });
        };
        connect(&engine, &ImageCellEngine::Sig_MovedToTray, this, [&](ImageCell* cell) {
            if (cell->GetFilename() != File(0))
                return;
            QMetaObject::invokeMethod(
                this,
                [&] {
                    if (giveUp)
                        engine.AbandonLoad();
                    std::lock_guard<std::mutex> lock(mutex);
                    eventRan = true;
                    released.notify_all();
                },
                Qt::QueuedConnection);
        });
        QStringList reported;
        connect(&engine, &ImageCellEngine::Sig_LoadProgress, this, [&](int loaded, int total) {
            QCOMPARE(total, 4);
            reported << QString::number(loaded);
        });

        QCOMPARE(engine.CreateCells(files.mid(0, 4), -1, -1), !giveUp);
        QVERIFY(eventRan);
        // Given up, the second file may never have been started.
        QVERIFY(readAfterTheEvent || giveUp);
        QCOMPARE(Positions(engine.GetTrayCells()), tray);
        QCOMPARE(reported.join(' '), progress);
        QCOMPARE(engine.GetErrors(), QString());
    }

    // A load given up while it waits with its events running ends once the pictures that its
    // workers had begun are read, still running events meanwhile, so that its end does not
    // block the thread in a join.
    void givenUpLoadFinishesBegunReadsWithEventsRunning()
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool released = false;
        int begun = 0;
        int finished = 0;
        const auto reader = [&](const QString& file, DecodeMemoryGate* gate) {
            std::unique_lock<std::mutex> lock(mutex);
            ++begun;
            condition.notify_all();
            // The bound only catches a wait that runs no events.
            condition.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
            ++finished;
            lock.unlock();
            return ImageCell::ReadImage(file, gate);
        };
        Engine::ImageCellLoader loader(files.mid(0, 1), 1, qint64(1) << 30, reader);
        {
            // The first event gives up once the read has begun, the next lets it end.
            std::unique_lock<std::mutex> lock(mutex);
            condition.wait_for(lock, std::chrono::seconds(60), [&] { return begun == 1; });
        }
        QMetaObject::invokeMethod(
            this,
            [&] {
                loader.Abandon();
                QMetaObject::invokeMethod(
                    this,
                    [&] {
                        std::lock_guard<std::mutex> lock(mutex);
                        released = true;
                        condition.notify_all();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        QVERIFY(!loader.WaitFor(0, true));
        std::lock_guard<std::mutex> lock(mutex);
        QVERIFY(released);
        QCOMPARE(finished, 1);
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
