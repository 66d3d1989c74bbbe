#include "png/PngBandScheduler.h"

#include <algorithm>
#include <exception>
#include <new>

#include "process/ThreadStarter.h"

namespace Engine
{

namespace
{

// Bands done ahead while there is no spill file wait in memory, up to this much: a
// few bands of about a megabyte per thread, little beside the canvas (16 bytes a pixel).
constexpr size_t HeldAheadBytes = size_t(32) << 20;

// Once the file is written, a thread may work this many bands (per thread) ahead of
// the one being written: enough that every thread stays busy while one slow band holds
// up the order, few enough that the bands waiting for their turn take little memory.
constexpr int BandsAheadPerThread = 2;

// The threads that work while the image is drawn keep the normal priority: the file
// waits for their bands at the end, and a process without privileges cannot raise a
// lowered priority again. Their number is kept down instead, so that the drawing
// keeps the other cores.
unsigned EarlyThreadCount(unsigned threads)
{
    return std::max(1u, threads / 2);
}

std::string Reason(std::exception_ptr error)
{
    try
    {
        std::rethrow_exception(error);
    }
    catch (const std::bad_alloc&)
    {
        return "out of memory";
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    catch (...)
    {
    }
    return "an unexpected error";
}

} // namespace

PngBandScheduler::PngBandScheduler(const PngBandEncoder::Image& image, const PngRowSource& source, unsigned threads)
    : image(image), source(source), threads(std::max(1u, threads))
{
    if (image.width > 0 && image.height > 0)
        slots.resize((static_cast<size_t>(image.height) + image.rowsPerBand - 1) / image.rowsPerBand);
    // Room for the encoder of every thread that may run, early and final ones: giving
    // one back never allocates.
    idle.reserve(2 * this->threads);
}

PngBandScheduler::~PngBandScheduler()
{
    Stop();
}

void PngBandScheduler::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    mayTake.notify_all();
    bandDone.notify_all();
    for (std::thread& thread : pool)
        thread.join();
    pool.clear();
}

void PngBandScheduler::StartEarly(int rows, const std::string& spillFolder)
{
    readyRows = std::min(rows, image.height);
    if (slots.empty())
        return;
    spill.Open(spillFolder);
    if (readyRows >= image.height)
        return;
    // Fewer threads, or none: the final work does the rest.
    const unsigned count = std::min<unsigned>(EarlyThreadCount(threads), static_cast<unsigned>(slots.size()));
    ThreadStarter::Start(pool, count, [this] { Work(true, false); });
}

void PngBandScheduler::RowsReady(int rows)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        readyRows = std::max(readyRows, std::min(rows, image.height));
    }
    mayTake.notify_all();
}

void PngBandScheduler::StartFinal()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        writing = true;
        readyRows = image.height;
    }
    mayTake.notify_all();
    // Where no thread can be started, Take does each band on the calling thread.
    const unsigned count = std::min<unsigned>(threads, static_cast<unsigned>(slots.size()));
    const unsigned started = ThreadStarter::Start(pool, count, [this] { Work(false, false); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        onCaller = started == 0;
    }
    bandDone.notify_all();
}

bool PngBandScheduler::Leaves(bool early) const
{
    if (stop || nextBand < BandCount())
        return stop || (early && (writing || earlyGaveUp));
    // The final threads stay while an early one may still drop its band.
    return early || (redo.empty() && earlyWorking == 0);
}

int PngBandScheduler::NextBand(bool early) const
{
    if (Leaves(early))
        return -1;
    if (writing && !redo.empty())
        return redo.front();
    if (nextBand >= BandCount())
        return -1;
    const size_t end = std::min<size_t>((static_cast<size_t>(nextBand) + 1) * image.rowsPerBand, image.height);
    if (end > static_cast<size_t>(readyRows))
        return -1;
    if (writing)
        return nextBand < written + BandsAheadPerThread * static_cast<int>(threads) ? nextBand : -1;
    // Before the file is begun, finished bands go to the spill file, or a few wait in memory.
    return spill.Usable() || heldAhead < HeldAheadBytes ? nextBand : -1;
}

void PngBandScheduler::KeepSpare(std::vector<unsigned char>&& buffer)
{
    try
    {
        spare.push_back(std::move(buffer));
    }
    catch (const std::bad_alloc&)
    {
        // The buffer is only not reused.
    }
}

