/*
 * Chooses the folder for temporary files from the environment and remembers it with the name of
 * the variable that gave it. The first request resolves both, and later ones get the stored values
 * until Resolve reads the environment again. A failure message is built from the same stored
 * values.
 */
#include "process/TemporaryPath.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace TemporaryPath
{

namespace
{

// Not recursive: code that holds it calls ResolveLocked, since Folder and Variable would lock it
// again.
std::mutex lock;
// Empty means not resolved yet.
std::string folder;
std::string variable;

// The folder and the variable that named it.
std::pair<std::string, std::string> FromEnvironment()
{
    std::string name = DefaultFolder;
    std::string chosenBy;
    // The first variable with a value wins; one set to nothing counts as unset.
    for (const char* candidate : Variables)
    {
        const char* value = std::getenv(candidate);
        if (value && *value)
        {
            name = value;
            chosenBy = candidate;
            break;
        }
    }
    if (name[0] == '/')
        return {name, chosenBy};
    // A folder that does not exist keeps its name: nothing can be made in it in any case.
    char resolved[PATH_MAX];
    // A relative name is fixed against the present working folder, so a later chdir does not move
    // it: "tmp" under /work becomes /work/tmp, with links followed.
    if (realpath(name.c_str(), resolved))
        return {resolved, chosenBy};
    char working[PATH_MAX];
    if (getcwd(working, sizeof working))
        return {std::string(working) + "/" + name, chosenBy};
    return {name, chosenBy};
}

void ResolveLocked()
{
    std::tie(folder, variable) = FromEnvironment();
}

} // namespace

void Resolve()
{
    std::lock_guard<std::mutex> guard(lock);
    ResolveLocked();
}

std::string Folder()
{
    std::lock_guard<std::mutex> guard(lock);
    if (folder.empty())
        ResolveLocked();
    return folder;
}

std::string Variable()
{
    std::lock_guard<std::mutex> guard(lock);
    if (folder.empty())
        ResolveLocked();
    return variable;
}

std::string Refusal(int error)
{
    const std::string chosenBy = Variable();
    std::string origin;
    if (!chosenBy.empty())
        origin = "which " + chosenBy + " names";
    else
    {
        origin = "the default where none of ";
        const size_t count = std::size(Variables);
        // Three names join as "A, B and C".
        for (size_t i = 0; i < count; ++i)
            origin += std::string(i == 0 ? "" : i + 1 == count ? " and " : ", ") + Variables[i];
        origin += " is set";
    }
    return "Unable to create a folder in the temporary folder " + Folder() + " (" + std::strerror(error) + "), " +
           origin + ": mosr keeps the image library's temporary files only in a folder of its own there";
}

} // namespace TemporaryPath
