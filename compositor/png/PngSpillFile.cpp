/*
 * Keeps an unnamed temporary file to which threads append blocks, each getting back the offset of
 * its own block; the descriptor is closed on destruction.
 */
#include "png/PngSpillFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace Engine
{

PngSpillFile::~PngSpillFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool PngSpillFile::Open(const std::string& folder)
{
    if (!folder.empty())
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0;
}

bool PngSpillFile::Usable() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return fd >= 0 && !failed;
}

bool PngSpillFile::Append(const unsigned char* bytes, size_t count, off_t& offset)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (fd < 0 || failed)
            return false;
        // The range is reserved under the lock and written outside it, so writers run in parallel
        // without overlapping: appends of 100 and 50 bytes get offsets 0 and 100.
        offset = size;
        size += static_cast<off_t>(count);
    }
    size_t done = 0;
    while (done < count)
    {
        const ssize_t n = ::pwrite(fd, bytes + done, count - done, offset + static_cast<off_t>(done));
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done == count)
        return true;
    std::lock_guard<std::mutex> lock(mutex);
    // The reserved range stays as a gap, and later appends are refused.
    failed = true;
    return false;
}

} // namespace Engine
