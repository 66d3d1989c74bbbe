#include "process/SignalStack.h"

#include <algorithm>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

// Room for the handler, or for a sanitizer's report when the handler hands the fault on.
constexpr size_t UsableBytes = size_t(256) << 10;

} // namespace

SignalStack::SignalStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return;

    const long page = sysconf(_SC_PAGESIZE);
    const size_t pageSize = page > 0 ? static_cast<size_t>(page) : 4096;
    const long minimum = sysconf(_SC_MINSIGSTKSZ);
    size_t usable = std::max(UsableBytes, minimum > 0 ? 4 * static_cast<size_t>(minimum) : size_t(0));
    usable = (usable + pageSize - 1) / pageSize * pageSize;

    // Pages are only taken when a handler touches them. The lowest one is a guard, so that
    // a handler that runs out of room faults instead of writing over other memory.
    void* mapped = mmap(nullptr, usable + pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                        -1, 0);
    if (mapped == MAP_FAILED)
        return;
    mprotect(mapped, pageSize, PROT_NONE);

    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(mapped) + pageSize;
    stack.ss_size = usable;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        munmap(mapped, usable + pageSize);
        return;
    }
    memory = mapped;
    length = usable + pageSize;
}

SignalStack::~SignalStack()
{
    if (!memory)
        return;
    stack_t off = {};
    off.ss_flags = SS_DISABLE;
    // Fails only while a handler runs on the stack, which then stays.
    if (sigaltstack(&off, nullptr) == 0)
        munmap(memory, length);
}
