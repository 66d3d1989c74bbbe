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
// it), so the library itself is asked what it would do.
namespace ImagePolicy
{

// True when the policy in force denies what only mosr's policy denies and allows what
// tiles need; otherwise false, with a reason that names the folder (or its policy.xml)
// in `refusal`. Call once the library is initialised, before any file is read.
bool IsInForce(const std::string& folder, wxString& refusal);

} // namespace ImagePolicy
