#pragma once

#include <wx/string.h>

// Common base of the program's classes: carries the text of the last error.
class Object
{
public:
    Object() = default;
    virtual ~Object() = default;

    // Stores the format with its one "%s" replaced by the argument and
    // returns false, so that a failing operation reports in one step.
    // The argument is inserted verbatim; percent signs in it stay as they are.
    bool SetError(const wxString& format, const wxString& argument = wxString());

    wxString GetLastError() const { return lastError; }

protected:
    wxString lastError;
};
