#pragma once

#include <memory>
#include <vector>

#include "tilecheck/ByteSource.h"
#include "tilecheck/CoderRules.h"

namespace Engine
{

// The content of a gzip or bzip2 file, decompressed as the image library reads it (see
// CoderRules): the members of a gzip file one after the other up to the first bytes that start
// none, the first stream of a bzip2 file. Damaged data, or compressed bytes that end within a
// member, end the content where they start, and say so (Damaged). That is what this program
// unpacks and judges; the library's own gzip reader would drop the whole read that meets an
// error, so that less might reach its coder.
//
// The content is read as a stream: it costs a window of 256 KiB and the decoder's state,
// whatever its length, and nothing is written anywhere. It stops at a bound: a stream that would
// expand beyond it ends there, and says so, so that a few hundred bytes that expand to gigabytes
// cost only as much as the bound. Reads go forward: a read may start anywhere from the start of
// the previous one on; one before that decompresses the stream again from its start.
class DecompressedBytes : public ByteSource
{
public:
    // The compressed file, which must outlive the stream.
    DecompressedBytes(ByteSource& compressed, CoderRules::Wrapping wrapping, uint64_t bound);
    ~DecompressedBytes() override;
    DecompressedBytes(const DecompressedBytes&) = delete;
    DecompressedBytes& operator=(const DecompressedBytes&) = delete;

    size_t Read(uint64_t offset, void* buffer, size_t length) override;
    uint64_t Size() const override;

    // The most bytes that the content may have; a bound below what was read ends it at once.
    void SetBound(uint64_t bound);
    uint64_t Bound() const { return bound; }
    // Whether the content goes on beyond the bound.
    bool PassedBound() const { return passed; }
    // Whether the content ended at damaged compressed data, or where the compressed bytes were cut short.
    bool Damaged() const { return damaged; }

    // Reads on to the end of the content (or to the bound); its size.
    uint64_t ReadToEnd();

private:
    class Decoder;

    void Restart();
    void Produce();

    ByteSource& compressed;
    CoderRules::Wrapping wrapping;
    uint64_t bound;
    std::unique_ptr<Decoder> decoder;
    std::vector<unsigned char> window;
    uint64_t windowStart = 0;  // the offset of window[0]
    size_t windowFill = 0;
    uint64_t readStart = 0;  // the start of the last read, kept in the window where it fits
    bool ended = false;
    bool passed = false;
    bool damaged = false;
};

} // namespace Engine
