#include "tilecheck/ImageDataCheck.h"

#include <vector>

#include "misc/FileNameBytes.h"
#include "tilecheck/CoderRules.h"
#include "tilecheck/CompressedContent.h"
#include "tilecheck/DeclaredSize.h"
#include "tilecheck/IconCheck.h"
#include "tilecheck/PngCheck.h"

namespace Engine
{

namespace
{

// Checks plain bytes, as the coder that the library picks for them under the tile's name reads them.
bool CheckPlain(ByteSource& bytes, const std::vector<unsigned char>& head, const std::string& name,
                const wxString& shown, wxString& error, const ImageDataBounds& bounds)
{
    // Whatever else the library would find in a file of this content and name, it refuses at once.
    std::string coder;
    switch (CoderRules::CoderOf(name, head.data(), head.size(), coder))
    {
    case CoderRules::Coder::Png:
    {
        PngChunkWalker chunks(bytes);
        PngSpent spent;
        return CheckPng(chunks, shown, error, bounds, spent);
    }
    case CoderRules::Coder::Icon: return CheckIcon(bytes, shown, error, bounds);
    default: return true;
    }
}

// What the content of a compressed file may hold, from what it declares; false where that
// cannot be told, with the reason where there is one beyond the content being no image.
bool DeclaredBound(CoderRules::Coder kind, const std::string& coder, DecompressedBytes& content,
                   const std::vector<unsigned char>& head, const std::string& folder, const wxString& shown,
                   const wxString& wrapped, wxString& error, const ImageDataBounds& bounds, uint64_t& bound)
{
    switch (kind)
    {
    case CoderRules::Coder::Png:
    {
        // The signature, then a header chunk of 13 bytes.
        if (head.size() < 8 + 8 + 13 || std::string(head.begin() + 12, head.begin() + 16) != "IHDR" ||
            head[8] != 0 || head[9] != 0 || head[10] != 0 || head[11] != 13 ||
            ContentBounds::PngRowBytes(head.data() + 16) == 0)
            return false;  // a header that the PNG coder refuses
        bound = ContentBounds::ContentBound(ContentBounds::PngImageBytes(head.data() + 16), bounds);
        return true;
    }
    case CoderRules::Coder::Icon: return IconContentBound(content, shown, error, bounds, bound);
    case CoderRules::Coder::Other:
    {
        uint64_t width = 0;
        uint64_t height = 0;
        if (!PingDeclaredSize(content, coder, folder, width, height))
        {
            if (!content.PassedBound())
                error = wxString::Format("The image file %s holds %s-compressed data whose image size cannot be "
                                         "read before it is unpacked",
                                         shown, wrapped);
            return false;
        }
        bound = ContentBounds::ContentBound(ContentBounds::DeclaredImageBytes(width, height), bounds);
        return true;
    }
    default: return false;
    }
}

} // namespace

bool CheckImageData(TileFile& tile, const wxString& shown, wxString& error, UnpackedTile& unpacked,
                    const std::string& folder, const ImageDataBounds& bounds)
{
    const std::vector<unsigned char>& fileHead = tile.Head();
    const CoderRules::Wrapping wrapping = CoderRules::WrappingOf(fileHead.data(), fileHead.size());
    if (wrapping == CoderRules::Wrapping::None)
        return CheckPlain(tile.Bytes(), fileHead, tile.Path(), shown, error, bounds);

    // The content of a compressed file is judged as the library would read it, and read only as
    // far as the bound of what its image may take.
    const wxString wrapped = CoderRules::WrappingName(wrapping);
    CompressedContent layers(tile.Bytes(), wrapping, bounds.contentCeiling);
    DecompressedBytes& content = layers.Content();
    std::vector<unsigned char> head(CoderRules::ContentHeadBytes);
    head.resize(content.Read(0, head.data(), head.size()));
    std::string coder;
    const CoderRules::Coder kind =
        layers.TooDeep() ? CoderRules::Coder::None : CoderRules::CoderOf(tile.Path(), head.data(), head.size(), coder);
    if (kind == CoderRules::Coder::NotAllowed)
    {
        error = wxString::Format("The image format %s is not allowed (%s)", wxString::FromUTF8(coder.c_str()), shown);
        return false;
    }
    uint64_t bound = 0;
    if (!DeclaredBound(kind, coder, content, head, folder, shown, wrapped, error, bounds, bound))
    {
        // Damage that ends the content early is the reason where it holds no image.
        if (error.empty() && !content.PassedBound() && layers.Damaged())
            error = wxString::Format("The image file %s holds damaged %s-compressed data", shown, wrapped);
        else if (error.empty() && !content.PassedBound())
            error = wxString::Format("The image file %s holds %s-compressed data that is no image of an allowed format",
                                     shown, wrapped);
    }
    else
    {
        // Content of a small bound is written as it is read; a larger one is read to its end
        // first, so that content that passes it costs no disk.
        content.SetBound(bound);
        if (bound > bounds.writtenWhileReadBytes)
            content.ReadToEnd();
        std::string reason;
        if (!content.PassedBound() && !unpacked.Write(content, folder, coder, reason))
        {
            error = wxString::Format("Unable to unpack the image file %s into %s (%s)", shown,
                                     FileNameBytes::FromBytes(folder), wxString::FromUTF8(reason.c_str()));
            return false;
        }
    }
    if (content.PassedBound())
    {
        unpacked.Remove();
        error = wxString::Format("The image file %s holds %s-compressed data that expands to more than %llu bytes, "
                                 "more than its image can take",
                                 shown, wrapped, static_cast<unsigned long long>(content.Bound()));
        return false;
    }
    if (!error.empty())
        return false;
    // The library would read what precedes the damage, and draw the rest of the image grey.
    if (layers.Damaged())
    {
        unpacked.Remove();
        error = wxString::Format("The image file %s holds damaged %s-compressed data", shown, wrapped);
        return false;
    }
    return CheckPlain(unpacked.Bytes(), unpacked.Head(), tile.Path(), shown, error, bounds);
}

} // namespace Engine
