#pragma once

#include <string>
#include <wx/string.h>

// Whether the image library works under mosr's own policy (policy.xml in the program's
// configuration folder).
//
// Everything that mosr refuses to read or write rests on that policy: it denies every
// coder and helper program first and then allows the raster formats of tiles and
// compound images again. Without it the library silently takes the system's policy,
// which draws an SVG file named tile.png. The file's presence proves nothing (it may be
// damaged, unreadable, or overridden by another policy.xml that the library reads after
// it, such as the user's own), so the library itself is asked what it would do. Another
// policy.xml may deny more; it may not allow any coder, helper program or path that ours
// denies.
namespace ImagePolicy
{

// True when the library has mosr's policy, which allows what tiles need, and allows no
// coder (to read or to write), helper program or path that it denies; otherwise false,
// with a reason that names the folder (or its policy.xml) in `refusal`. When every rule of
// the other files only denies, that shows without asking about each coder; otherwise
// every coder module is loaded to be asked about. Call once the library is initialised,
// before any file is read.
bool IsInForce(const std::string& folder, wxString& refusal);

} // namespace ImagePolicy
