/*
 * Builds a lower-case extension and a name template, and lets mkostemps create the file and fill
 * in the template.
 */
#include "tilecheck/ScratchFile.h"

#include <cctype>
#include <cstdlib>
#include <fcntl.h>

namespace Engine
{

int MakeScratchFile(const std::string& folder, const std::string& stem, const std::string& coder, std::string& name)
{
    std::string extension = "." + coder;
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    name = folder + "/" + stem + "-XXXXXX" + extension;
    // The suffix length counts the dot: coder PNG gives .png, so 4.
    const int descriptor = mkostemps(&name[0], static_cast<int>(extension.size()), O_CLOEXEC);
    if (descriptor < 0)
        name.clear();
    return descriptor;
}

} // namespace Engine
