#pragma once

#include <string>

namespace Engine
{

// Makes a new file of a unique name in `folder`, "<stem>-XXXXXX.<coder>" with the coder's name
// in small letters, so that the library picks that coder for it where its content does not tell;
// its descriptor (closed on exec), or -1 with errno set. `name` gets the file's name.
int MakeScratchFile(const std::string& folder, const std::string& stem, const std::string& coder, std::string& name);

} // namespace Engine
