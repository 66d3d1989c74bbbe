#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/string.h>

namespace Engine
{

class ImageGrid;
class ImageGridCell;

// Reads and prepares the tiles of a grid on worker threads while the main thread
// draws the earlier ones.
//
// Tiles are started in the order in which they are drawn and handed out in that
// order, so the stacking stays as it is. Only a few decoded tiles are held at once,
// the one being drawn included: one more than there are workers, and no more
// pixels than a budget allows (a tile above the budget is read on its own). A worker never writes
// the grid's error text: each tile's message is kept with the tile and given to
// the main thread when that tile's turn comes.
class TilePrefetcher
{
public:
    // `tiles` in drawing order; every one has its pinged image.
    TilePrefetcher(ImageGrid& grid, const std::vector<ImageGridCell*>& tiles, unsigned workers,
                   size_t budgetBytes = DefaultBudget);
    // Waits for the tiles being read and stops.
    ~TilePrefetcher();

    TilePrefetcher(const TilePrefetcher&) = delete;
    TilePrefetcher& operator=(const TilePrefetcher&) = delete;

    // Waits until the next tile in drawing order is read and prepared, and hands it
    // over: true when its image is ready to be composited, false with its message
    // in `error`. The tile handed out before counts as drawn from now on.
    bool Next(wxString& error);

    // Bytes of decoded pixels that may be held at once.
    static constexpr size_t DefaultBudget = size_t(256) << 20;

    // One worker less than there are cores (the main thread composites), at most
    // four: the library reads PNG one image at a time and runs threads of its own
    // inside most other steps, so more workers only wait and take turns
    // (bench/RESULTS.md).
    static unsigned DefaultWorkerCount();

private:
    enum class State { Waiting, Working, Ready };
    struct Slot
    {
        ImageGridCell* tile = nullptr;
        size_t bytes = 0;
        State state = State::Waiting;
        bool prepared = false;
        wxString error;
        std::exception_ptr thrown;
    };

    void Work();
    bool MayStart() const;

    ImageGrid& grid;
    std::vector<Slot> slots;
    size_t budget;
    size_t limit;
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextToStart = 0;
    size_t nextToTake = 0;
    size_t heldBytes = 0;
    bool stop = false;
    std::vector<std::thread> workers;
};

} // namespace Engine
