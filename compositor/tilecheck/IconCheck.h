#pragma once

#include <cstdint>
#include <wx/string.h>

#include "tilecheck/ByteSource.h"
#include "tilecheck/ContentBounds.h"
#include "tilecheck/DecompressedBytes.h"

namespace Engine
{

// Icon and cursor files (ICO, CUR) may hold PNGs, which the library's PNG coder decodes: the
// directory must lie within the file, the PNG images must not share bytes, and every PNG among
// them gets the checks of a PNG file, within the bounds of the file as a whole.
bool CheckIcon(ByteSource& bytes, const wxString& shown, wxString& error, const ImageDataBounds& bounds);

// The bound of the content of a compressed icon or cursor file, from its directory and the
// headers of its images, taken together: each image may take what its header declares, no more
// than its directory entry gives it, and the metadata and the slack come once. The content is
// read forward, image by image in the order of their offsets, never beyond the bound of what
// the images before declared. False, with the reason, for content that is no icon (`error`
// stays empty) or whose directory points beyond its end; the content may also pass its bound.
bool IconContentBound(DecompressedBytes& content, const wxString& shown, wxString& error,
                      const ImageDataBounds& bounds, uint64_t& bound);

} // namespace Engine
