/*
 * Turns a raw pixel row into a PNG filter type byte followed by the filtered bytes. ForImage
 * narrows the set of filters once from the image's size, and Filter then runs each permitted one
 * into its own quarter of the scratch buffer, weighs the results with RowCost and copies out the
 * cheapest. No state is kept between rows, so the caller supplies the unfiltered row above each
 * time.
 */
#include "png/PngRowFilter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Engine
{

namespace
{

// The cost of a filtered row as libpng weighs it: bytes taken as signed values.
inline size_t RowCost(const unsigned char* bytes, size_t count)
{
    // |v| of the byte taken as signed, summed in 32-bit pieces so that it vectorises;
    // a piece of 64 Ki bytes of at most 128 each cannot overflow them.
    size_t sum = 0;
    for (size_t start = 0; start < count; start += 1 << 16)
    {
        const size_t end = std::min(count, start + (size_t(1) << 16));
        uint32_t part = 0;
        for (size_t i = start; i < end; ++i)
        {
            // Differences wrap modulo 256, so 255 stands for -1 and costs 1, while 128 costs the
            // most, 128.
            const int v = static_cast<signed char>(bytes[i]);
            part += static_cast<uint32_t>(v < 0 ? -v : v);
        }
        sum += part;
    }
    return sum;
}

// The four filters, each in a loop of its own over pointers that do not overlap,
// so that the compiler can work on many bytes at once. Left of the first pixel
// everything counts as 0.
void FilterSub(const unsigned char* __restrict row, size_t count, size_t bpp, unsigned char* __restrict out)
{
    const size_t head = std::min(bpp, count);
    for (size_t i = 0; i < head; ++i)
        out[i] = row[i];
    for (size_t i = head; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - row[i - bpp]);
}

void FilterUp(const unsigned char* __restrict row, const unsigned char* __restrict prior, size_t count,
              unsigned char* __restrict out)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - prior[i]);
}

void FilterAverage(const unsigned char* __restrict row, const unsigned char* __restrict prior, size_t count,
                   size_t bpp, unsigned char* __restrict out)
{
    const size_t head = std::min(bpp, count);
    for (size_t i = 0; i < head; ++i)
        out[i] = static_cast<unsigned char>(row[i] - (prior[i] >> 1));
    // The sum is formed as int and keeps its ninth bit: left 255 and above 254 give 509 >> 1 =
    // 254.
    for (size_t i = head; i < count; ++i)
        out[i] = static_cast<unsigned char>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
}

void FilterPaeth(const unsigned char* __restrict row, const unsigned char* __restrict prior, size_t count,
                 size_t bpp, unsigned char* __restrict out)
{
    const size_t head = std::min(bpp, count);
    for (size_t i = 0; i < head; ++i)
        out[i] = static_cast<unsigned char>(row[i] - prior[i]);
    for (size_t i = head; i < count; ++i)
    {
        const short a = row[i - bpp];
        const short b = prior[i];
        const short c = prior[i - bpp];
        // With the estimate p = a + b - c, the distance from p to a reduces to |b - c|, and
        // likewise for the others. For a = 10, b = 20, c = 15 the distances are 5, 5 and 0, so c
        // predicts and a byte of 18 is stored as 3. Ties must go to a, then b, then c, because a
        // decoder repeats the same choice.
        const short pa = static_cast<short>(std::abs(b - c));
        const short pb = static_cast<short>(std::abs(a - c));
        const short pc = static_cast<short>(std::abs(a + b - 2 * c));
        const short notA = pb <= pc ? b : c;
        const short predictor = (pa <= pb && pa <= pc) ? a : notA;
        out[i] = static_cast<unsigned char>(row[i] - predictor);
    }
}

} // namespace

unsigned PngRowFilter::ForImage(bool adaptive, size_t width, size_t height)
{
    if (!adaptive)
        return None;
    unsigned filters = All;
    // The two reductions add up: a 1 x 1 image loses Up, Average and Paeth here and Sub below,
    // which leaves None alone.
    if (height == 1)
        filters &= ~(Up | Average | Paeth);
    if (width == 1)
        filters &= ~(Sub | Average | Paeth);
    return filters;
}

void PngRowFilter::Filter(const unsigned char* row, const unsigned char* prior, size_t rowBytes, int bytesPerPixel,
                          unsigned filters, unsigned char* out, unsigned char* scratch)
{
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    // An empty set is treated like None alone. This path touches neither `prior` nor `scratch`.
    if ((filters & ~None) == 0)
    {
        out[0] = 0;
        std::memcpy(out + 1, row, rowBytes);
        return;
    }

    // The index is the PNG filter type, 0 to 4. Type 0 points at the row itself, so the unfiltered
    // candidate needs no copy.
    const unsigned char* candidates[5] = {row, scratch, scratch + rowBytes, scratch + 2 * rowBytes,
                                          scratch + 3 * rowBytes};
    if (filters & Sub)
        FilterSub(row, rowBytes, bpp, scratch);
    if (filters & Up)
        FilterUp(row, prior, rowBytes, scratch + rowBytes);
    if (filters & Average)
        FilterAverage(row, prior, rowBytes, bpp, scratch + 2 * rowBytes);
    if (filters & Paeth)
        FilterPaeth(row, prior, rowBytes, bpp, scratch + 3 * rowBytes);

    int best = -1;
    size_t bestCost = 0;
    for (int filter = 0; filter < 5; ++filter)
    {
        // The bits follow the order of the types: None << 3 is 0x40, Average.
        if (!(filters & (None << filter)))
            continue;
        const size_t cost = RowCost(candidates[filter], rowBytes);
        // `best` below 0 accepts the first permitted filter whatever its cost, since None may be
        // absent from the set.
        if (best < 0 || cost < bestCost)
        {
            bestCost = cost;
            best = filter;
        }
    }
    // `out` must hold rowBytes + 1 bytes.
    out[0] = static_cast<unsigned char>(best);
    std::memcpy(out + 1, candidates[best], rowBytes);
}

} // namespace Engine
