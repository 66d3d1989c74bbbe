#pragma once

#include <cstddef>

namespace Engine
{

// The row filters of PNG and the choice among them that libpng's writer makes.
class PngRowFilter
{
public:
    // libpng's bits for the filters that a writer may try.
    enum : unsigned
    {
        None = 0x08,
        Sub = 0x10,
        Up = 0x20,
        Average = 0x40,
        Paeth = 0x80,
        All = None | Sub | Up | Average | Paeth
    };

    // The filters that libpng tries on an image of this size: every one when each
    // row may take the filter that suits it, else none. A single row has no row above
    // it, so libpng leaves out Up, Average and Paeth; a single column has no pixel to
    // the left, so it leaves out Sub, Average and Paeth.
    static unsigned ForImage(bool adaptive, size_t width, size_t height);

    // The filtered bytes of one row, filter type first, as libpng's writer makes them:
    // the cheapest of the given filters wins, on a tie the earlier one (none, Sub, Up,
    // Average, Paeth). `prior` is the row above (zeros for the first row); `scratch`
    // holds 4 * rowBytes.
    static void Filter(const unsigned char* row, const unsigned char* prior, size_t rowBytes, int bytesPerPixel,
                       unsigned filters, unsigned char* out, unsigned char* scratch);
};

} // namespace Engine
