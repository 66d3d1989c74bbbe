#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <wx/string.h>

namespace Magick
{
class Image;
}

namespace Engine
{

class ImageGrid;
class ImageGridCell;

// Reads and prepares the tiles of a grid on worker threads while the main thread
// draws the earlier ones; where no thread can be started, the main thread reads each
// tile when its turn comes.
//
// Tiles are started in the order in which they are drawn and handed out in that
// order, so the stacking stays as it is. Only a few decoded tiles are held at once,
// the one being drawn included: one more than there are workers, and no more
// bytes than a budget allows (a tile above the budget is read on its own). A worker never writes
// the grid's error text: each tile's message is kept with the tile and given to
// the main thread when that tile's turn comes. Whatever a worker throws, a tile's
// reading or its own bookkeeping, is thrown on in the main thread.
class TilePrefetcher
{
public:
    // Told, under the prefetcher's lock, whenever a worker starts a tile: the tiles
    // held from then on, the one being drawn included, and their bytes.
    using StartObserver = std::function<void(size_t heldTiles, size_t heldBytes)>;

    // `tiles` in drawing order; every one has its pinged size.
    TilePrefetcher(ImageGrid& grid, const std::vector<ImageGridCell*>& tiles, unsigned workers,
                   size_t budgetBytes = DefaultBudget, StartObserver observer = StartObserver());
    // Waits for the tiles being read and stops.
    ~TilePrefetcher();

    TilePrefetcher(const TilePrefetcher&) = delete;
    TilePrefetcher& operator=(const TilePrefetcher&) = delete;

    // Waits until the next tile in drawing order is read and prepared, and hands it
    // over: true when its image is ready to be composited, false with its message
    // in `error`. The tile handed out before counts as drawn from now on.
    bool Next(wxString& error);

    // Bytes that may be held by the tiles at once. The compound image takes most of the
    // memory; this keeps four workers busy on tiles of up to about 1500 x 1500 pixels,
    // sizes of scans, map and microscope tiles, while holding little beside it. Larger
    // tiles are read fewer at a time, which costs little: the library decodes PNG one
    // image at a time anyway.
    static constexpr size_t DefaultBudget = size_t(256) << 20;

    // What a tile of the size takes while it is read and prepared: its decoded pixels,
    // the coder's own copy of the raw rows, and, when it is cut to a region or
    // overlap, the cut copy made while the whole one is still held.
    static size_t ReadingCost(int64_t width, int64_t height, bool cut);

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

    // What makes two prepared tiles the same image: the file (device, inode, size,
    // modification time) and, with an overlap, which of its edges are cut.
    using TileKey = std::vector<int64_t>;
    TileKey KeyOf(const ImageGridCell& tile) const;

    void Work();
    // Reads and prepares the next tile to start, waiting until one may start when `wait`
    // says so; false when there is none (any more).
    bool ReadTile(bool wait);
    bool MayStart() const;
    void Stop();

    ImageGrid& grid;
    std::vector<Slot> slots;
    size_t budget;
    size_t limit;
    StartObserver observer;
    std::mutex mutex;
    std::condition_variable changed;
    size_t nextToStart = 0;
    size_t nextToTake = 0;
    // Tiles drawn and released: all before the one handed out last.
    size_t released = 0;
    size_t heldBytes = 0;
    bool stop = false;
    // The last small tile prepared, shared by the next tiles of the same key: a project
    // may name one file a hundred thousand times. Empty key: none.
    TileKey lastKey;
    std::unique_ptr<Magick::Image> lastPrepared;
    std::vector<wxString> lastRemarks;
    // Whether tiles are cut by their own region, so that no two are the same.
    bool regions = false;
    bool overlaps = false;
    // What a worker threw outside of a tile's reading; it ends the run.
    std::exception_ptr failure;
    std::vector<std::thread> workers;
};

} // namespace Engine
