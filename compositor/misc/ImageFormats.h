#pragma once

#include <string>

// Which image format the library picks for a file name, and whether it can write it.
namespace ImageFormats
{

// The coder that the image library uses for a file name: an explicit "format:"
// prefix or the extension, upper case; empty when the name gives none.
std::string FormatOfName(const std::string& path);

// Whether the library has a coder that writes this format; false for none.
bool IsWritable(const std::string& format);

} // namespace ImageFormats
