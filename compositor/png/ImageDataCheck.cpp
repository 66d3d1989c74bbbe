#include "png/ImageDataCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "png/PngBytes.h"
#include "png/PngChunkWalker.h"

namespace Engine
{

namespace
{

// The most that deflate expands: a 258-byte match in two bits.
constexpr uint64_t DeflateMaxRatio = 1032;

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
bool ExpandsBeyond(const PngChunkWalker& file, uint64_t offset, uint64_t length, size_t bound)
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
        const size_t got = file.Read(offset, input.data(), static_cast<size_t>(std::min<uint64_t>(length, input.size())));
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

    PngChunkWalker chunks(file.descriptor, size);
    PngChunk header;
    unsigned char head[13];
    if (!chunks.HasSignature() || !chunks.Next(header) || !header.Is("IHDR") || header.length != sizeof head ||
        chunks.Read(header.data, head, sizeof head) != sizeof head)
        return true;  // no PNG, or one that the library refuses by itself
    const uint64_t width = PngBytes::ReadUint32(head);
    const uint64_t height = PngBytes::ReadUint32(head + 4);
    const unsigned bits = BitsPerPixel(head[9], head[8]);
    const bool interlaced = head[12] != 0;
    if (bits == 0 || width == 0 || height == 0)
        return true;

    // The fewest bytes the declared rows take before compression: each row starts with
    // its filter byte; the passes of an interlaced image hold at least the pixels' bits.
    using Wide = unsigned __int128;
    const Wide needed = interlaced ? Wide(width) * height * bits / 8 : Wide(height) * ((width * bits + 7) / 8 + 1);

    // Every chunk, as far as the file holds it: the IDAT bytes are counted, the
    // compressed metadata is expanded up to its bound.
    Wide data = 0;
    PngChunk chunk;
    std::vector<unsigned char> prefix;
    while (chunks.Next(chunk))
    {
        if (chunk.Is("IEND"))
            break;
        if (chunk.Is("IDAT"))
            data += chunk.available;
        else
        {
            // Keyword, flags and language come first; they are short.
            prefix.resize(static_cast<size_t>(std::min<uint64_t>(chunk.available, 4096)));
            const size_t got = chunks.Read(chunk.data, prefix.data(), prefix.size());
            const unsigned char* type = reinterpret_cast<const unsigned char*>(chunk.type);
            const size_t offset = CompressedStart(type, prefix.data(), got);
            if (offset > 0 && ExpandsBeyond(chunks, chunk.data + offset, chunk.available - offset, MaxMetadataBytes))
            {
                error = wxString::Format("The image file %s holds a compressed %s chunk that expands to more "
                                         "than %llu bytes",
                                         shown, wxString::FromAscii(chunk.type, 4),
                                         static_cast<unsigned long long>(MaxMetadataBytes));
                return false;
            }
        }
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
