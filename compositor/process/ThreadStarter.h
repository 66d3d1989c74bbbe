#pragma once

#include <functional>
#include <thread>
#include <vector>

// The one way the run starts threads of its own.
//
// A pool asks for up to n threads and learns how many it got: a process limit (ulimit -u)
// or an address-space limit may leave fewer, or none, and the pool then does the rest of
// its work on the calling thread. No more threads run at once than the start-up allowed
// (SetMostThreads), whatever the pools ask for. Every thread gets an alternate signal
// stack, so that a fault on it is cleaned up even when its stack has overflowed, and the
// team size that the image library's parallel loops take on it (SetLibraryTeam), which
// would otherwise be the thread runtime's default of one thread a core.
namespace ThreadStarter
{

// Starts up to `count` threads that each run `work`, adds them to `threads` and returns
// how many it started; 0 when none can start. `work` must not throw.
unsigned Start(std::vector<std::thread>& threads, unsigned count, const std::function<void()>& work);

// The most threads of ours that may run at once, beside the main thread; unbounded
// until set. Set once at start, before any thread is started.
void SetMostThreads(unsigned count);
unsigned MostThreads();

// The team size of the image library's parallel loops on each thread started here (and on
// the calling thread); 0 leaves the runtime's default. Set once at start.
void SetLibraryTeam(unsigned threads);

} // namespace ThreadStarter
