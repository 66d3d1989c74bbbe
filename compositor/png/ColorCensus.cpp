/*
 * Finds out in parallel how many colours an image has, up to a limit, and whether it has colour
 * and is opaque. Take hands out bands of rows in ascending order; each worker reads and counts its
 * band into a census of its own without the lock, then files it under the lock. Bands are merged
 * strictly in order, so the point at which counting stops, and whether a failed read matters, do
 * not depend on thread timing.
 */
#include "png/ColorCensus.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "process/WorkerThreads.h"

namespace Engine
{

void ColorCensus::CountRgba(const unsigned char* pixels, size_t count)
{
    uint32_t previous = 0;
    bool havePrevious = false;
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned char* p = pixels + 4 * i;
        const uint32_t alpha = p[3];
        // Colour in a pixel that is not fully opaque never sets the colour flag.
        if (alpha != 255)
            opaque = false;
        else if (!color && (p[0] != p[1] || p[1] != p[2]))
            color = true;
        if (colors.size() >= Enough)
        {
            // Both flags are settled and the colour count is capped, so no later pixel can change
            // the result.
            if (color && !opaque)
                return;
            continue;
        }
        // Fully transparent pixels share the key 0, which no other pixel can have, because the
        // alpha is the low byte.
        const uint32_t key = alpha == 0 ? 0 : (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | alpha);
        // Runs of one colour are common; look each run up once.
        if (havePrevious && key == previous)
            continue;
        previous = key;
        havePrevious = true;
        colors.insert(key);
    }
}

bool ColorCensus::Take(const RowReader& read, size_t width, size_t height, bool wholeImage, unsigned threads,
                       ColorCensus& census)
{
    census = ColorCensus();
    if (width == 0 || height == 0)
        return true;
    // Bands of 256 KiB of pixels: the count stops soon after it has seen enough, and
    // a band stays in the processor's cache while it is counted.
    const size_t rowsPerBand = std::max<size_t>(1, (size_t(256) << 10) / (4 * width));
    // Rounded up: at a width of 1000 a band is 65 rows, so 200 rows make 4 bands, the last with 5.
    const size_t bands = (height + rowsPerBand - 1) / rowsPerBand;

    std::mutex mutex;
    size_t next = 0;
    // Bands counted out of turn wait here until those before them are merged.
    std::map<size_t, ColorCensus> counted;
    std::set<size_t> failedBands;
    size_t merged = 0;
    bool decided = false;
    bool failed = false;

    // Merges the bands that are next in turn; under the mutex.
    auto mergeInTurn = [&]() {
        while (!decided && merged < bands)
        {
            // A failure counts only when its turn comes; if earlier bands have already decided, it
            // is not looked at.
            if (failedBands.count(merged))
            {
                failed = true;
                decided = true;
                break;
            }
            const auto found = counted.find(merged);
            if (found == counted.end())
                break;
            census.Merge(found->second);
            counted.erase(found);
            ++merged;
            if (!wholeImage && census.HasEnoughColors() && census.HasColor())
                decided = true;
        }
        if (merged == bands)
            decided = true;
    };

    auto work = [&]() {
        std::vector<unsigned char> rows;
        std::string error;
        for (;;)
        {
            size_t band;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (decided || next >= bands)
                    return;
                band = next++;
            }
            const size_t y = band * rowsPerBand;
            const size_t count = std::min(rowsPerBand, height - y);
            ColorCensus local;
            bool ok;
            try
            {
                rows.resize(count * width * 4);
                ok = read(static_cast<int>(y), static_cast<int>(count), rows.data(), error);
                if (ok)
                    local.CountRgba(rows.data(), count * width);
            }
            catch (...)
            {
                // Out of memory, most likely: the library's writer then has its say.
                ok = false;
            }
            std::lock_guard<std::mutex> lock(mutex);
            try
            {
                if (ok)
                    counted.emplace(band, std::move(local));
                else
                    failedBands.insert(band);
                mergeInTurn();
            }
            catch (...)
            {
                // Nothing may escape a worker: an exception that leaves a thread's function ends
                // the program.
                failed = true;
                decided = true;
            }
        }
    };

    // No more threads than bands, and at least one.
    WorkerThreads::Run(std::min<unsigned>(std::max(1u, threads), static_cast<unsigned>(std::min<size_t>(bands, 1u << 16))),
                       work);
    return !failed;
}

void ColorCensus::Merge(const ColorCensus& other)
{
    color = color || other.color;
    opaque = opaque && other.opaque;
    for (uint32_t key : other.colors)
    {
        // The cap holds for the merged set too, so its size never exceeds Enough.
        if (colors.size() >= Enough)
            break;
        colors.insert(key);
    }
}

} // namespace Engine
