#include "tilecheck/CoderRules.h"

#include <cstring>
#include <Magick++.h>

namespace Engine
{

namespace
{

// The coder the library picks for bytes that it is handed under `name`; "" for none. An
// empty name leaves the choice to the content alone.
std::string LibraryChoice(const std::string& name, const unsigned char* head, size_t count)
{
    using namespace MagickCore;
    ImageInfo* info = AcquireImageInfo();
    ExceptionInfo* exception = AcquireExceptionInfo();
    if (!info || !exception)
    {
        if (info)
            DestroyImageInfo(info);
        if (exception)
            DestroyExceptionInfo(exception);
        return std::string();
    }
    // A name longer than the library's buffer is cut by the library as well.
    std::strncpy(info->filename, name.c_str(), MaxTextExtent - 1);
    info->filename[MaxTextExtent - 1] = '\0';
    // The content comes from these bytes, not from the file: nothing is opened.
    info->blob = const_cast<unsigned char*>(head);
    info->length = count;
    SetImageInfo(info, 0, exception);
    const std::string magick = info->magick;
    info->blob = nullptr;
    info->length = 0;
    DestroyImageInfo(info);
    DestroyExceptionInfo(exception);
    return magick;
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* candidate : names)
    {
        if (name == candidate)
            return true;
    }
    return false;
}

} // namespace

const unsigned char CoderRules::IconPngHead[IconPngHeadBytes] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};

CoderRules::Wrapping CoderRules::WrappingOf(const unsigned char* head, size_t count)
{
    if (count >= 3 && head[0] == 0x1f && head[1] == 0x8b && head[2] == 0x08)
        return Wrapping::Gzip;
    if (count >= 3 && std::memcmp(head, "BZh", 3) == 0)
        return Wrapping::Bzip2;
    return Wrapping::None;
}

const char* CoderRules::WrappingName(Wrapping wrapping)
{
    switch (wrapping)
    {
    case Wrapping::Gzip: return "gzip";
    case Wrapping::Bzip2: return "bzip2";
    default: return "";
    }
}

CoderRules::Coder CoderRules::CoderOf(const std::string& path, const unsigned char* head, size_t count, std::string& name)
{
    name = LibraryChoice(path, head, count);
    if (name.empty())
        return Coder::None;
    if (!MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights, name.c_str()))
        return Coder::NotAllowed;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (IsOneOf(name, {"PNG", "PNG00", "PNG8", "PNG24", "PNG32", "PNG48", "PNG64"}))
        return count >= sizeof signature && std::memcmp(head, signature, sizeof signature) == 0 ? Coder::Png
                                                                                                : Coder::NoImage;
    if (IsOneOf(name, {"ICO", "ICON", "CUR"}))
        return Coder::Icon;
    if (IsOneOf(name, {"TGA", "ICB", "VDA", "VST"}))
        return Coder::Other;
    // Every other allowed coder knows its content by its first bytes, and refuses what it does
    // not know: chosen by the name alone, it gets bytes that it cannot read.
    return LibraryChoice(std::string(), head, count) == name ? Coder::Other : Coder::NoImage;
}

bool CoderRules::IsPnm(const unsigned char* head, size_t count)
{
    return count >= 2 && head[0] == 'P' && ((head[1] >= '1' && head[1] <= '7') || head[1] == 'F' || head[1] == 'f');
}

bool CoderRules::IsIconPng(const unsigned char* head, size_t count)
{
    return count >= 16 && (std::memcmp(head, "\x89PNG", 4) == 0 || std::memcmp(head + 12, "IHDR", 4) == 0);
}

} // namespace Engine
