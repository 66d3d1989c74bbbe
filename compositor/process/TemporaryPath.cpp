#include "process/TemporaryPath.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace TemporaryPath
{

namespace
{

std::mutex lock;
std::string folder;

std::string FromEnvironment()
{
    std::string name = "/tmp";
    for (const char* variable : {"MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR", "TMPDIR"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            name = value;
            break;
        }
    }
    if (name[0] == '/')
        return name;
    // A folder that does not exist keeps its name: nothing can be made in it in any case.
    char resolved[PATH_MAX];
    if (realpath(name.c_str(), resolved))
        return resolved;
    char working[PATH_MAX];
    if (getcwd(working, sizeof working))
        return std::string(working) + "/" + name;
    return name;
}

} // namespace

void Resolve()
{
    std::lock_guard<std::mutex> guard(lock);
    folder = FromEnvironment();
}

std::string Folder()
{
    std::lock_guard<std::mutex> guard(lock);
    if (folder.empty())
        folder = FromEnvironment();
    return folder;
}

} // namespace TemporaryPath
