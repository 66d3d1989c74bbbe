#pragma once

#include <QStringList>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/DecodeMemoryGate.h"
#include "engine/ImageCell.h"

namespace Engine
{

// Reads the image files of one batch of cells on worker threads, one per processor core that
// the program may run on, while the user interface thread builds the cells from what they
// read, in the batch's order. The workers take the files in that order, so the file asked
// for next is always among the first ones read. Decoded pictures are large: the workers
// decode at the same time only as many as fit into a share of the machine's memory, and a
// picture larger than that share alone.
class ImageCellLoader
{
public:
    explicit ImageCellLoader(const QStringList& files, int threads = AvailableCores(),
                             qint64 memoryBudget = DecodeMemoryGate::DefaultBudget());
    // Files that no worker has started on are not read.
    ~ImageCellLoader();
    ImageCellLoader(const ImageCellLoader&) = delete;
    ImageCellLoader& operator=(const ImageCellLoader&) = delete;

    // Waits until the file at the index has been read and hands over what reading it gave;
    // each index once. An exception of the worker that read it is thrown here.
    LoadedImage Take(qsizetype index);

    // The processor cores that this process may run on.
    static int AvailableCores();

private:
    struct Slot
    {
        LoadedImage image;
        std::exception_ptr error;
        bool done = false;
    };

    void Work();

    const QStringList files;
    std::vector<Slot> results;
    std::mutex mutex;
    std::condition_variable readCondition;
    qsizetype nextFile = 0;
    bool stopping = false;
    DecodeMemoryGate memoryGate;
    std::vector<std::thread> workers;
};

} // namespace Engine
