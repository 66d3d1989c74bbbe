#include "engine/ImageCellLoader.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <sched.h>
#include <sys/stat.h>
#include <utility>

namespace Engine
{

ImageCellLoader::ImageCellLoader(const QStringList& files, int threads, qint64 memoryBudget, Reader reader)
    : reader(std::move(reader))
    , eventDispatcher(QAbstractEventDispatcher::instance())
    , memoryGate(memoryBudget)
{
    // A name given again is read once.
    QHash<QString, qsizetype> slotOfName;
    slotOfName.reserve(files.size());
    fileSlots.reserve(size_t(files.size()));
    for (const QString& file : files)
    {
        auto found = slotOfName.constFind(file);
        if (found == slotOfName.cend())
        {
            found = slotOfName.insert(file, names.size());
            names.append(file);
        }
        fileSlots.push_back(found.value());
    }
    results.resize(size_t(names.size()));

    const qsizetype count = std::min<qsizetype>(std::max(threads, 1), names.size());
    workers.reserve(size_t(count));
    try
    {
        for (qsizetype i = 0; i < count; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++runningWorkers;
            }
            try
            {
                workers.emplace_back([this] { Work(); });
            }
            catch (...)
            {
                std::lock_guard<std::mutex> lock(mutex);
                --runningWorkers;
                throw;
            }
        }
    }
    catch (...)
    {
        // The system gives no more threads: those started read every file all the same, and
        // without any, WaitFor reads them on the calling thread.
    }
}

ImageCellLoader::~ImageCellLoader()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        abandoned = true;
    }
    memoryGate.Stop();
    for (std::thread& worker : workers)
        worker.join();
}

bool ImageCellLoader::WaitFor(qsizetype index, bool processEvents)
{
    const qsizetype slotIndex = fileSlots.at(size_t(index));
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        // Given up, a wait that runs events also lets the workers finish the files they have
        // begun meanwhile, so that ending the load does not block the thread.
        if (abandoned && (!processEvents || !eventDispatcher || runningWorkers == 0))
            return false;
        if (!abandoned && ReadSlot(slotIndex)->done)
            return true;
        if (workers.empty())
        {
            // No worker could be started: this thread reads the files itself, in order.
            lock.unlock();
            const bool read = ReadNext();
            lock.lock();
            if (!read && !ReadSlot(slotIndex)->done)
                return false;
        }
        else if (processEvents && eventDispatcher)
        {
            // The workers wake this thread's event dispatcher after each file, so that the
            // wait ends with the events that came meanwhile or with the next file read.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            lock.lock();
        }
        else
        {
            readCondition.wait(lock);
        }
    }
}

LoadedImage ImageCellLoader::Take(qsizetype index)
{
    if (!WaitFor(index, false))
        throw DecodeMemoryGate::Stopped();
    std::lock_guard<std::mutex> lock(mutex);
    const Slot* slot = ReadSlot(fileSlots.at(size_t(index)));
    if (slot->error)
        std::rethrow_exception(slot->error);
    // A copy: the other names of the file share its thumbnail.
    return slot->image;
}

void ImageCellLoader::Abandon()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        abandoned = true;
    }
    memoryGate.Stop();
    readCondition.notify_all();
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
    while (ReadNext())
    {
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        --runningWorkers;
    }
    readCondition.notify_all();
    if (eventDispatcher)
        eventDispatcher->wakeUp();
}

bool ImageCellLoader::ReadNext()
{
    qsizetype slotIndex;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping || nextName >= names.size())
            return false;
        slotIndex = nextName++;
    }
    const QString& name = names.at(slotIndex);

    // Another name of a file that is read already shares what it gives.
    bool shared = false;
    try
    {
        struct stat info;
        if (::stat(QFile::encodeName(name).constData(), &info) == 0 && S_ISREG(info.st_mode))
        {
            std::lock_guard<std::mutex> lock(mutex);
            const auto [found, added] = readFiles.try_emplace({info.st_dev, info.st_ino}, slotIndex);
            if (!added)
            {
                results[size_t(slotIndex)].sameAs = found->second;
                results[size_t(slotIndex)].done = true;
                shared = true;
            }
        }
    }
    catch (...)
    {
        // Without room to note it, the file is read under this name too.
    }

    if (!shared)
    {
        Slot read;
        try
        {
            read.image = reader(name, &memoryGate);
        }
        catch (const DecodeMemoryGate::Stopped&)
        {
            // The load was given up while this file waited for memory.
            return false;
        }
        catch (...)
        {
            read.error = std::current_exception();
        }
        read.done = true;
        std::lock_guard<std::mutex> lock(mutex);
        results[size_t(slotIndex)] = std::move(read);
    }
    readCondition.notify_all();
    if (eventDispatcher)
        eventDispatcher->wakeUp();
    return true;
}

const ImageCellLoader::Slot* ImageCellLoader::ReadSlot(qsizetype slotIndex) const
{
    const Slot& slot = results[size_t(slotIndex)];
    return slot.done && slot.sameAs >= 0 ? &results[size_t(slot.sameAs)] : &slot;
}

} // namespace Engine
