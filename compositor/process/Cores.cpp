#include "process/Cores.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace
{

// Waits until the other end of the pipe is closed: every thread wakes at once.
void* WaitForRelease(void* pipeEnd)
{
    char byte;
    while (read(*static_cast<int*>(pipeEnd), &byte, 1) < 0 && errno == EINTR)
    {
    }
    return nullptr;
}

// Whether a limit on the number of processes and threads may be near: the user's
// (which the kernel does not apply to root) or a control group's, at any level.
bool ProcessLimitMayApply()
{
    rlimit limit;
    if (getuid() != 0 && getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return true;
    // The group's folder in the unified hierarchy ("0::/path") or in the pids controller's.
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line))
    {
        std::string base;
        std::string group;
        if (line.compare(0, 3, "0::") == 0)
        {
            base = "/sys/fs/cgroup";
            group = line.substr(3);
        }
        else if (line.find(":pids:") != std::string::npos)
        {
            base = "/sys/fs/cgroup/pids";
            group = line.substr(line.find(":pids:") + 6);
        }
        else
            continue;
        while (!group.empty())
        {
            std::ifstream maximum(base + (group == "/" ? "" : group) + "/pids.max");
            std::string value;
            if (maximum >> value && value != "max")
                return true;
            if (group == "/")
                break;
            const size_t slash = group.find_last_of('/');
            group = slash == 0 || slash == std::string::npos ? "/" : group.substr(0, slash);
        }
    }
    return false;
}

} // namespace

unsigned Startable(unsigned wanted)
{
    // Starting threads costs a little; without a limit they can all start.
    if (!ProcessLimitMayApply())
        return wanted;
    // Each thread waits until all are started, so that it still counts when the next one
    // starts.
    int ends[2];
    if (wanted == 0 || pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The threads only wait: a small stack keeps the probe cheap.
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    std::vector<pthread_t> threads;
    threads.reserve(wanted);
    for (unsigned i = 0; i < wanted; ++i)
    {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, WaitForRelease, &ends[0]) != 0)
            break;
        threads.push_back(thread);
    }
    close(ends[1]);
    for (pthread_t thread : threads)
        pthread_join(thread, nullptr);
    close(ends[0]);
    pthread_attr_destroy(&attributes);
    return static_cast<unsigned>(threads.size());
}

} // namespace Cores
