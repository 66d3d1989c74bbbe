#pragma once

#include <cstdint>
#include <vector>

#include "tilecheck/ByteSource.h"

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
// hands every entry whose data starts like a PNG (see CoderRules) to its PNG coder, at the
// ping too: those are the bytes that must be checked.
class IconDirectory
{
public:
    enum class Verdict
    {
        NoIcon,  // not an icon header, or one that the library refuses as it is
        Sound,   // the directory lies within the file, and so does the data of every entry as
                 // far as the file's size is known
        Outside  // the directory or the data of an entry reach beyond the file's end
    };

    // The most entries that the library reads; it refuses a directory of more.
    static constexpr unsigned MaxEntries = 1024;
    static constexpr uint64_t HeaderBytes = 6;
    static constexpr uint64_t EntryBytes = 16;

    // Reads the directory; `entries` gets every entry once the verdict is Sound. In a stream,
    // whose size is not yet known, the entries' data is left to the caller to find.
    static Verdict Read(ByteSource& bytes, std::vector<IconEntry>& entries);
};

} // namespace Engine
