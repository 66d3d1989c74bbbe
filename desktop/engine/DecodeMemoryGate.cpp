/*
 * Shares a byte budget among threads under one mutex: Acquire sleeps on the condition, and Release
 * and Stop wake the sleepers to check again. A stop is final.
 */
#include "engine/DecodeMemoryGate.h"

#include <algorithm>
#include <unistd.h>

namespace Engine
{

namespace
{

qint64 PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

} // namespace

qint64 DecodeMemoryGate::DefaultBudget()
{
    // With 8 GiB this gives 2 GiB; with 1 GiB, or an unknown size (0), the 512 MiB floor applies.
    return std::max<qint64>(PhysicalMemory() / 4, qint64(512) << 20);
}

bool DecodeMemoryGate::Acquire(qint64 bytes)
{
    std::unique_lock<std::mutex> lock(mutex);
    // An empty gate admits a request of any size, which otherwise would wait forever.
    condition.wait(lock, [this, bytes] { return stopped || inUse == 0 || inUse + bytes <= budget; });
    if (stopped)
        return false;
    inUse += bytes;
    return true;
}

void DecodeMemoryGate::Release(qint64 bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        inUse -= bytes;
    }
    condition.notify_all();
}

void DecodeMemoryGate::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    condition.notify_all();
}

bool DecodeMemoryGate::IsStopped()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopped;
}

} // namespace Engine
