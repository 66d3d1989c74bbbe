#include "engine/TilePrefetcher.h"

#include <algorithm>
#include <exception>

#include "engine/ImageGrid.h"
#include "engine/ImageGridCell.h"
#include "misc/Cores.h"

namespace Engine
{

TilePrefetcher::TilePrefetcher(ImageGrid& grid, const std::vector<ImageGridCell*>& tiles, unsigned workerCount,
                               size_t budgetBytes)
    : grid(grid), budget(budgetBytes)
{
    const unsigned count = std::max(1u, std::min<unsigned>(workerCount, static_cast<unsigned>(tiles.size())));
    // The tile being drawn and one more for each worker to read.
    limit = count + 1;
    for (ImageGridCell* tile : tiles)
    {
        Slot slot;
        slot.tile = tile;
        // A decoded tile takes four channels of 4-byte floats per pixel.
        if (tile->image)
            slot.bytes = tile->image->columns() * tile->image->rows() * sizeof(Magick::PixelPacket);
        slots.push_back(slot);
    }
    if (slots.empty())
        return;
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back(&TilePrefetcher::Work, this);
}

unsigned TilePrefetcher::DefaultWorkerCount()
{
    const unsigned cores = Cores::Available();
    return std::max(1u, std::min(4u, cores - 1));
}

TilePrefetcher::~TilePrefetcher()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

bool TilePrefetcher::MayStart() const
{
    // The tile handed out last is being drawn and still takes its memory.
    const size_t released = nextToTake > 0 ? nextToTake - 1 : 0;
    if (nextToStart >= slots.size() || nextToStart >= released + limit)
        return false;
    // A tile larger than the budget is read when nothing else is held.
    return heldBytes == 0 || heldBytes + slots[nextToStart].bytes <= budget;
}

void TilePrefetcher::Work()
{
    // The tiles' own messages land here instead of in the grid, one tile at a time.
    ImageGrid errors;
    errors.SetDataSet(grid.GetDataSet());
    const int columns = grid.GetColumnCount();
    const int rows = grid.GetRowCount();
    for (;;)
    {
        size_t index;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || MayStart() || nextToStart >= slots.size(); });
            if (stop || nextToStart >= slots.size())
                return;
            index = nextToStart++;
            heldBytes += slots[index].bytes;
            slots[index].state = State::Working;
        }

        // Nobody else touches this tile until it is handed out.
        ImageGridCell* tile = slots[index].tile;
        ImageGrid* owner = tile->grid;
        tile->grid = &errors;
        bool prepared = false;
        wxString error;
        std::exception_ptr thrown;
        try
        {
            prepared = tile->PrepareImage(grid.GetDataSet(), columns, rows);
            if (!prepared)
                error = errors.GetLastError();
        }
        catch (...)
        {
            // Thrown on in the main thread, as if the tile had been read there.
            thrown = std::current_exception();
        }
        tile->grid = owner;

        {
            std::lock_guard<std::mutex> lock(mutex);
            Slot& slot = slots[index];
            slot.prepared = prepared;
            slot.error = error;
            slot.thrown = thrown;
            slot.state = State::Ready;
        }
        changed.notify_all();
    }
}

bool TilePrefetcher::Next(wxString& error)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (nextToTake > 0)
        heldBytes -= slots[nextToTake - 1].bytes;
    if (nextToTake >= slots.size())
        return false;
    changed.notify_all();
    Slot& slot = slots[nextToTake];
    changed.wait(lock, [&] { return slot.state == State::Ready; });
    ++nextToTake;
    changed.notify_all();
    if (slot.thrown)
        std::rethrow_exception(slot.thrown);
    error = slot.error;
    return slot.prepared;
}

} // namespace Engine
