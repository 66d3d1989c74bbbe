#include "process/ThreadWaitPolicy.h"

#include <cstdlib>
#include <unistd.h>

namespace ThreadWaitPolicy
{

void SleepWhileWaiting(char** argv)
{
    if (std::getenv("OMP_WAIT_POLICY") != nullptr || argv == nullptr || argv[0] == nullptr)
        return;
    // Set first, so that the new start (or this one, when it fails) never tries again.
    if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0)
        return;
    execv("/proc/self/exe", argv);
    // Without a new start the run goes on as before, only with busy waits.
}

} // namespace ThreadWaitPolicy
