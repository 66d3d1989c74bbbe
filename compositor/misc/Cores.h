#pragma once

// How many processor cores this process may run on.
namespace Cores
{

// The cores the process may use: std::thread::hardware_concurrency(), fewer when
// the process is bound to some of them (taskset, a container's CPU set); at least 1.
unsigned Available();

} // namespace Cores
