#pragma once

namespace ThreadWaitPolicy
{

// The image library's threads and locks busy-wait before they sleep: on a machine
// whose cores are busy that takes processor time from the work, and our own threads
// wait on their own terms. The policy is read once when the process loads, so the
// program starts itself again with the waiting threads set to sleep, unless the
// caller chose a policy. Returns only when no new start is needed or it failed.
void SleepWhileWaiting(char** argv);

} // namespace ThreadWaitPolicy
