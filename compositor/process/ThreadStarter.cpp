#include "process/ThreadStarter.h"

#include <atomic>
#include <climits>
#include <dlfcn.h>
#include <memory>
#include <system_error>

#include "process/SignalStack.h"

namespace ThreadStarter
{

namespace
{

std::atomic<unsigned> mostThreads{UINT_MAX};
std::atomic<unsigned> running{0};
std::atomic<unsigned> libraryTeam{0};

// The thread runtime comes with the image library; mosr does not link it itself.
void SetTeamOfThisThread()
{
    const unsigned team = libraryTeam.load();
    if (team == 0)
        return;
    using SetNumThreads = void (*)(int);
    static const auto setNumThreads = reinterpret_cast<SetNumThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
    if (setNumThreads)
        setNumThreads(static_cast<int>(team));
}

// Takes a place among the threads that may run at once; false when none is left.
bool TakePlace()
{
    unsigned now = running.load();
    while (now < mostThreads.load())
        if (running.compare_exchange_weak(now, now + 1))
            return true;
    return false;
}

} // namespace

unsigned Start(std::vector<std::thread>& threads, unsigned count, const std::function<void()>& work)
{
    unsigned started = 0;
    for (; started < count; ++started)
    {
        if (!TakePlace())
            break;
        try
        {
            threads.emplace_back([work] {
                {
                    // A fault on this thread is cleaned up even when its stack has overflowed.
                    SignalStack stack;
                    SetTeamOfThisThread();
                    work();
                }
                running.fetch_sub(1);
            });
        }
        catch (const std::system_error&)
        {
            // The system cannot start more: the caller works with those it has.
            running.fetch_sub(1);
            break;
        }
        catch (const std::bad_alloc&)
        {
            running.fetch_sub(1);
            break;
        }
    }
    return started;
}

void SetMostThreads(unsigned count)
{
    mostThreads.store(count);
}

unsigned MostThreads()
{
    return mostThreads.load();
}

void SetLibraryTeam(unsigned threads)
{
    libraryTeam.store(threads);
    SetTeamOfThisThread();
}

} // namespace ThreadStarter
