#include "misc/Cores.h"

#include <sched.h>
#include <thread>

namespace Cores
{

unsigned Available()
{
    unsigned count = std::thread::hardware_concurrency();
    // hardware_concurrency counts every online core, also those that this process
    // is not allowed to run on: more threads than cores only take turns.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    {
        const int usable = CPU_COUNT(&allowed);
        if (usable > 0 && (count == 0 || static_cast<unsigned>(usable) < count))
            count = static_cast<unsigned>(usable);
    }
    return count > 0 ? count : 1;
}

} // namespace Cores
