#pragma once

#include <string>

// Which image format an output name asks for, and whether the library may write it.
namespace ImageFormats
{

// The format named by the extension of the name's last component, upper case
// ("JPG" for "/a/b.jpg"); empty when the name has no extension. Nothing else in
// the name counts: no "format:" prefix, no "[...]" suffix.
std::string FormatOfName(const std::string& path);

// Whether the library has a coder that writes this format; false for none.
bool IsWritable(const std::string& format);

// Whether the library's security policy lets it read or write this format.
bool IsReadAllowed(const std::string& format);
bool IsWriteAllowed(const std::string& format);

// Whether the library's writer of this format stores floating-point channel values, whatever
// depth the image asks for; images of all other formats are written with 8 bits per channel.
bool StoresFloatValues(const std::string& format);

// Whether the library's writer of this format puts more than one file on disk
// (an HTML page writes the image beside it, a persistent cache its pixels).
bool WritesMoreThanOneFile(const std::string& format);

} // namespace ImageFormats
