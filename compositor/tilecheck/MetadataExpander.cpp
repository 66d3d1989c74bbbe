#include "tilecheck/MetadataExpander.h"

#include <algorithm>

namespace Engine
{

uint64_t MetadataExpander::Expand(const PngChunkWalker& file, const PngChunk& chunk, uint64_t room)
{
    const uint64_t offset = CompressedStart(file, chunk);
    if (offset == 0)
        return 0;
    return Inflate(file, chunk.data + offset, chunk.available - offset, room);
}

// Where the zlib stream of a compressed text or profile chunk starts, from the start of
// its data; 0 for a chunk that holds none. The names before it may be of any length: they
// are read to their end.
uint64_t MetadataExpander::CompressedStart(const PngChunkWalker& file, const PngChunk& chunk)
{
    const bool iText = chunk.Is("iTXt");
    if (!iText && !chunk.Is("zTXt") && !chunk.Is("iCCP"))
        return 0;
    // zTXt, iCCP: name, 0, method. iTXt: keyword, 0, flag, method, language, 0,
    // translated keyword, 0.
    bool named = false;
    uint64_t nameEnd = 0;
    int zeros = 0;
    std::vector<unsigned char>& piece = input;
    for (uint64_t at = 0; at < chunk.available;)
    {
        const size_t got = file.Read(chunk.data + at, piece.data(),
                                     static_cast<size_t>(std::min<uint64_t>(piece.size(), chunk.available - at)));
        if (got == 0)
            return 0;
        for (size_t i = 0; i < got; ++i)
        {
            const uint64_t where = at + i;
            if (!named)
            {
                named = piece[i] == 0;
                nameEnd = where;
                continue;
            }
            uint64_t start = 0;
            if (!iText)
                start = where + 1;  // behind the method byte
            else if (where == nameEnd + 1 && piece[i] == 0)
                return 0;  // not compressed
            else if (where > nameEnd + 2 && piece[i] == 0 && ++zeros == 2)
                start = where + 1;
            if (start > 0)
                return start < chunk.available ? start : 0;
        }
        at += got;
    }
    return 0;
}

// What the zlib stream from `offset` on, of `length` bytes, expands to, read to its end
// (or to the end of its bytes, or to damage), but no further than just beyond `room`.
uint64_t MetadataExpander::Inflate(const PngChunkWalker& file, uint64_t offset, uint64_t length, uint64_t room)
{
    if (!inflater.Reset())
        return 0;
    z_stream& stream = inflater.stream;
    stream.avail_in = 0;
    uint64_t expanded = 0;
    bool full = false;
    for (;;)
    {
        // Z_BUF_ERROR only asks for more input (or room): an input block may end just
        // as the output fills, and the stream goes on in the next bytes. Output that
        // filled the buffer may have more behind it, from input already taken.
        if (stream.avail_in == 0 && !full)
        {
            const size_t got = file.Read(offset, input.data(), static_cast<size_t>(std::min<uint64_t>(length, input.size())));
            if (got == 0)
                break;
            offset += got;
            length -= got;
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output.data();
        stream.avail_out = static_cast<uInt>(output.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        expanded += output.size() - stream.avail_out;
        full = stream.avail_out == 0;
        if (expanded > room || status == Z_STREAM_END || (status != Z_OK && status != Z_BUF_ERROR) ||
            (status == Z_BUF_ERROR && stream.avail_in > 0))
            break;
    }
    return expanded;
}

} // namespace Engine
