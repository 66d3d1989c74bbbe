#include "misc/ImageFormats.h"

#include <Magick++.h>

namespace ImageFormats
{

std::string FormatOfName(const std::string& path)
{
    MagickCore::ImageInfo* info = MagickCore::AcquireImageInfo();
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::CopyMagickString(info->filename, path.c_str(), MagickPathExtent);
    MagickCore::SetImageInfo(info, 1, exception);
    std::string format = info->magick;
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    return format;
}

bool IsWritable(const std::string& format)
{
    if (format.empty())
        return false;
    try
    {
        return Magick::CoderInfo(format).isWritable();
    }
    catch (const Magick::Exception&)
    {
        return false;
    }
}

} // namespace ImageFormats
