#pragma once

#include <cstddef>

// An alternate signal stack for the calling thread while the object lives, so that a
// signal handler still runs when the thread's own stack has overflowed. A thread that
// has one already (a sanitizer makes its own) keeps it. Create it on the thread that it
// serves, first thing, and let it go on that thread.
class SignalStack
{
public:
    SignalStack();
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

private:
    void* memory = nullptr;
    size_t length = 0;
};
