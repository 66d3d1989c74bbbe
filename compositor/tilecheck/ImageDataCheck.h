#pragma once

#include <string>
#include <wx/string.h>

#include "tilecheck/ContentBounds.h"
#include "tilecheck/TileFile.h"
#include "tilecheck/UnpackedTile.h"

namespace Engine
{

// Checks a tile's data against what its headers declare, before the image library reads it
// and takes memory or disk for it. Which bytes reach which coder is the library's choice
// (CoderRules), and the checks judge what the library will decode:
//
// - A PNG, and every PNG image of an icon or cursor file, gets the checks of PngCheck and
//   IconCheck.
// - A file compressed with gzip or bzip2 is judged on its content, every layer taken off
//   (CompressedContent). Its bound comes from what the content declares before it is written
//   anywhere: a PNG's header, an icon's directory and image headers taken together, or for
//   another format the size that the library's ping of its bytes tells (DeclaredSize); a fixed
//   ceiling stands above it. Content that passes its bound, that no allowed coder reads, or
//   whose size cannot be told is refused. Sound content is written into `unpacked` in the
//   temporary folder `folder`, no further than its bound, gets the checks of a plain file, and
//   is what the library then reads in place of the tile.
//
// Other formats are taken as they are: their coders check the data size themselves where they
// can, and some codings (progressive JPEG, JPEG 2000, run-length and LZW variants) give no sound
// bound from the file's size.
bool CheckImageData(TileFile& tile, const wxString& shown, wxString& error, UnpackedTile& unpacked,
                    const std::string& folder, const ImageDataBounds& bounds = ImageDataBounds());

} // namespace Engine
