#include "misc/Paths.h"

#include <string>
#include <unistd.h>

#include "misc/FileNameBytes.h"

wxFileName CombinePath(const wxString& folder, const wxString& name)
{
    if (folder.empty())
        return wxFileName(name);
    if (name.empty())
        return wxFileName(folder);
    const wxString separators = wxFileName::GetPathSeparators();
    wxString joined = folder;
    if (separators.Find(folder.Last()) == wxNOT_FOUND)
        joined += wxFileName::GetPathSeparator();
    joined += name;
    return wxFileName(joined);
}

wxFileName CombinePath(const wxFileName& folder, const wxString& name)
{
    return CombinePath(folder.GetFullPath(), name);
}

wxFileName CombinePath(const wxString& folder, const wxFileName& name)
{
    return CombinePath(folder, name.GetFullPath());
}

wxFileName CombinePath(const wxFileName& folder, const wxFileName& name)
{
    return CombinePath(folder.GetFullPath(), name.GetFullPath());
}

wxString GetAppDirectory()
{
    // The same buffer size as the program always had: 511 characters with the terminator.
    char buffer[511];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer) - 1)
        return wxString();
    buffer[length] = '\0';
    wxString path = FileNameBytes::FromBytes(std::string(buffer, static_cast<size_t>(length)));
    if (path.empty())
        return wxString();
    wxString folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    return folder;
}

wxString TrimString(const wxString& text)
{
    static const wxString whiteSpace = " \t\n\r\v\f";
    wxString result = text;
    size_t end = result.find_last_not_of(whiteSpace);
    if (end == wxString::npos)
        return wxString();
    result.erase(end + 1);
    size_t start = result.find_first_not_of(whiteSpace);
    result.erase(0, start);
    return result;
}
