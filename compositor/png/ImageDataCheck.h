#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

namespace Engine
{

// Checks an image file's data against what its header and chunks declare, before the
// image library reads it and takes memory or disk for it.
//
// PNG: a header can claim 16000 x 16000 pixels over a few bytes of data, and the library
// would make the whole pixel cache (and the canvas would be laid out for it) before the
// data runs out. The declared rows, compressed, cannot be smaller than 1/1032 of their
// raw size (the most that deflate expands), so the IDAT chunks must hold at least that.
// A compressed text or profile chunk (zTXt, iTXt, iCCP) is expanded by the library in
// full, however large: it may expand to at most MaxMetadataBytes.
//
// Other formats are taken as they are: their coders check the data size themselves
// where they can, and some codings (progressive JPEG, JPEG 2000, run-length and LZW
// variants) give no sound bound from the file's size.
bool CheckImageData(const std::string& path, const wxString& shown, wxString& error);

// What one compressed metadata chunk may expand to: far more than real text, XMP
// or colour profiles take.
constexpr size_t MaxMetadataBytes = size_t(16) << 20;

} // namespace Engine
