#pragma once

#include <functional>

// Work shared out among threads that all run to its end.
namespace WorkerThreads
{

// Runs `work` on `count` threads at once, this one among them, and returns when every
// one has returned. Threads that the system cannot start are left out: the work then
// runs on fewer, on this thread at least. `work` must not throw.
void Run(unsigned count, const std::function<void()>& work);

} // namespace WorkerThreads
