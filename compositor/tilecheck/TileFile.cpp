#include "tilecheck/TileFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tilecheck/CoderRules.h"

namespace Engine
{

namespace
{

wxString Reason(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

} // namespace

TileFile::~TileFile()
{
    if (descriptor >= 0)
        close(descriptor);
}

bool TileFile::Open(const std::string& name, const wxString& shown, wxString& error)
{
    // A stat first: opening a device or a pipe can block or have effects of its own.
    struct stat info;
    if (stat(name.c_str(), &info) != 0)
    {
        error = wxString::Format("Unable to open image %s (%s)", shown, Reason(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = wxString::Format("The image file is not a regular file (%s)", shown);
        return false;
    }
    // The library's own message for an unreadable file has lost the system's reason. The
    // name may have been replaced by a pipe since the stat: it is not waited for.
    descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = wxString::Format("Unable to open image %s (%s)", shown, Reason(errno));
        return false;
    }
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = wxString::Format("The image file is not a regular file (%s)", shown);
        return false;
    }
    path = name;
    bytes.reset(new FileBytes(descriptor, static_cast<uint64_t>(info.st_size)));
    head.resize(CoderRules::ContentHeadBytes);
    head.resize(bytes->Read(0, head.data(), head.size()));
    return true;
}

} // namespace Engine
