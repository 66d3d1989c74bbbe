/*
 * Copies a source piece by piece into a scratch file and then serves that file through a FileBytes
 * over the same descriptor. Bytes may be called only after a Write that succeeded, since Remove,
 * which each Write runs first, drops the reader.
 */
#include "tilecheck/UnpackedTile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "tilecheck/CoderRules.h"
#include "tilecheck/ScratchFile.h"

namespace Engine
{

namespace
{

constexpr size_t PieceBytes = size_t(1) << 20;

// write may take fewer bytes than asked, so the rest is offered again; an interrupted call is
// repeated.
bool WriteAll(int descriptor, const unsigned char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t done = write(descriptor, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        count -= static_cast<size_t>(done);
    }
    return true;
}

} // namespace

UnpackedTile::~UnpackedTile()
{
    Remove();
}

void UnpackedTile::Remove()
{
    bytes.reset();
    if (descriptor >= 0)
        close(descriptor);
    descriptor = -1;
    if (!path.empty())
        unlink(path.c_str());
    path.clear();
    head.clear();
}

bool UnpackedTile::Write(ByteSource& content, const std::string& folder, const std::string& coder, std::string& reason)
{
    Remove();
    std::string name;
    const int made = MakeScratchFile(folder, "tile", coder, name);
    if (made < 0)
    {
        reason = std::strerror(errno);
        return false;
    }
    // Set before the copying, so that Remove can close and unlink a half-written file.
    descriptor = made;
    path = name;

    std::vector<unsigned char> piece(PieceBytes);
    uint64_t size = 0;
    for (;;)
    {
        const size_t got = content.Read(size, piece.data(), piece.size());
        if (got == 0)
            break;
        if (!WriteAll(descriptor, piece.data(), got))
        {
            // The reason is taken before Remove, whose close and unlink may change errno.
            reason = std::strerror(errno ? errno : ENOSPC);
            Remove();
            return false;
        }
        size += got;
    }
    bytes.reset(new FileBytes(descriptor, size));
    head.resize(CoderRules::ContentHeadBytes);
    head.resize(bytes->Read(0, head.data(), head.size()));
    return true;
}

} // namespace Engine
