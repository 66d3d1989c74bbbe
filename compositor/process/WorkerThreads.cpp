#include "process/WorkerThreads.h"

#include <thread>
#include <vector>

#include "process/ThreadStarter.h"

namespace WorkerThreads
{

void Run(unsigned count, const std::function<void()>& work)
{
    // Threads that cannot start are left out; this one works in any case.
    std::vector<std::thread> pool;
    if (count > 1)
        ThreadStarter::Start(pool, count - 1, work);
    work();
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace WorkerThreads
