#include "tilecheck/DeclaredSize.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>
#include <Magick++.h>

#include "tilecheck/CoderRules.h"
#include "tilecheck/LittleEndian.h"
#include "tilecheck/ScratchFile.h"

namespace Engine
{

namespace
{

// The bytes kept of each end of the content, and of the place of a TIFF's first directory.
constexpr size_t EdgeBytes = size_t(1) << 20;
// The longer start that is pinged where the first MiB does not tell: large metadata (colour
// profiles, image resources, previews) may stand before the size.
constexpr size_t LongHeadBytes = size_t(16) << 20;

// The coders whose ping needs the content's length or its end: a TIFF's first directory may lie
// anywhere, usually behind the pixels; the headers of BMP and WebP name the file's length. The
// pings of all others read from the start on, and some of them read all there is (GIF looks
// for further frames), which a scratch file of the content's length would make cost as much as
// the content.
bool NeedsTheLength(const std::string& coder)
{
    for (const char* name : {"TIFF", "TIF", "TIFF64", "BMP", "BMP2", "BMP3", "WEBP"})
    {
        if (coder == name)
            return true;
    }
    return false;
}

// The length that a WebP file's header declares (its RIFF chunk and the eight bytes in front of
// it); 0 for another file. The WebP coder reads the whole file into memory, at the ping too.
uint64_t WebpLength(const std::vector<unsigned char>& head)
{
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WEBP", 4) != 0)
        return 0;
    return uint64_t(LittleEndian::Read32(head.data() + 4)) + 8;
}

// The size of the first image that the library's ping finds at `source` (a blob, or a file
// by its name); false where it finds none.
bool Ping(const std::string& coder, const std::vector<unsigned char>* blob, const std::string& file,
          const std::vector<unsigned char>& head, uint64_t& width, uint64_t& height)
{
    Magick::Image image;
    try
    {
        image.subImage(0);
        image.subRange(CoderRules::IsPnm(head.data(), head.size()) ? 0 : 1);
        if (blob)
        {
            image.magick(coder);
            image.ping(Magick::Blob(blob->data(), blob->size()));
        }
        else
            image.ping(file);
    }
    catch (const Magick::Warning&)
    {
        // A warning may leave the size read.
    }
    catch (const Magick::Exception&)
    {
        return false;
    }
    width = image.columns();
    height = image.rows();
    return width > 0 && height > 0;
}

uint64_t Read(const std::vector<unsigned char>& bytes, size_t at, size_t count, bool big)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value |= uint64_t(bytes[at + (big ? i : count - 1 - i)]) << (8 * (count - 1 - i));
    return value;
}

// Where a TIFF's first directory lies, from its header; 0 for no TIFF.
uint64_t TiffDirectory(const std::vector<unsigned char>& head)
{
    if (head.size() < 16 || head[0] != head[1] || (head[0] != 'I' && head[0] != 'M'))
        return 0;
    const bool big = head[0] == 'M';
    const uint64_t version = Read(head, 2, 2, big);
    if (version == 42)
        return Read(head, 4, 4, big);
    return version == 43 ? Read(head, 8, 8, big) : 0;
}

// Copies what of `piece` (at `offset` of the content) lies in the edge from `start` on into `kept`.
void Keep(const std::vector<unsigned char>& piece, size_t count, uint64_t offset, uint64_t start,
          std::vector<unsigned char>& kept)
{
    const uint64_t end = start + EdgeBytes;
    const uint64_t from = std::max(offset, start + kept.size());
    const uint64_t to = std::min(offset + count, end);
    if (from >= to || from != start + kept.size())
        return;
    kept.insert(kept.end(), piece.begin() + static_cast<size_t>(from - offset), piece.begin() + static_cast<size_t>(to - offset));
}

bool WriteAt(int descriptor, const std::vector<unsigned char>& bytes, uint64_t offset)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t wrote = pwrite(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

bool PingDeclaredSize(DecompressedBytes& content, const std::string& coder, const std::string& folder,
                      uint64_t& width, uint64_t& height)
{
    // The first MiB, then the first 16 MiB, in memory.
    std::vector<unsigned char> head;
    for (const size_t length : {EdgeBytes, LongHeadBytes})
    {
        head.resize(length);
        head.resize(content.Read(0, head.data(), head.size()));
        if (Ping(coder, &head, std::string(), head, width, height))
            return true;
        // The whole content was pinged: no more is there to tell.
        if (content.Size() != ByteSource::UnknownSize && content.Size() <= head.size())
            return false;
    }
    if (!NeedsTheLength(coder))
        return false;
    head.resize(EdgeBytes);

    // Once through the content to its end: its length, its last bytes and a TIFF's directory.
    const uint64_t directory = TiffDirectory(head);
    std::vector<unsigned char> window;
    std::vector<unsigned char> beforeLast(EdgeBytes), last(EdgeBytes), piece(EdgeBytes);
    size_t beforeLastCount = 0;
    size_t lastCount = 0;
    uint64_t size = 0;
    for (;;)
    {
        const size_t got = content.Read(size, piece.data(), piece.size());
        if (got == 0)
            break;
        if (directory > 0)
            Keep(piece, got, size, directory, window);
        std::swap(beforeLast, last);
        beforeLastCount = lastCount;
        std::swap(last, piece);
        lastCount = got;
        size += got;
    }
    const uint64_t webp = WebpLength(head);
    if (content.PassedBound() || (webp > 0 && size > webp + EdgeBytes))
        return false;
    // Every read but the last is whole: the last bytes are the end of the piece before the
    // last, then the last.
    const size_t fromBefore = std::min(beforeLastCount, EdgeBytes - lastCount);
    std::vector<unsigned char> tail(beforeLast.begin() + (beforeLastCount - fromBefore), beforeLast.begin() + beforeLastCount);
    tail.insert(tail.end(), last.begin(), last.begin() + lastCount);

    std::string name;
    const int descriptor = MakeScratchFile(folder, "probe", coder, name);
    if (descriptor < 0)
        return false;
    const bool written = ftruncate(descriptor, static_cast<off_t>(size)) == 0 && WriteAt(descriptor, head, 0) &&
                         WriteAt(descriptor, window, directory) && WriteAt(descriptor, tail, size - tail.size());
    close(descriptor);
    const bool found = written && Ping(coder, nullptr, name, head, width, height);
    unlink(name.c_str());
    return found;
}

} // namespace Engine
