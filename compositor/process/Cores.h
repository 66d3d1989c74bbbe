#pragma once

// How many processor cores this process may run on, and how many threads it can start.
namespace Cores
{

// The cores the process may use: std::thread::hardware_concurrency(), fewer when
// the process is bound to some of them (taskset, a container's CPU set); at least 1.
unsigned Available();

// How many threads, up to `wanted`, this process can start beside its own right now: a
// process limit (ulimit -u, counted over all of the user's processes), a control group's
// or the system's limit may allow fewer. The threads are started, held until all are
// there, and ended again.
unsigned Startable(unsigned wanted);

} // namespace Cores
