#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Engine
{

// A file written from the start through a buffer, as the PNG writer writes its
// output: the first error is kept, and every later write is skipped.
class BufferedFile
{
public:
    BufferedFile() = default;
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Creates or empties the file; false with Error() set when it cannot be opened.
    bool Open(const std::string& path);
    void Put(const void* bytes, size_t count);
    // Bytes of another file, copied by the kernel where it can.
    void CopyFrom(int source, off_t offset, size_t count);

    // The first error (an errno value), 0 for none.
    int Error() const { return error; }
    // Closes the file; the first error of all, closing included.
    int Close();

private:
    void Flush();
    void WriteAll(const unsigned char* bytes, size_t count);

    int fd = -1;
    int error = 0;
    std::vector<unsigned char> buffer;
};

} // namespace Engine