void PngBandScheduler::Work(bool early, bool once)
{
    std::unique_ptr<PngBandEncoder> encoder;
    int index = -1;
    bool countedWorking = false;
    try
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (early && Leaves(true))
                return;
            // The buffers of a thread that left serve the next one.
            if (!idle.empty())
            {
                encoder = std::move(idle.back());
                idle.pop_back();
            }
        }
        if (!encoder)
            encoder = std::make_unique<PngBandEncoder>(image);

        for (;;)
        {
            Finished finished;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!once)
                    mayTake.wait(lock, [&] { return Leaves(early) || NextBand(early) >= 0; });
                index = NextBand(early);
                if (index < 0)
                    break;
                if (!redo.empty() && redo.front() == index)
                    redo.erase(redo.begin());
                else
                    ++nextBand;
                slots[static_cast<size_t>(index)].state = State::Working;
                if (early)
                {
                    ++earlyWorking;
                    countedWorking = true;
                }
                if (!spare.empty())
                {
                    finished.band.chunks = std::move(spare.back());
                    spare.pop_back();
                }
            }

            bool ok;
            try
            {
                ok = encoder->Encode(source, index, finished.band);
            }
            catch (...)
            {
                ok = false;
                finished.band.error = Reason(std::current_exception());
            }
            if (!ok && finished.band.error.empty())
                finished.band.error = "the image data cannot be read";

            // Done before the file is begun: into the spill file, where there is one.
            bool toSpill;
            {
                std::lock_guard<std::mutex> lock(mutex);
                toSpill = ok && !writing;
            }
            if (toSpill)
                finished.spilled = spill.Append(finished.band.chunks.data(), finished.band.bytes, finished.spillOffset);

            std::lock_guard<std::mutex> lock(mutex);
            Slot& slot = slots[static_cast<size_t>(index)];
            if (countedWorking)
            {
                --earlyWorking;
                countedWorking = false;
            }
            if (!ok && early)
            {
                // Dropped: the final work does it again, once the drawing is over.
                slot.state = State::Waiting;
                redo.insert(std::upper_bound(redo.begin(), redo.end(), index), index);
                earlyGaveUp = true;
                index = -1;
                mayTake.notify_all();
                bandDone.notify_all();
                break;
            }
            if (finished.spilled)
                KeepSpare(std::move(finished.band.chunks));
            else if (ok && toSpill)
            {
                finished.heldAhead = true;
                heldAhead += finished.band.bytes;
            }
            if (!ok)
                stop = true;
            slot.finished = std::move(finished);
            slot.state = State::Done;
            index = -1;
            bandDone.notify_all();
            mayTake.notify_all();
            if (once)
                break;
        }
    }
    catch (...)
    {
        // Outside a band's own work (this thread's encoder, the lists): the run fails.
        std::lock_guard<std::mutex> lock(mutex);
        const std::string reason = Reason(std::current_exception());
        if (index >= 0)
        {
            if (countedWorking)
                --earlyWorking;
            Slot& slot = slots[static_cast<size_t>(index)];
            slot.finished = Finished();
            slot.finished.band.error = reason;
            slot.state = State::Done;
        }
        else if (failure.empty())
            failure = reason;
        stop = true;
        mayTake.notify_all();
        bandDone.notify_all();
    }

    std::lock_guard<std::mutex> lock(mutex);
    if (encoder && idle.size() < idle.capacity())
        idle.push_back(std::move(encoder));
}

bool PngBandScheduler::Take(int index, Finished& finished, std::string& error)
{
    std::unique_lock<std::mutex> lock(mutex);
    Slot& slot = slots[static_cast<size_t>(index)];
    while (slot.state != State::Done && !(stop && slot.state != State::Working))
    {
        // No thread does the final work: the band that is due is done here, and so is one
        // that an early thread held and then dropped, which no other thread would redo.
        if (onCaller && slot.state == State::Waiting)
        {
            lock.unlock();
            Work(false, true);
            lock.lock();
            continue;
        }
        if (waitObserver)
            waitObserver(slot.state == State::Working);
        bandDone.wait(lock);
    }
    if (slot.state != State::Done)
    {
        error = failure.empty() ? std::string("the image data cannot be read") : failure;
        return false;
    }
    finished = std::move(slot.finished);
    slot = Slot();
    slot.state = State::Done;
    return true;
}

void PngBandScheduler::Written(Finished& finished)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (finished.heldAhead)
            heldAhead -= finished.band.bytes;
        if (!finished.spilled)
            KeepSpare(std::move(finished.band.chunks));
        ++written;
    }
    mayTake.notify_all();
}

} // namespace Engine
