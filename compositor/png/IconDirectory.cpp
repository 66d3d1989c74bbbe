/*
 * Recognises icon and cursor files by name and reads where their directory places each image. Read
 * takes the header, then the entries in one block, and bounds every stated position by the file's
 * size. The entries are handed over only at the end, so with any verdict but Sound the caller's
 * vector is empty.
 */
#include "png/IconDirectory.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <unistd.h>

namespace Engine
{

namespace
{

constexpr uint64_t HeaderBytes = 6;
constexpr uint64_t EntryBytes = 16;

uint32_t ReadLittle16(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

uint32_t ReadLittle32(const unsigned char* bytes)
{
    return ReadLittle16(bytes) | ReadLittle16(bytes + 2) << 16;
}

// pread may return fewer bytes than asked, so it is repeated; a file that ends before length bytes
// counts as a failure.
bool ReadAll(int descriptor, uint64_t offset, unsigned char* buffer, size_t length)
{
    size_t done = 0;
    while (done < length)
    {
        const ssize_t got = pread(descriptor, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace

bool IconDirectory::IsIconName(const std::string& path)
{
    // Searching for the slash as well keeps a dot in a directory name out: in a.ico/data the slash
    // is found last.
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.')
        return false;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == "ico" || extension == "icon" || extension == "cur";
}

IconDirectory::Verdict IconDirectory::Read(int descriptor, uint64_t size, std::vector<IconEntry>& entries)
{
    entries.clear();
    unsigned char header[HeaderBytes];
    if (size < HeaderBytes || !ReadAll(descriptor, 0, header, sizeof header))
        return Verdict::NoIcon;
    const uint32_t kind = ReadLittle16(header + 2);
    const uint32_t count = ReadLittle16(header + 4);
    if (ReadLittle16(header) != 0 || (kind != 1 && kind != 2) || count > MaxEntries)
        return Verdict::NoIcon;
    if (HeaderBytes + count * EntryBytes > size)
        return Verdict::Outside;

    std::vector<unsigned char> directory(count * EntryBytes);
    if (!ReadAll(descriptor, HeaderBytes, directory.data(), directory.size()))
        return Verdict::NoIcon;
    std::vector<IconEntry> found;
    for (uint32_t i = 0; i < count; ++i)
    {
        const unsigned char* entry = directory.data() + i * EntryBytes;
        IconEntry image;
        image.size = ReadLittle32(entry + 8);
        image.offset = ReadLittle32(entry + 12);
        // The offset is checked first, so the subtraction cannot wrap: in a file of 100 bytes,
        // offset 90 allows a size of 10 but not 11.
        if (image.offset > size || image.size > size - image.offset)
            return Verdict::Outside;
        found.push_back(image);
    }
    entries = std::move(found);
    return Verdict::Sound;
}

} // namespace Engine
