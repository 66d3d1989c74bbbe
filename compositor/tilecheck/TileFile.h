#pragma once

#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

#include "tilecheck/FileBytes.h"

namespace Engine
{

// A tile's file, opened once: whether it may be handed to the image library, the checks of
// its data and the choice of how the library reads it all look at this one descriptor and
// at its first bytes, read once.
class TileFile
{
public:
    TileFile() = default;
    ~TileFile();
    TileFile(const TileFile&) = delete;
    TileFile& operator=(const TileFile&) = delete;

    // Opens the file at `path` (absolute): false, with the message that names it as `shown`,
    // for a name that is no regular file or cannot be opened. A device or a pipe is never
    // opened for reading: that can block or have effects of its own.
    bool Open(const std::string& path, const wxString& shown, wxString& error);

    const std::string& Path() const { return path; }
    ByteSource& Bytes() { return *bytes; }
    // Its first bytes, as many as a choice of coder needs (fewer in a shorter file).
    const std::vector<unsigned char>& Head() const { return head; }

private:
    std::string path;
    int descriptor = -1;
    std::unique_ptr<FileBytes> bytes;
    std::vector<unsigned char> head;
};

} // namespace Engine
