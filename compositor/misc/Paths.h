#pragma once

#include <wx/filename.h>
#include <wx/string.h>

// Joins a folder and a name with one native separator between them.
wxFileName CombinePath(const wxString& folder, const wxString& name);
wxFileName CombinePath(const wxFileName& folder, const wxString& name);
wxFileName CombinePath(const wxString& folder, const wxFileName& name);
wxFileName CombinePath(const wxFileName& folder, const wxFileName& name);

// The folder of the running executable without a trailing separator; empty
// when the executable's path cannot be obtained.
wxString GetAppDirectory();

// The text without white space at its end and its start.
wxString TrimString(const wxString& text);
