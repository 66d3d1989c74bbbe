#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Engine
{

// The image library's own rules for which of its coders gets which bytes of a file, in one
// place, so that the checks judge what the library will decode (measured on 6.9.11):
//
// - A file that starts with gzip's bytes (1F 8B 08) or bzip2's ("BZh") is opened through the
//   decompressor, whatever its name. A gzip file of several members is read as one, and bytes
//   behind the last member are ignored; of a bzip2 file only the first stream is read, and it is
//   first expanded in full into a scratch file. Other wrappings (compress's .Z, zip, xz) are not
//   unpacked: their bytes go to a coder as they are.
// - The coder comes from the (decompressed) content where a coder knows it by its first bytes,
//   else from the name, in which ".gz", ".bz2", ".Z", ".svgz" and ".wmz" are dropped first, in
//   any case: "x.ico.gz" is an icon, whether its bytes are compressed or not. Icons, cursors and
//   TGA are known by their names alone.
// - The icon coder hands an image of an icon or cursor to the PNG coder when its bytes 0-3 are
//   "\x89PNG" or its bytes 12-15 are "IHDR", after it has put the signature and an IHDR length
//   of 13 in place of its bytes 0-11.
class CoderRules
{
public:
    enum class Wrapping
    {
        None,
        Gzip,
        Bzip2
    };

    // What reads the content.
    enum class Coder
    {
        Png,         // the PNG coder, and the content starts with the PNG signature
        Icon,        // the icon and cursor coder
        Other,       // another allowed coder that knows the content by its first bytes, or TGA by its name
        NoImage,     // the coder that the name gives cannot take the content (no coder knows it by its bytes)
        NotAllowed,  // a coder that the policy denies; `name` says which
        None         // no coder at all
    };

    // The bytes in front of an icon's PNG image as the icon coder reads it, and how many.
    static constexpr size_t IconPngHeadBytes = 12;
    static const unsigned char IconPngHead[IconPngHeadBytes];

    // Enough of a file's (decompressed) start for the library's choice of coder.
    static constexpr size_t ContentHeadBytes = 8 << 10;

    // How the library opens a file that starts with these bytes.
    static Wrapping WrappingOf(const unsigned char* head, size_t count);
    static const char* WrappingName(Wrapping wrapping);

    // The coder that the library picks for the file at `path` (as it is handed to the library)
    // whose content starts with `head`; `name` gets the coder's name. The library must be
    // initialised.
    static Coder CoderOf(const std::string& path, const unsigned char* head, size_t count, std::string& name);

    // Whether content that starts with these bytes is read by the PNM coder ("P1" to "P7", "PF",
    // "Pf"), which loses a string when a ping stops it after the first image.
    static bool IsPnm(const unsigned char* head, size_t count);

    // Whether the icon coder hands an image whose data starts with these bytes to the PNG coder.
    static bool IsIconPng(const unsigned char* head, size_t count);
};

} // namespace Engine
