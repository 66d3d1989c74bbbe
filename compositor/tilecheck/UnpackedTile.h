#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tilecheck/ByteSource.h"
#include "tilecheck/FileBytes.h"

namespace Engine
{

// The content of a compressed tile in a plain file of the run's temporary folder, for the image
// library to read in place of the tile. Left to itself, the library expands a bzip2 file whole
// onto the disk before any coder looks at it, and opens what it expanded again, layer after
// layer; here the content is written only once its bound is known, and no further than that
// bound (see ImageDataCheck). The file is named for the coder that reads it, so that the library picks the same coder
// as for the tile, and it goes with the object (or with the run's folder, whatever ends the run).
class UnpackedTile
{
public:
    UnpackedTile() = default;
    ~UnpackedTile();
    UnpackedTile(const UnpackedTile&) = delete;
    UnpackedTile& operator=(const UnpackedTile&) = delete;

    // Writes what `content` holds, to its end or its bound, into a new file in `folder` whose
    // extension names `coder`; false, with the system's reason, where it cannot.
    bool Write(ByteSource& content, const std::string& folder, const std::string& coder, std::string& reason);

    // Closes and removes the file.
    void Remove();

    bool Empty() const { return path.empty(); }
    const std::string& Path() const { return path; }
    ByteSource& Bytes() { return *bytes; }
    // Its first bytes, as many as a choice of coder needs.
    const std::vector<unsigned char>& Head() const { return head; }

private:
    std::string path;
    int descriptor = -1;
    std::unique_ptr<FileBytes> bytes;
    std::vector<unsigned char> head;
};

} // namespace Engine
