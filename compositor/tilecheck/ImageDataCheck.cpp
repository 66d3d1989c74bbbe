#include "tilecheck/ImageDataCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "tilecheck/CoderRules.h"
#include "tilecheck/DecompressedBytes.h"
#include "tilecheck/FileBytes.h"
#include "tilecheck/IconDirectory.h"
#include "png/PngBytes.h"
#include "tilecheck/PngChunkWalker.h"
#include "tilecheck/WindowBytes.h"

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

class Inflater
{
public:
    Inflater() { ready = inflateInit(&stream) == Z_OK; }
    bool Reset() { return ready && inflateReset(&stream) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready;
    z_stream stream{};
};

// Where the zlib stream of a compressed text or profile chunk starts, from the start of
// its data; 0 for a chunk that holds none (an uncompressed iTXt, another chunk). The
// names before it may be of any length: they are read to their end.
uint64_t CompressedStart(const PngChunkWalker& file, const PngChunk& chunk, std::vector<unsigned char>& piece)
{
    const bool iText = chunk.Is("iTXt");
    if (!iText && !chunk.Is("zTXt") && !chunk.Is("iCCP"))
        return 0;
    // zTXt, iCCP: name, 0, method. iTXt: keyword, 0, flag, method, language, 0,
    // translated keyword, 0.
    bool named = false;
    uint64_t nameEnd = 0;
    int zeros = 0;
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

// Buffers and a decompressor for every metadata chunk of a file: a file may have
// thousands of small ones.
struct Expander
{
    Inflater inflater;
    std::vector<unsigned char> input = std::vector<unsigned char>(ImageDataPieceBytes);
    std::vector<unsigned char> output = std::vector<unsigned char>(ImageDataExpandBytes);
};

// What the zlib stream from `offset` on, of `length` bytes, expands to, read to its end
// (or to the end of its bytes, or to damage), but no further than just beyond `room`.
uint64_t Expand(const PngChunkWalker& file, uint64_t offset, uint64_t length, uint64_t room, Expander& expander)
{
    if (!expander.inflater.Reset())
        return 0;
    z_stream& stream = expander.inflater.stream;
    std::vector<unsigned char>& input = expander.input;
    std::vector<unsigned char>& output = expander.output;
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

// Inflates the start of the pixel data, chunk by chunk, and checks the filter byte
// that starts each row in it, pass by pass for an interlaced image.
class PixelProbe
{
public:
    enum class Verdict
    {
        Sound,    // the wanted bytes inflated into rows
        Damaged,  // the stream or a row's filter is broken
        Short     // the data ends before the wanted bytes
    };

    PixelProbe(uint64_t width, uint64_t height, unsigned bits, bool interlaced, uint64_t wanted)
        : width(width), height(height), bits(bits), interlaced(interlaced), wanted(wanted), output(size_t(16) << 10)
    {
        NextPass();
        if (wanted == 0)
            verdict = Verdict::Sound;
    }

    void Feed(const PngChunkWalker& file, const PngChunk& chunk)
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

    Verdict Result(std::string& reason) const
    {
        reason = this->reason;
        return verdict;
    }

private:
    void Inflate(const unsigned char* bytes, size_t count)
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
    bool CheckRows(size_t made)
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
    void NextPass()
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

// What the PNGs of one file have taken of the bounds so far: an icon holds many.
struct Spent
{
    uint64_t metadata = 0;
    uint64_t others = 0;
};

using Wide = unsigned __int128;

uint64_t Saturated(Wide value)
{
    return static_cast<uint64_t>(std::min<Wide>(value, ByteSource::UnknownSize - 1));
}

// The fewest bytes that the declared rows take before compression: each row starts with its
// filter byte; the passes of an interlaced image hold at least the pixels' bits. 0 for a
// header that libpng refuses.
Wide RowBytes(const unsigned char* head)
{
    const uint64_t width = PngBytes::ReadUint32(head);
    const uint64_t height = PngBytes::ReadUint32(head + 4);
    const unsigned bits = BitsPerPixel(head[9], head[8]);
    if (bits == 0 || width == 0 || height == 0)
        return 0;
    return head[12] != 0 ? Wide(width) * height * bits / 8 : Wide(height) * ((width * bits + 7) / 8 + 1);
}

// The most bytes that a compressed file's PNG of this header can take when sound: its pixel
// data twice over (deflate, chunks and flushes add far less), its metadata and every other
// chunk, and the slack. The library expands the whole stream of a bzip2 file onto disk.
uint64_t PngContentBound(const unsigned char* head, const ImageDataBounds& bounds)
{
    return Saturated(2 * RowBytes(head) + bounds.metadataBytes + 12 * Wide(bounds.otherChunks + 3) + 8 + 13 +
                     bounds.wrappedSlackBytes);
}

// Checks the PNG that `chunks` walks, if it is one, adding what it takes to `spent`. The
// content of a compressed file (`stream`) is bounded by what the PNG's header declares.
bool CheckPng(PngChunkWalker& chunks, const wxString& shown, wxString& error, const ImageDataBounds& bounds,
              Spent& spent, DecompressedBytes* stream = nullptr)
{
    PngChunk header;
    unsigned char head[13];
    if (!chunks.HasSignature() || !chunks.Next(header) || !header.Is("IHDR") || header.length != sizeof head ||
        chunks.Read(header.data, head, sizeof head) != sizeof head)
        return true;  // no PNG, or one that the library refuses by itself
    const uint64_t width = PngBytes::ReadUint32(head);
    const uint64_t height = PngBytes::ReadUint32(head + 4);
    const unsigned bits = BitsPerPixel(head[9], head[8]);
    const bool interlaced = head[12] != 0;
    const Wide needed = RowBytes(head);
    if (needed == 0)
        return true;
    if (stream)
        stream->SetBound(PngContentBound(head, bounds));
    PixelProbe probe(width, height, bits, interlaced, static_cast<uint64_t>(std::min<Wide>(needed, bounds.pixelCheckBytes)));

    // Every chunk, as far as the file holds it: the IDAT bytes are counted and their
    // start inflated, the compressed metadata is expanded up to the bound of all of it.
    // What a chunk held is known once the walk has gone beyond it.
    Wide data = 0;
    PngChunk pixels;
    bool counting = false;
    Expander expander;
    PngChunk chunk;
    std::string reason;
    while (chunks.Next(chunk) && !chunk.Is("IEND"))
    {
        if (counting)
            data += chunks.Held(pixels);
        counting = false;
        if (chunk.Is("IDAT"))
        {
            pixels = chunk;
            counting = true;
            probe.Feed(chunks, chunk);
            if (probe.Result(reason) == PixelProbe::Verdict::Damaged)
                break;
            continue;
        }
        if (++spent.others > bounds.otherChunks)
        {
            error = wxString::Format("The image file %s holds more than %llu chunks besides its pixel data", shown,
                                     static_cast<unsigned long long>(bounds.otherChunks));
            return false;
        }
        const uint64_t offset = CompressedStart(chunks, chunk, expander.input);
        if (offset == 0)
            continue;
        spent.metadata += Expand(chunks, chunk.data + offset, chunk.available - offset,
                                 bounds.metadataBytes - spent.metadata, expander);
        if (spent.metadata > bounds.metadataBytes)
        {
            error = wxString::Format("The image file %s holds compressed text and profile chunks (zTXt, iTXt, iCCP) "
                                     "that expand to more than %llu bytes in all",
                                     shown, static_cast<unsigned long long>(bounds.metadataBytes));
            return false;
        }
    }
    if (counting)
        data += chunks.Held(pixels);
    // Whatever follows the end chunk in a compressed file is expanded all the same.
    if (stream)
        stream->ReadToEnd();

    const PixelProbe::Verdict verdict = probe.Result(reason);
    if (data * DeflateMaxRatio >= needed && verdict == PixelProbe::Verdict::Sound)
        return true;
    if (verdict == PixelProbe::Verdict::Damaged)
    {
        error = wxString::Format("The image file %s holds damaged pixel data (%s)", shown, wxString::FromUTF8(reason.c_str()));
        return false;
    }
    error = wxString::Format("The image file %s declares %llux%llu pixels, more than its %llu bytes of pixel data "
                             "can hold",
                             shown, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                             static_cast<unsigned long long>(data));
    return false;
}

wxString OutsideText(const wxString& shown, uint64_t size)
{
    return wxString::Format("The image file %s holds an icon directory that points beyond its %llu bytes", shown,
                            static_cast<unsigned long long>(size));
}

// One image of an icon: its place and its first bytes, enough for a PNG's header.
struct IconImage
{
    IconEntry entry;
    unsigned char head[8 + 8 + 13] = {};
    size_t headBytes = 0;
    bool png = false;
};

// Checks every PNG among the images of an icon or cursor file, with the bounds of the file as
// a whole. The images are read in the order of their offsets, so that the content of a
// compressed file (`stream`) is read forward: once for the heads of the images and its size,
// once more for the PNG images. It may hold what its images can take, and the slack.
bool CheckIcon(ByteSource& bytes, const wxString& shown, wxString& error, const ImageDataBounds& bounds,
               DecompressedBytes* stream)
{
    std::vector<IconEntry> entries;
    const IconDirectory::Verdict verdict = IconDirectory::Read(bytes, entries);
    if (verdict == IconDirectory::Verdict::Outside)
    {
        error = OutsideText(shown, bytes.Size());
        return false;
    }
    // The library refuses it by itself, but expands a compressed file first: the caller says so.
    if (verdict == IconDirectory::Verdict::NoIcon)
        return !stream;

    // A thousand entries could point into the same PNG and have it walked a thousand times: an
    // entry that repeats another is read once.
    const auto before = [](const IconEntry& a, const IconEntry& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.size < b.size;
    };
    const auto same = [](const IconEntry& a, const IconEntry& b) { return a.offset == b.offset && a.size == b.size; };
    std::sort(entries.begin(), entries.end(), before);
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());

    uint64_t bound = IconDirectory::HeaderBytes + IconDirectory::EntryBytes * entries.size() + bounds.wrappedSlackBytes;
    std::vector<IconImage> images;
    uint64_t end = 0;
    for (const IconEntry& entry : entries)
    {
        if (stream)
            stream->SetBound(bound);
        IconImage image;
        image.entry = entry;
        image.headBytes = bytes.Read(entry.offset, image.head,
                                     static_cast<size_t>(std::min<uint64_t>(sizeof image.head, entry.size)));
        image.png = CoderRules::IsIconPng(image.head, image.headBytes);
        if (image.png)
            std::copy(CoderRules::IconPngHead, CoderRules::IconPngHead + CoderRules::IconPngHeadBytes, image.head);
        const bool header = image.png && image.headBytes == sizeof image.head;
        bound = Saturated(Wide(bound) + (header ? PngContentBound(image.head + 16, bounds) : bounds.wrappedSlackBytes));
        end = std::max(end, entry.offset + entry.size);
        images.push_back(image);
    }
    if (stream)
    {
        // Every image within the content, and nothing much behind the last.
        stream->SetBound(bound);
        const uint64_t size = stream->ReadToEnd();
        if (stream->PassedBound())
            return true;  // the caller says so
        if (end > size)
        {
            error = OutsideText(shown, size);
            return false;
        }
    }

    // The PNG images must not share bytes, unless they are the same.
    std::vector<IconEntry> pngs;
    for (const IconImage& image : images)
    {
        if (image.png)
            pngs.push_back(image.entry);
    }
    for (size_t i = 1; i < pngs.size(); ++i)
    {
        if (pngs[i].offset < pngs[i - 1].offset + pngs[i - 1].size)
        {
            error = wxString::Format("The image file %s holds an icon directory whose PNG images overlap", shown);
            return false;
        }
    }

    Spent spent;
    const std::string head(reinterpret_cast<const char*>(CoderRules::IconPngHead), CoderRules::IconPngHeadBytes);
    for (const IconEntry& png : pngs)
    {
        WindowBytes window(bytes, png.offset, png.size, head);
        PngChunkWalker chunks(window);
        if (!CheckPng(chunks, shown, error, bounds, spent))
            return false;
    }
    return true;
}

} // namespace

bool CheckImageData(const std::string& path, const wxString& shown, wxString& error, const ImageDataBounds& bounds)
{
    File file(path);
    struct stat info;
    // What cannot be opened here is left to the library, which gives its own reason.
    if (file.descriptor < 0 || fstat(file.descriptor, &info) != 0)
        return true;
    FileBytes bytes(file.descriptor, static_cast<uint64_t>(info.st_size));
    std::vector<unsigned char> head(CoderRules::ContentHeadBytes);
    const CoderRules::Wrapping wrapping = CoderRules::WrappingOf(head.data(), bytes.Read(0, head.data(), 3));
    std::string coder;
    if (wrapping == CoderRules::Wrapping::None)
    {
        // Whatever else the library would find in a file of this content and name, it refuses at once.
        switch (CoderRules::CoderOf(path, head.data(), bytes.Read(0, head.data(), head.size()), coder))
        {
        case CoderRules::Coder::Png:
        {
            PngChunkWalker chunks(bytes);
            Spent spent;
            return CheckPng(chunks, shown, error, bounds, spent);
        }
        case CoderRules::Coder::Icon: return CheckIcon(bytes, shown, error, bounds, nullptr);
        default: return true;
        }
    }

    // The content of a compressed file is judged as the library reads it; it is read only as far
    // as the bound of what its image may take.
    DecompressedBytes content(bytes, wrapping, bounds.wrappedSlackBytes);
    bool sound = true;
    switch (CoderRules::CoderOf(path, head.data(), content.Read(0, head.data(), head.size()), coder))
    {
    case CoderRules::Coder::Png:
    {
        PngChunkWalker chunks(content);
        Spent spent;
        sound = CheckPng(chunks, shown, error, bounds, spent, &content);
        break;
    }
    case CoderRules::Coder::Icon:
        // No error: no icon either.
        sound = CheckIcon(content, shown, error, bounds, &content);
        if (sound || !error.empty() || content.PassedBound())
            break;
        [[fallthrough]];
    case CoderRules::Coder::NoImage:
    case CoderRules::Coder::None:
        error = wxString::Format("The image file %s holds %s-compressed data that is no image of an allowed format",
                                 shown, CoderRules::WrappingName(wrapping));
        return false;
    case CoderRules::Coder::NotAllowed:
        error = wxString::Format("The image format %s is not allowed (%s)", wxString::FromUTF8(coder.c_str()), shown);
        return false;
    case CoderRules::Coder::Other: return true;
    }
    if (content.PassedBound())
    {
        error = wxString::Format("The image file %s holds %s-compressed data that expands to more than %llu bytes, "
                                 "more than its image can take",
                                 shown, CoderRules::WrappingName(wrapping), static_cast<unsigned long long>(content.Bound()));
        return false;
    }
    return sound;
}

} // namespace Engine
