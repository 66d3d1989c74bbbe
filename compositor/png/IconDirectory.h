#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Engine
{

// One image of an icon or cursor file, as its directory entry places it.
struct IconEntry
{
    uint64_t offset = 0;  // where its data starts in the file
    uint64_t size = 0;    // the bytes of its data
};

// The directory at the start of an icon or cursor file (ICO, CUR): a header of six bytes
// (zero, the kind 1 or 2, the number of entries), then sixteen bytes an entry, whose last
// eight give the size and the offset of its image's data, little-endian. The image library
// reads a file as an icon by its name alone, and hands every entry whose data starts like
// a PNG to its PNG coder, at the ping too: those are the bytes that must be checked.
class IconDirectory
{
public:
    enum class Verdict
    {
        NoIcon,  // not an icon header, or one that the library refuses as it is
        Sound,   // the directory and the data of every entry lie within the file
        Outside  // the directory or the data of an entry reach beyond the file's end
    };

    // The most entries that the library reads; it refuses a directory of more.
    static constexpr unsigned MaxEntries = 1024;

    // Whether the library reads a file of this name as an icon: by its extension
    // (ico, icon, cur), whatever the case.
    static bool IsIconName(const std::string& path);

    // Reads the directory of a file of `size` bytes with pread (the descriptor stays the
    // caller's); `entries` gets every entry once the verdict is Sound.
    static Verdict Read(int descriptor, uint64_t size, std::vector<IconEntry>& entries);
};

} // namespace Engine
