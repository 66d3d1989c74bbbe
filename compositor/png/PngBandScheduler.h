#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "png/PngBandEncoder.h"
#include "png/PngSpillFile.h"

namespace Engine
{

// Runs the bands of a PNG through their encoders on several threads and hands them
// out in order.
//
// Early work: while the image is still being made, half the threads take the bands
// whose rows are ready; what they finish waits in a spill file (or, a little,
// in memory). A band that fails there (memory is short while the image is drawn) is
// dropped and done again at the end. Final work: once every row is ready, one thread
// per core does the rest, a few bands ahead of the one being written; early threads
// leave after their band; where none can be started, the bands are done on the thread
// that takes them, those that early threads dropped included. All of them run at the
// process's own priority. An exception on any of these threads becomes the run's error;
// none escapes.
class PngBandScheduler
{
public:
    // A finished band, and where its chunks wait.
    struct Finished
    {
        PngBand band;
        bool spilled = false;
        off_t spillOffset = 0;
        bool heldAhead = false;
    };

    PngBandScheduler(const PngBandEncoder::Image& image, const PngRowSource& source, unsigned threads);
    // Stops the threads; what they did is dropped.
    ~PngBandScheduler();
    PngBandScheduler(const PngBandScheduler&) = delete;
    PngBandScheduler& operator=(const PngBandScheduler&) = delete;

    int BandCount() const { return static_cast<int>(slots.size()); }

    // Early work on the bands below `readyRows`, and later ones as RowsReady allows;
    // without a spill folder only a few bands are done ahead.
    void StartEarly(int readyRows, const std::string& spillFolder);
    void RowsReady(int rows);
    // Final work: every row is ready now.
    void StartFinal();
    // Waits for band `index`; the bands are taken from 0 up. False, with the reason
    // in `error`, when the work stopped without it.
    bool Take(int index, Finished& finished, std::string& error);
    // A band taken is in the file: its place ahead and its memory serve other bands.
    void Written(Finished& finished);
    int SpillDescriptor() const { return spill.Descriptor(); }
    void Stop();

    // For tests: called on the thread in Take, under the lock, each time before it waits
    // for its band; `held` tells whether another thread works on that band now. Before StartFinal.
    using WaitObserver = std::function<void(bool held)>;
    void ObserveWaits(WaitObserver observer) { waitObserver = std::move(observer); }

private:
    enum class State
    {
        Waiting,
        Working,
        Done
    };
    struct Slot
    {
        State state = State::Waiting;
        Finished finished;
    };

    // Does bands until none is left for it; `once`: one band at most, without waiting.
    void Work(bool early, bool once);
    // Under the mutex: the band that a thread may take now, or -1.
    int NextBand(bool early) const;
    bool Leaves(bool early) const;
    void KeepSpare(std::vector<unsigned char>&& buffer);

    PngBandEncoder::Image image;
    PngRowSource source;
    unsigned threads;
    PngSpillFile spill;

    std::mutex mutex;
    std::condition_variable bandDone;
    std::condition_variable mayTake;
    std::vector<Slot> slots;
    // Bands that early work dropped, to be done again, lowest first.
    std::vector<int> redo;
    std::vector<std::vector<unsigned char>> spare;
    std::vector<std::unique_ptr<PngBandEncoder>> idle;
    std::vector<std::thread> pool;
    int readyRows = 0;
    int nextBand = 0;
    int written = 0;
    bool writing = false;
    // Bands that early threads work on.
    int earlyWorking = 0;
    bool earlyGaveUp = false;
    // No final thread started: the bands are done on the thread that takes them.
    bool onCaller = false;
    bool stop = false;
    std::string failure;
    size_t heldAhead = 0;
    WaitObserver waitObserver;
};

} // namespace Engine
