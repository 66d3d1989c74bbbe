#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tilecheck/Inflater.h"
#include "tilecheck/PngChunkWalker.h"

namespace Engine
{

// Inflates the start of a PNG's pixel data, chunk by chunk, and checks the filter byte
// that starts each row in it, pass by pass for an interlaced image: bytes that are no
// pixel data fail within a few hundred.
class PixelProbe
{
public:
    enum class Verdict
    {
        Sound,    // the wanted bytes inflated into rows
        Damaged,  // the stream or a row's filter is broken
        Short     // the data ends before the wanted bytes
    };

    // An image of these rows, of which the first `wanted` bytes are to be inflated.
    PixelProbe(uint64_t width, uint64_t height, unsigned bits, bool interlaced, uint64_t wanted);

    // Inflates what the pixel data chunk holds, as far as the wanted bytes go.
    void Feed(const PngChunkWalker& file, const PngChunk& chunk);

    Verdict Result(std::string& reason) const
    {
        reason = this->reason;
        return verdict;
    }

private:
    void Inflate(const unsigned char* bytes, size_t count);
    bool CheckRows(size_t made);
    void NextPass();

    uint64_t width;
    uint64_t height;
    unsigned bits;
    bool interlaced;
    uint64_t wanted;
    Inflater inflater;
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    uint64_t produced = 0;
    bool ended = false;
    Verdict verdict = Verdict::Short;
    std::string reason;
    unsigned pass = 0;
    uint64_t rowBytes = 0;
    uint64_t rowsLeft = 0;
    uint64_t nextRow = 0;
};

} // namespace Engine
