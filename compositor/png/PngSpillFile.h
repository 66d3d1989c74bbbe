#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace Engine
{

// Where bands of a PNG that were compressed before the output file is begun wait for
// their turn: a file without a name in the output's folder, so that nothing is left
// behind even when the program is stopped, and the disk that takes the output takes
// them. Several threads may append at once.
class PngSpillFile
{
public:
    PngSpillFile() = default;
    ~PngSpillFile();
    PngSpillFile(const PngSpillFile&) = delete;
    PngSpillFile& operator=(const PngSpillFile&) = delete;

    // False when the folder takes no such file; the bands then wait in memory.
    bool Open(const std::string& folder);
    // Open, and nothing was refused yet.
    bool Usable() const;
    // Appends the bytes and gives their place; false when they were not all written,
    // after which the file takes nothing more.
    bool Append(const unsigned char* bytes, size_t count, off_t& offset);
    int Descriptor() const { return fd; }

private:
    int fd = -1;
    mutable std::mutex mutex;
    off_t size = 0;
    bool failed = false;
};

} // namespace Engine
