#include "engine/ImageCellLoader.h"

#include <algorithm>
#include <sched.h>
#include <utility>

namespace Engine
{

ImageCellLoader::ImageCellLoader(const QStringList& files, int threads, qint64 memoryBudget)
    : files(files), results(size_t(files.size())), memoryGate(memoryBudget)
{
    const qsizetype count = std::min<qsizetype>(std::max(threads, 1), files.size());
    workers.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        workers.emplace_back([this] { Work(); });
}

ImageCellLoader::~ImageCellLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    memoryGate.Stop();
    for (std::thread& worker : workers)
        worker.join();
}

LoadedImage ImageCellLoader::Take(qsizetype index)
{
    Slot& slot = results.at(size_t(index));
    std::unique_lock<std::mutex> lock(mutex);
    readCondition.wait(lock, [&slot] { return slot.done; });
    if (slot.error)
        std::rethrow_exception(std::exchange(slot.error, nullptr));
    return std::exchange(slot.image, LoadedImage());
}

int ImageCellLoader::AvailableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return int(std::max(std::thread::hardware_concurrency(), 1u));
}

void ImageCellLoader::Work()
{
    for (;;)
    {
        qsizetype index;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping || nextFile >= files.size())
                return;
            index = nextFile++;
        }
        Slot read;
        try
        {
            read.image = ImageCell::ReadImage(files.at(index), &memoryGate);
        }
        catch (...)
        {
            read.error = std::current_exception();
        }
        read.done = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            results[size_t(index)] = std::move(read);
        }
        readCondition.notify_all();
    }
}

} // namespace Engine
