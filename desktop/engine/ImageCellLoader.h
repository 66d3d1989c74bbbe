#pragma once

#include <QStringList>

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "engine/DecodeMemoryGate.h"
#include "engine/ImageCell.h"

class QAbstractEventDispatcher;

namespace Engine
{

// Reads the image files of one batch of cells on worker threads, one per processor core that
// the program may run on, while the user interface thread builds the cells from what they
// read, in the batch's order. The workers take the files in that order, so the file asked
// for next is always among the first ones read. Decoded pictures are large: the workers
// decode at the same time only as many as fit into a share of the machine's memory, and a
// picture larger than that share alone. A file named more than once, under the same name or
// another name of it (a link, a relative path), is read once; its names share what it gave.
class ImageCellLoader
{
public:
    // Reads one file; called on the worker threads.
    using Reader = std::function<LoadedImage(const QString& file, DecodeMemoryGate* gate)>;

    // Threads that the system cannot start are left out: fewer workers read the files, and
    // with none, WaitFor reads them on the calling thread.
    explicit ImageCellLoader(const QStringList& files, int threads = AvailableCores(),
                             qint64 memoryBudget = DecodeMemoryGate::DefaultBudget(),
                             Reader reader = &ImageCell::ReadImage);
    // Files that no worker has started on are not read; a worker that waits for memory stops
    // without decoding.
    ~ImageCellLoader();
    ImageCellLoader(const ImageCellLoader&) = delete;
    ImageCellLoader& operator=(const ImageCellLoader&) = delete;

    // Waits until the file at the index has been read. With processEvents, the events of the
    // calling thread are processed meanwhile, so that a user interface keeps repainting and
    // answering the system; the workers wake that thread whenever they have read a file.
    // False once the load has been abandoned (then nothing may be taken).
    bool WaitFor(qsizetype index, bool processEvents);
    // Waits as WaitFor without events, and hands over what reading the file at the index gave;
    // each index once. An exception of the worker that read it is thrown here.
    LoadedImage Take(qsizetype index);

    // Gives the load up: no further file is read, and WaitFor returns false from now on, also
    // to a wait that an event handler interrupts to call this. For the thread that waits.
    void Abandon();

    // The processor cores that this process may run on.
    static int AvailableCores();

private:
    struct Slot
    {
        LoadedImage image;
        std::exception_ptr error;
        // Another slot that read the same file; this one then holds nothing of its own.
        qsizetype sameAs = -1;
        bool done = false;
    };

    void Work();
    // Reads the next file that no thread has taken; false when there is none, or when the load
    // was stopped.
    bool ReadNext();
    // The slot that holds what the name at the slot index gave; under the mutex.
    const Slot* ReadSlot(qsizetype slotIndex) const;

    // Each distinct name once; fileSlots maps the batch's indexes to them.
    QStringList names;
    std::vector<qsizetype> fileSlots;
    const Reader reader;
    std::vector<Slot> results;
    std::mutex mutex;
    std::condition_variable readCondition;
    qsizetype nextName = 0;
    int runningWorkers = 0;
    bool stopping = false;
    bool abandoned = false;
    // The slot of each file read so far, by device and inode.
    std::map<std::pair<dev_t, ino_t>, qsizetype> readFiles;
    // Woken after every file read, so that a thread that processes events meanwhile sees it.
    QAbstractEventDispatcher* const eventDispatcher;
    DecodeMemoryGate memoryGate;
    std::vector<std::thread> workers;
};

} // namespace Engine
