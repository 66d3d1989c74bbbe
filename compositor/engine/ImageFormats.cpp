#include "engine/ImageFormats.h"

#include <algorithm>
#include <cctype>
#include <Magick++.h>

namespace ImageFormats
{

std::string FormatOfName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot makes a hidden file, not an extension.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    std::string format = name.substr(dot + 1);
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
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

bool IsReadAllowed(const std::string& format)
{
    return !format.empty() &&
           MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain, MagickCore::ReadPolicyRights,
                                          format.c_str()) != MagickCore::MagickFalse;
}

bool IsWriteAllowed(const std::string& format)
{
    return !format.empty() &&
           MagickCore::IsRightsAuthorized(MagickCore::CoderPolicyDomain, MagickCore::WritePolicyRights,
                                          format.c_str()) != MagickCore::MagickFalse;
}

bool StoresFloatValues(const std::string& format)
{
    // Checked by writing values between the 8-bit steps and above white: EXR keeps them as
    // half floats, PFM as 32-bit floats, HDR with a shared exponent. MIFF and TIFF can hold
    // floats too, but only at a depth above 8 or when asked, so they are reduced like the rest.
    static const char* const formats[] = {"EXR", "PFM", "HDR"};
    return std::any_of(std::begin(formats), std::end(formats),
                       [&format](const char* name) { return format == name; });
}

bool WritesMoreThanOneFile(const std::string& format)
{
    // Found by writing a small image in every format the library can write into
    // an empty folder: these left a second file beside the one named.
    static const char* const formats[] = {"HTML", "HTM", "MPC"};
    return std::any_of(std::begin(formats), std::end(formats),
                       [&format](const char* name) { return format == name; });
}

} // namespace ImageFormats
