#include "tilecheck/IconDirectory.h"

#include <utility>

namespace Engine
{

namespace
{

uint32_t ReadLittle16(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

uint32_t ReadLittle32(const unsigned char* bytes)
{
    return ReadLittle16(bytes) | ReadLittle16(bytes + 2) << 16;
}

} // namespace

IconDirectory::Verdict IconDirectory::Read(ByteSource& bytes, std::vector<IconEntry>& entries)
{
    entries.clear();
    unsigned char header[HeaderBytes];
    if (bytes.Read(0, header, sizeof header) != sizeof header)
        return Verdict::NoIcon;
    const uint32_t kind = ReadLittle16(header + 2);
    const uint32_t count = ReadLittle16(header + 4);
    if (ReadLittle16(header) != 0 || (kind != 1 && kind != 2) || count > MaxEntries)
        return Verdict::NoIcon;

    std::vector<unsigned char> directory(count * EntryBytes);
    if (bytes.Read(HeaderBytes, directory.data(), directory.size()) != directory.size())
        return Verdict::Outside;
    const uint64_t size = bytes.Size();
    std::vector<IconEntry> found;
    for (uint32_t i = 0; i < count; ++i)
    {
        const unsigned char* entry = directory.data() + i * EntryBytes;
        IconEntry image;
        image.size = ReadLittle32(entry + 8);
        image.offset = ReadLittle32(entry + 12);
        if (size != ByteSource::UnknownSize && (image.offset > size || image.size > size - image.offset))
            return Verdict::Outside;
        found.push_back(image);
    }
    entries = std::move(found);
    return Verdict::Sound;
}

} // namespace Engine
