/*
 * Reads the header, then the whole table at once, and gathers the entries in a local list, so that
 * the caller's list stays empty unless each entry passes.
 */
#include "tilecheck/IconDirectory.h"

#include <utility>

#include "tilecheck/LittleEndian.h"

namespace Engine
{

IconDirectory::Verdict IconDirectory::Read(ByteSource& bytes, std::vector<IconEntry>& entries)
{
    entries.clear();
    unsigned char header[HeaderBytes];
    if (bytes.Read(0, header, sizeof header) != sizeof header)
        return Verdict::NoIcon;
    const uint32_t kind = LittleEndian::Read16(header + 2);
    const uint32_t count = LittleEndian::Read16(header + 4);
    if (LittleEndian::Read16(header) != 0 || (kind != 1 && kind != 2) || count > MaxEntries)
        return Verdict::NoIcon;

    std::vector<unsigned char> directory(count * EntryBytes);
    // A count of 0 reads nothing and ends as Sound without entries.
    if (bytes.Read(HeaderBytes, directory.data(), directory.size()) != directory.size())
        return Verdict::Outside;
    // Asked after the reads, because a decompressed stream knows its size only once it has ended.
    const uint64_t size = bytes.Size();
    std::vector<IconEntry> found;
    for (uint32_t i = 0; i < count; ++i)
    {
        const unsigned char* entry = directory.data() + i * EntryBytes;
        IconEntry image;
        image.size = LittleEndian::Read32(entry + 8);
        image.offset = LittleEndian::Read32(entry + 12);
        // Testing the offset first keeps the subtraction from wrapping: in 100 bytes, 20 at offset
        // 90 exceed the 10 left.
        if (size != ByteSource::UnknownSize && (image.offset > size || image.size > size - image.offset))
            return Verdict::Outside;
        found.push_back(image);
    }
    entries = std::move(found);
    return Verdict::Sound;
}

} // namespace Engine
