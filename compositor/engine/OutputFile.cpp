#include "engine/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <Magick++.h>

#include "engine/ImageFile.h"
#include "engine/ImageFormats.h"
#include "misc/FileNameBytes.h"
#include "process/SignalGuard.h"

namespace Engine
{

namespace
{

// Paths are the system's bytes, not necessarily UTF-8.
wxString Text(const std::string& bytes)
{
    return FileNameBytes::FromBytes(bytes);
}

mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const wxFileName& file) : path(AbsolutePath(file))
{
    const size_t slash = path.rfind('/');
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
}

OutputFile::~OutputFile()
{
    Discard();
}

bool OutputFile::Fail(const wxString& message)
{
    Discard();
    return SetError("%s", message);
}

bool OutputFile::FailGone(int error)
{
    // The file or its folder was removed while it was written: the writer may have kept
    // it open to the end and seen no error.
    const wxString shown = Text(path);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return Fail(wxString::Format("The folder of %s was removed while the image was saved (%s)", shown,
                                     SystemReason(errno)));
    if (error == ENOENT)
        return Fail(wxString::Format("The image written for %s was removed before it could replace it (%s)", shown,
                                     SystemReason(error)));
    return Fail(wxString::Format("Unable to find the image written for %s (%s)", shown, SystemReason(error)));
}

bool OutputFile::Check(const std::vector<std::string>& inputs, const std::string& fallbackFormat)
{
    const wxString shown = Text(path);
    format = ImageFormats::FormatOfName(path);
    if (format.empty())
        format = fallbackFormat;

    if (ImageFormats::WritesMoreThanOneFile(format))
        return Fail(wxString::Format("The image format %s writes more than one file (%s)", Text(format), shown));
    // Without a writable format for the name the library would fall back on the
    // image's own format and report that one instead of the user's.
    if (!ImageFormats::IsWritable(format))
        return Fail(wxString::Format("No image format can be written for the output file name %s", shown));
    // What is written is read back, so the format must be allowed both ways.
    if (!ImageFormats::IsWriteAllowed(format) || !ImageFormats::IsReadAllowed(format))
        return Fail(wxString::Format("The image format %s is not allowed (%s)", Text(format), shown));

    struct stat target;
    if (stat(path.c_str(), &target) == 0)
    {
        if (S_ISDIR(target.st_mode))
            return Fail(wxString::Format("Unable to replace %s (%s)", shown, SystemReason(EISDIR)));
        // A file without any write permission stays as it is, even for a user who could
        // override that.
        if ((target.st_mode & 0222) == 0)
            return Fail(wxString::Format("Unable to replace %s (%s)", shown, SystemReason(EACCES)));
        if (access(path.c_str(), W_OK) != 0)
            return Fail(wxString::Format("Unable to replace %s (%s)", shown, SystemReason(errno)));
        // Links and other spellings of an input name the same device and inode.
        for (const std::string& input : inputs)
        {
            struct stat info;
            if (stat(input.c_str(), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino)
                return Fail(wxString::Format("The output file is one of the input files (%s)", shown));
        }
    }
    // The hidden file is made in the target's folder, which must take it; a missing folder
    // is created only when the image is saved, and only one level: the folder it lies in
    // must be there.
    struct stat place;
    if (stat(folder.c_str(), &place) == 0)
    {
        if (!S_ISDIR(place.st_mode))
            return Fail(wxString::Format("Unable to create a file in %s (%s)", Text(folder), SystemReason(ENOTDIR)));
        if (access(folder.c_str(), W_OK | X_OK) != 0)
            return Fail(wxString::Format("Unable to create a file in %s (%s)", Text(folder), SystemReason(errno)));
    }
    else if (errno == ENOENT)
    {
        const size_t slash = folder.rfind('/');
        const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
        if (stat(parent.c_str(), &place) != 0 || access(parent.c_str(), W_OK | X_OK) != 0)
            return Fail(wxString::Format("Unable to create a file in %s (%s)", Text(folder), SystemReason(errno)));
    }
    else
        return Fail(wxString::Format("Unable to create a file in %s (%s)", Text(folder), SystemReason(errno)));
    return true;
}

bool OutputFile::Prepare(bool createFolder)
{
    Discard();
    // The file and folder come into being together with their registration in the guard.
    SignalGuard::Hold hold;

    struct stat info;
    if (createFolder && stat(folder.c_str(), &info) != 0 && mkdir(folder.c_str(), 0777) == 0)
    {
        createdFolder = folder;
        SignalGuard::SetCreatedFolder(createdFolder);
    }

    std::string name = (folder == "/" ? std::string() : folder) + "/.mosr-XXXXXX";
    const int descriptor = mkstemp(&name[0]);
    if (descriptor < 0)
        return Fail(wxString::Format("Unable to create a file in %s (%s)", Text(folder), SystemReason(errno)));
    close(descriptor);
    temporaryPath = name;
    SignalGuard::SetTemporaryFile(temporaryPath);
    return true;
}

bool OutputFile::Commit()
{
    const wxString shown = Text(path);
    const wxString missing = wxString::Format("The image library wrote no %s image for %s", Text(format), shown);

    // A writer can fail without a word (one whose helper program is missing writes nothing).
    struct stat written;
    if (temporaryPath.empty())
        return Fail(missing + " (the file is empty)");
    if (stat(temporaryPath.c_str(), &written) != 0)
        return FailGone(errno);
    if (written.st_size == 0)
        return Fail(missing + " (the file is empty)");
    try
    {
        Magick::Image check;
        try
        {
            check.ping(GetWriteName());
        }
        catch (const Magick::Warning&)
        {
            // Judged by what was read.
        }
        if (!check.isValid() || check.columns() == 0 || check.rows() == 0)
            return Fail(missing + " (no image can be read from it)");
    }
    catch (const Magick::Exception& error)
    {
        // The library names the file it read; the user knows the output.
        wxString reason = ExceptionText(error);
        reason.Replace(Text(temporaryPath), shown);
        return Fail(missing + " (" + reason + ")");
    }

    // The old file's permission bits stay; a new file gets the usual ones, not those of
    // a private temporary file. A link is replaced, not what it points at, so the mode of
    // that (a device open to everyone, say) is not taken over.
    struct stat target;
    const mode_t mode = lstat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) ? (target.st_mode & 07777)
                                                                                      : NewFileMode();
    if (chmod(temporaryPath.c_str(), mode) != 0)
        return Fail(wxString::Format("Unable to replace %s (%s)", shown, SystemReason(errno)));

    SignalGuard::Hold hold;
    if (rename(temporaryPath.c_str(), path.c_str()) != 0)
        return Fail(wxString::Format("Unable to replace %s (%s)", shown, SystemReason(errno)));
    temporaryPath.clear();
    createdFolder.clear();
    SignalGuard::SetTemporaryFile(std::string());
    SignalGuard::SetCreatedFolder(std::string());
    return true;
}

void OutputFile::Discard()
{
    SignalGuard::Hold hold;
    if (!temporaryPath.empty())
    {
        unlink(temporaryPath.c_str());
        temporaryPath.clear();
        SignalGuard::SetTemporaryFile(std::string());
    }
    if (!createdFolder.empty())
    {
        rmdir(createdFolder.c_str());
        createdFolder.clear();
        SignalGuard::SetCreatedFolder(std::string());
    }
}

} // namespace Engine
