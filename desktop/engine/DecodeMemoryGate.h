#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace Engine
{

// Lets threads that decode pictures take memory from a common budget: a thread waits until
// its picture fits beside the others, and a picture larger than the whole budget is decoded
// when nothing else is.
class DecodeMemoryGate
{
public:
    explicit DecodeMemoryGate(qint64 budget = DefaultBudget()) : budget(budget) {}

    // A quarter of the physical memory, at least 512 MiB: the pictures decoded side by side
    // must leave room for the thumbnails that stay and for the rest of the system.
    static qint64 DefaultBudget();

    // Waits for room for bytes; false when the gate was stopped meanwhile (nothing is taken).
    bool Acquire(qint64 bytes);
    void Release(qint64 bytes);
    // Wakes every waiting thread; from then on Acquire fails at once.
    void Stop();
    // Whether the gate was stopped: the load was given up, and a long step of a file's read (a
    // conversion) may end early.
    bool IsStopped();

    // What a Hold throws when its gate was stopped: the load was given up, and whoever wanted
    // the memory must not decode without it.
    class Stopped : public std::exception
    {
    public:
        const char* what() const noexcept override { return "The decoding was stopped"; }
    };

    // Holds bytes of the gate for its lifetime; a null gate holds nothing. Throws Stopped when
    // the gate is stopped before the bytes are granted.
    class Hold
    {
    public:
        Hold(DecodeMemoryGate* gate, qint64 bytes) : gate(gate), bytes(bytes)
        {
            if (gate && !gate->Acquire(bytes))
                throw Stopped();
        }
        ~Hold()
        {
            if (gate)
                gate->Release(bytes);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        DecodeMemoryGate* gate;
        qint64 bytes;
    };

private:
    const qint64 budget;
    qint64 inUse = 0;
    bool stopped = false;
    std::mutex mutex;
    std::condition_variable condition;
};

} // namespace Engine
