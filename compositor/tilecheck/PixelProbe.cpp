#include "tilecheck/PixelProbe.h"

#include <algorithm>

#include "tilecheck/ContentBounds.h"

namespace Engine
{

PixelProbe::PixelProbe(uint64_t width, uint64_t height, unsigned bits, bool interlaced, uint64_t wanted)
    : width(width), height(height), bits(bits), interlaced(interlaced), wanted(wanted), output(size_t(16) << 10)
{
    NextPass();
    if (wanted == 0)
        verdict = Verdict::Sound;
}

void PixelProbe::Feed(const PngChunkWalker& file, const PngChunk& chunk)
{
    if (verdict != Verdict::Short || ended)
        return;
    input.resize(ImageDataPieceBytes);
    for (uint64_t at = 0; verdict == Verdict::Short && !ended && at < chunk.available;)
    {
        const size_t got = file.Read(chunk.data + at, input.data(),
                                     static_cast<size_t>(std::min<uint64_t>(input.size(), chunk.available - at)));
        if (got == 0)
            return;
        at += got;
        Inflate(input.data(), got);
    }
}

void PixelProbe::Inflate(const unsigned char* bytes, size_t count)
{
    z_stream& stream = inflater.stream;
    if (!inflater.ready)
    {
        verdict = Verdict::Sound;  // nothing to check with
        return;
    }
    stream.next_in = const_cast<unsigned char*>(bytes);
    stream.avail_in = static_cast<uInt>(count);
    // Output that filled the buffer may have more behind it, from input already taken.
    bool full = false;
    while ((stream.avail_in > 0 || full) && verdict == Verdict::Short && !ended)
    {
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t made = output.size() - stream.avail_out;
        full = stream.avail_out == 0;
        if (!CheckRows(made))
            return;
        produced += made;
        if (produced >= wanted)
            verdict = Verdict::Sound;
        else if (status == Z_STREAM_END)
            ended = true;  // too few rows: Short
        else if (status == Z_BUF_ERROR && made == 0)
            return;  // more input is needed
        else if (status != Z_OK && status != Z_BUF_ERROR)
        {
            verdict = Verdict::Damaged;
            reason = stream.msg ? stream.msg : "the compressed data is invalid";
        }
    }
}

// The filter bytes among the `made` bytes just inflated, as far as the wanted bytes go.
bool PixelProbe::CheckRows(size_t made)
{
    while (rowsLeft > 0 && nextRow < produced + made && nextRow < wanted)
    {
        const unsigned filter = output[static_cast<size_t>(nextRow - produced)];
        if (filter > 4)
        {
            verdict = Verdict::Damaged;
            reason = "a row with the unknown filter type " + std::to_string(filter);
            return false;
        }
        nextRow += rowBytes;
        if (--rowsLeft == 0)
            NextPass();
    }
    return true;
}

// The rows of the next pass that has any (the one pass of an image without interlacing).
void PixelProbe::NextPass()
{
    // Adam7: start and step in x, then in y.
    static const unsigned passes[7][4] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                                          {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};
    while (pass < (interlaced ? 7 : 1))
    {
        const unsigned* p = interlaced ? passes[pass] : nullptr;
        ++pass;
        const uint64_t columns = p ? (width > p[0] ? (width - p[0] + p[1] - 1) / p[1] : 0) : width;
        const uint64_t rows = p ? (height > p[2] ? (height - p[2] + p[3] - 1) / p[3] : 0) : height;
        if (columns > 0 && rows > 0)
        {
            rowBytes = (columns * bits + 7) / 8 + 1;
            rowsLeft = rows;
            return;
        }
    }
}

} // namespace Engine
