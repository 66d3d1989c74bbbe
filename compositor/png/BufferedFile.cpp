/*
 * Gathers small writes in a one-megabyte buffer and passes them on in order, while large blocks
 * and ranges of other files go straight to the descriptor. The buffer must be empty before
 * anything bypasses it, or bytes would land out of order. After a failed Open the kept error makes
 * later calls write nothing, and Close returns it.
 */
#include "png/BufferedFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Engine
{

namespace
{

// Writes of a megabyte: few system calls, little memory.
constexpr size_t BufferBytes = size_t(1) << 20;

} // namespace

BufferedFile::~BufferedFile()
{
    Close();
}

bool BufferedFile::Open(const std::string& path)
{
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        error = errno;
    buffer.reserve(BufferBytes);
    return fd >= 0;
}

void BufferedFile::Put(const void* bytes, size_t count)
{
    if (buffer.size() + count > BufferBytes)
        Flush();
    // At this size the buffer is empty by now: either it was already, or the sum above passed the
    // limit and flushed it.
    if (count >= BufferBytes)
        WriteAll(static_cast<const unsigned char*>(bytes), count);
    else
        buffer.insert(buffer.end(), static_cast<const unsigned char*>(bytes),
                      static_cast<const unsigned char*>(bytes) + count);
}

void BufferedFile::CopyFrom(int source, off_t offset, size_t count)
{
    Flush();
    while (error == 0 && count > 0)
    {
        const ssize_t n = ::copy_file_range(source, &offset, fd, nullptr, count, 0);
        if (n <= 0)
            break;
        // The kernel has moved offset on by n as well, so the loop below takes up exactly where
        // this one stops.
        count -= static_cast<size_t>(n);
    }
    // Where the kernel cannot copy between these files, the bytes pass through here.
    std::vector<unsigned char> piece;
    while (error == 0 && count > 0)
    {
        piece.resize(std::min(count, BufferBytes));
        const ssize_t n = ::pread(source, piece.data(), piece.size(), offset);
        if (n <= 0)
        {
            // A source that ends too early sets no errno, so it is reported as EIO.
            error = n < 0 ? errno : EIO;
            break;
        }
        WriteAll(piece.data(), static_cast<size_t>(n));
        offset += n;
        count -= static_cast<size_t>(n);
    }
}

int BufferedFile::Close()
{
    if (fd < 0)
        return error;
    Flush();
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Marks the file as closed, so that the destructor's Close does nothing more.
    fd = -1;
    return error;
}

void BufferedFile::Flush()
{
    WriteAll(buffer.data(), buffer.size());
    buffer.clear();
}

void BufferedFile::WriteAll(const unsigned char* bytes, size_t count)
{
    while (error == 0 && count > 0)
    {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = n < 0 ? errno : EIO;
            break;
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

} // namespace Engine
