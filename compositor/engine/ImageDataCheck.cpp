#include "engine/ImageDataCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace Engine
{

namespace
{

// The most that deflate expands: a 258-byte match in two bits.
constexpr uint64_t DeflateMaxRatio = 1032;

uint32_t BigEndian(const unsigned char* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// Reads up to `length` bytes; the count read.
size_t ReadAt(int descriptor, unsigned char* buffer, size_t length, uint64_t offset)
{
    size_t done = 0;
    while (done < length)
    {
        const ssize_t got = pread(descriptor, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Bits of one pixel for a PNG colour type and bit depth; 0 for a combination libpng refuses.
unsigned BitsPerPixel(unsigned colorType, unsigned depth)
{
    switch (colorType)
    {
    case 0: return depth;      // grey
    case 2: return 3 * depth;  // RGB
    case 3: return depth;      // palette
    case 4: return 2 * depth;  // grey and alpha
    case 6: return 4 * depth;  // RGBA
    default: return 0;
    }
}

class File
{
public:
    explicit File(const std::string& path) : descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int descriptor;
};

// Where the zlib stream of a compressed metadata chunk starts within its data; 0 for a
// chunk that holds none (an uncompressed iTXt, another chunk, or one libpng refuses).
size_t CompressedStart(const unsigned char* type, const unsigned char* data, size_t length)
{
    const bool zText = std::memcmp(type, "zTXt", 4) == 0;
    const bool iccp = std::memcmp(type, "iCCP", 4) == 0;
    const bool iText = std::memcmp(type, "iTXt", 4) == 0;
    if (!zText && !iccp && !iText)
        return 0;
    // keyword or profile name, 0
    const unsigned char* end = data + length;
    const unsigned char* at = static_cast<const unsigned char*>(std::memchr(data, 0, length));
    if (!at)
        return 0;
    ++at;
    if (!iText)
        return at + 1 < end ? static_cast<size_t>(at + 1 - data) : 0;  // method byte
    // compression flag, method, language 0, translated keyword 0
    if (at + 2 > end || at[0] == 0)
        return 0;
    at += 2;
    for (int text = 0; text < 2; ++text)
    {
        at = static_cast<const unsigned char*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
        if (!at)
            return 0;
        ++at;
    }
    return static_cast<size_t>(at - data);
}

// Whether the zlib stream from `offset` on, of `length` bytes, expands to more than the bound.
bool ExpandsBeyond(int descriptor, uint64_t offset, uint64_t length, size_t bound)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::vector<unsigned char> input(64 << 10);
    std::vector<unsigned char> output(256 << 10);
    uint64_t expanded = 0;
    bool beyond = false;
    int status = Z_OK;
    while (status == Z_OK && length > 0 && !beyond)
    {
        const size_t got = ReadAt(descriptor, input.data(), std::min<uint64_t>(length, input.size()), offset);
        if (got == 0)
            break;
        offset += got;
        length -= got;
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        do
        {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            status = inflate(&stream, Z_NO_FLUSH);
            expanded += output.size() - stream.avail_out;
            beyond = expanded > bound;
        } while (status == Z_OK && stream.avail_out == 0 && !beyond);
    }
    inflateEnd(&stream);
    return beyond;
}

} // namespace

bool CheckImageData(const std::string& path, const wxString& shown, wxString& error)
{
    File file(path);
    struct stat info;
    // What cannot be opened here is left to the library, which gives its own reason.
    if (file.descriptor < 0 || fstat(file.descriptor, &info) != 0)
        return true;
    const uint64_t size = static_cast<uint64_t>(info.st_size);

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8 + 8 + 13];
    if (ReadAt(file.descriptor, head, sizeof head, 0) != sizeof head || std::memcmp(head, signature, 8) != 0 ||
        BigEndian(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return true;  // no PNG, or one that the library refuses by itself
    const uint64_t width = BigEndian(head + 16);
    const uint64_t height = BigEndian(head + 20);
    const unsigned bits = BitsPerPixel(head[25], head[24]);
    const bool interlaced = head[28] != 0;
    if (bits == 0 || width == 0 || height == 0)
        return true;

    // The fewest bytes the declared rows take before compression: each row starts with
    // its filter byte; the passes of an interlaced image hold at least the pixels' bits.
    using Wide = unsigned __int128;
    const Wide needed = interlaced ? Wide(width) * height * bits / 8 : Wide(height) * ((width * bits + 7) / 8 + 1);

    // Every chunk, as far as the file holds it: the IDAT bytes are counted, the
    // compressed metadata is expanded up to its bound.
    Wide data = 0;
    uint64_t at = 8 + 8 + 13 + 4;
    unsigned char chunk[8];
    std::vector<unsigned char> prefix;
    while (at + 8 <= size && ReadAt(file.descriptor, chunk, sizeof chunk, at) == sizeof chunk)
    {
        const uint64_t start = at + 8;
        const uint64_t length = std::min<uint64_t>(BigEndian(chunk), size - start);
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0)
            data += length;
        else
        {
            // Keyword, flags and language come first; they are short.
            prefix.resize(static_cast<size_t>(std::min<uint64_t>(length, 4096)));
            const size_t got = ReadAt(file.descriptor, prefix.data(), prefix.size(), start);
            const size_t offset = CompressedStart(chunk + 4, prefix.data(), got);
            if (offset > 0 && ExpandsBeyond(file.descriptor, start + offset, length - offset, MaxMetadataBytes))
            {
                error = wxString::Format("The image file %s holds a compressed %s chunk that expands to more "
                                         "than %llu bytes",
                                         shown, wxString::FromAscii(reinterpret_cast<const char*>(chunk + 4), 4),
                                         static_cast<unsigned long long>(MaxMetadataBytes));
                return false;
            }
        }
        at = start + BigEndian(chunk) + 4;
    }
    if (data * DeflateMaxRatio >= needed)
        return true;

    error = wxString::Format("The image file %s declares %llux%llu pixels, more than its %llu bytes of pixel data "
                             "can hold",
                             shown, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                             static_cast<unsigned long long>(data));
    return false;
}

} // namespace Engine
