#pragma once

#include <string>
#include <vector>
#include <wx/filename.h>

#include "misc/Object.h"

namespace Engine
{

// The file that a run writes. The target is checked before anything is written; the
// image goes to a hidden temporary file beside it (a name of our own, in which nothing
// can be read as a format or a modifier), and only once the library has really written
// an image there does it replace the target, with the target's old permission bits.
// Whatever fails, or is not committed, leaves neither the temporary file nor a folder
// that was created for it; a signal removes them as well.
class OutputFile : public Object
{
public:
    explicit OutputFile(const wxFileName& file);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The format comes from the extension alone (fallback: used when the name has
    // none; empty for none). False when the library may not write it there, when the
    // format writes more than one file, when an existing target is write-protected or
    // a folder, when the target is one of these input files, when its existing folder
    // is no folder or cannot be written, or when its missing folder cannot be created in
    // the folder above (missing as well, or not writable). Creates nothing.
    bool Check(const std::vector<std::string>& inputs, const std::string& fallbackFormat = std::string());

    // Creates the hidden temporary file, and the missing folder (one level) when asked.
    bool Prepare(bool createFolder);

    // What the writer hands the library: the format and the temporary file ("PNG:/a/.mosr-Xy12Zw").
    std::string GetWriteName() const { return format + ":" + temporaryPath; }
    const std::string& GetFormat() const { return format; }
    const std::string& GetTemporaryPath() const { return temporaryPath; }
    const std::string& GetPath() const { return path; }

    // Checks that an image of the format was written, gives it the target's mode and puts
    // it in the target's place.
    bool Commit();

    // Removes the temporary file and a folder created for it.
    void Discard();

private:
    bool Fail(const wxString& message);
    // The written file cannot be found (error: why): says whether it or its folder was removed.
    bool FailGone(int error);

    std::string path;
    std::string folder;
    std::string format;
    std::string temporaryPath;
    std::string createdFolder;
};

} // namespace Engine
