#include "engine/TilePrefetcher.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>
#include <Magick++.h>

#include "data/DataSet.h"
#include "engine/ImageFile.h"
#include "engine/ImageGrid.h"
#include "engine/ImageGridCell.h"
#include "process/Cores.h"
#include "process/ThreadStarter.h"

namespace Engine
{

namespace
{

// The most that a coder keeps of a pixel's raw data: four channels of 16 bits.
constexpr size_t RawBytesPerPixel = 8;

// Prepared tiles up to this size are kept for the next tiles of the same file; larger
// ones cost their reading more than the library's overhead per read.
constexpr size_t SharedTileBytes = size_t(1) << 20;

} // namespace

size_t TilePrefetcher::ReadingCost(int64_t width, int64_t height, bool cut)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Four channels of 4-byte floats per decoded pixel.
    const size_t perPixel = sizeof(Magick::PixelPacket) * (cut ? 2 : 1) + RawBytesPerPixel;
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return pixels > SIZE_MAX / perPixel ? SIZE_MAX : static_cast<size_t>(pixels * perPixel);
}

TilePrefetcher::TilePrefetcher(ImageGrid& grid, const std::vector<ImageGridCell*>& tiles, unsigned workerCount,
                               size_t budgetBytes, StartObserver startObserver)
    : grid(grid), budget(budgetBytes), observer(std::move(startObserver))
{
    const unsigned count = std::max(1u, std::min<unsigned>(workerCount, static_cast<unsigned>(tiles.size())));
    // The tile being drawn and one more for each worker to read.
    limit = count + 1;
    const Data::DataSet* data = grid.GetDataSet();
    regions = data && data->HasFlag(Data::DataSetFlag::RegionSize);
    overlaps = data && data->HasFlag(Data::DataSetFlag::Overlap) && data->overlap > 0;
    const bool cut = regions || overlaps;
    slots.reserve(tiles.size());
    for (ImageGridCell* tile : tiles)
    {
        Slot slot;
        slot.tile = tile;
        slot.bytes = ReadingCost(tile->width, tile->height, cut);
        slots.push_back(slot);
    }
    if (slots.empty())
        return;
    // Fewer threads than asked for read the tiles all the same; without any, Next reads
    // each tile on the calling thread when its turn comes.
    ThreadStarter::Start(workers, count, [this] { Work(); });
}

unsigned TilePrefetcher::DefaultWorkerCount()
{
    const unsigned cores = Cores::Available();
    return std::max(1u, std::min(4u, cores - 1));
}

TilePrefetcher::~TilePrefetcher()
{
    Stop();
}

void TilePrefetcher::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

bool TilePrefetcher::MayStart() const
{
    // The tile handed out last is being drawn and still takes its memory.
    if (nextToStart >= slots.size() || nextToStart >= released + limit)
        return false;
    // A tile larger than the budget is read when nothing else is held.
    return heldBytes == 0 || heldBytes + slots[nextToStart].bytes <= budget;
}

TilePrefetcher::TileKey TilePrefetcher::KeyOf(const ImageGridCell& tile) const
{
    struct stat info;
    if (regions || stat(AbsolutePath(tile.GetFileName()).c_str(), &info) != 0)
        return TileKey();
    TileKey key = {static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                   static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                   static_cast<int64_t>(info.st_mtim.tv_nsec)};
    if (overlaps)
    {
        const int columns = grid.GetColumnCount();
        const int rows = grid.GetRowCount();
        key.insert(key.end(), {tile.column > 0, tile.row > 0, tile.column < columns - 1, tile.row < rows - 1});
    }
    return key;
}

void TilePrefetcher::Work()
{
    // Nothing may leave a thread: it would end the process.
    try
    {
        while (ReadTile(true))
        {
        }
    }
    catch (...)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
        changed.notify_all();
    }
}

bool TilePrefetcher::ReadTile(bool wait)
{
    const int columns = grid.GetColumnCount();
    const int rows = grid.GetRowCount();
    const Data::DataSet* data = grid.GetDataSet();
    {
        size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (wait)
                changed.wait(lock, [&] { return stop || MayStart() || nextToStart >= slots.size(); });
            if (stop || !MayStart())
                return false;
            index = nextToStart++;
            heldBytes += slots[index].bytes;
            slots[index].state = State::Working;
            if (observer)
                observer(nextToStart - released, heldBytes);
        }

        // Nobody else touches this tile until it is handed out.
        ImageGridCell* tile = slots[index].tile;
        bool prepared = false;
        wxString error;
        std::exception_ptr thrown;
        const TileKey key = slots[index].bytes <= SharedTileBytes ? KeyOf(*tile) : TileKey();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!key.empty() && key == lastKey && lastPrepared)
            {
                // The library counts the references of an image: the pixels are shared.
                tile->image = std::make_unique<Magick::Image>(*lastPrepared);
                tile->AddRemarks(lastRemarks);
                prepared = true;
            }
        }
        if (!prepared)
        {
            try
            {
                prepared = tile->PrepareImage(data, columns, rows, error);
            }
            catch (...)
            {
                // Thrown on in the main thread, as if the tile had been read there.
                thrown = std::current_exception();
            }
        }

        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!key.empty() && prepared && key != lastKey)
            {
                lastKey = key;
                lastPrepared = std::make_unique<Magick::Image>(*tile->image);
                lastRemarks = tile->PendingRemarks();
            }
            Slot& slot = slots[index];
            slot.prepared = prepared;
            slot.error.swap(error);
            slot.thrown = thrown;
            slot.state = State::Ready;
        }
        changed.notify_all();
    }
    return true;
}

bool TilePrefetcher::Next(wxString& error)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (nextToTake > released)
    {
        heldBytes -= slots[released].bytes;
        ++released;
    }
    if (nextToTake >= slots.size())
        return false;
    changed.notify_all();
    Slot& slot = slots[nextToTake];
    if (workers.empty() && slot.state == State::Waiting)
    {
        // No thread could be started: the tile is read here, as its turn has come.
        lock.unlock();
        ReadTile(false);
        lock.lock();
    }
    changed.wait(lock, [&] { return slot.state == State::Ready || failure; });
    if (slot.state != State::Ready)
        std::rethrow_exception(failure);
    ++nextToTake;
    changed.notify_all();
    if (slot.thrown)
        std::rethrow_exception(slot.thrown);
    error = slot.error;
    return slot.prepared;
}

} // namespace Engine
