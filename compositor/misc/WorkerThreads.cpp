#include "misc/WorkerThreads.h"

#include <system_error>
#include <thread>
#include <vector>

#include "misc/SignalStack.h"

namespace WorkerThreads
{

void Run(unsigned count, const std::function<void()>& work)
{
    std::vector<std::thread> pool;
    try
    {
        for (unsigned i = 1; i < count; ++i)
            pool.emplace_back([&work] {
                // A fault on this thread is cleaned up even when its stack has overflowed.
                SignalStack stack;
                work();
            });
    }
    catch (const std::system_error&)
    {
        // Fewer threads work; this one works in any case.
    }
    work();
    for (std::thread& thread : pool)
        thread.join();
}

} // namespace WorkerThreads
