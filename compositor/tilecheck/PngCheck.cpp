#include "tilecheck/PngCheck.h"

#include <algorithm>
#include <string>

#include "png/PngBytes.h"
#include "tilecheck/MetadataExpander.h"
#include "tilecheck/PixelProbe.h"

namespace Engine
{

namespace
{

// The most that deflate expands: a 258-byte match in two bits.
constexpr uint64_t DeflateMaxRatio = 1032;

using ContentBounds::Wide;

} // namespace

bool CheckPng(PngChunkWalker& chunks, const wxString& shown, wxString& error, const ImageDataBounds& bounds,
              PngSpent& spent)
{
    PngChunk header;
    unsigned char head[13];
    if (!chunks.HasSignature() || !chunks.Next(header) || !header.Is("IHDR") || header.length != sizeof head ||
        chunks.Read(header.data, head, sizeof head) != sizeof head)
        return true;  // no PNG, or one that the library refuses by itself
    const Wide needed = ContentBounds::PngRowBytes(head);
    if (needed == 0)
        return true;
    const uint64_t width = PngBytes::ReadUint32(head);
    const uint64_t height = PngBytes::ReadUint32(head + 4);
    PixelProbe probe(width, height, ContentBounds::PngBitsPerPixel(head), head[12] != 0,
                     static_cast<uint64_t>(std::min<Wide>(needed, bounds.pixelCheckBytes)));

    // Every chunk, as far as the file holds it: the pixel data bytes are counted and their
    // start inflated, the compressed metadata is expanded up to the bound of all of it.
    // What a chunk held is known once the walk has gone beyond it.
    Wide data = 0;
    PngChunk pixels;
    bool counting = false;
    MetadataExpander expander;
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
        spent.metadata += expander.Expand(chunks, chunk, bounds.metadataBytes - spent.metadata);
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

} // namespace Engine
