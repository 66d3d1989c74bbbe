#include "engine/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/utils.h>

#include "png/CoderRules.h"
#include "png/ImageDataCheck.h"
#include "png/PngTileReader.h"
#include "misc/FileNameBytes.h"
#include "misc/Paths.h"

namespace Engine
{

namespace
{

// Whether the library found the pixel data damaged (its corrupt-image class).
bool IsDamagedData(const Magick::Exception& error)
{
    for (const Magick::Exception* e = &error; e; e = e->nested())
    {
        if (dynamic_cast<const Magick::WarningCorruptImage*>(e) || dynamic_cast<const Magick::ErrorCorruptImage*>(e))
            return true;
    }
    return false;
}

// Magick++'s own notice for a read that gave no image and no reason.
bool IsNoImageNotice(const Magick::Exception& error)
{
    return dynamic_cast<const Magick::WarningImage*>(&error) && !error.nested() &&
           std::strstr(error.what(), "No image was loaded") != nullptr;
}

wxString NoImageText(const wxString& shown)
{
    return wxString::Format("The image library read no image from %s and gives no reason; "
                            "the file may be damaged or incomplete", shown);
}

// The path may be handed to the library: it names an existing regular file that can be opened.
bool CheckFile(const std::string& path, const wxString& shown, wxString& error)
{
    // A stat first: opening a device or a pipe can block or have effects of its own.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
    {
        error = wxString::Format("Unable to open image %s (%s)", shown, SystemReason(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        error = wxString::Format("The image file is not a regular file (%s)", shown);
        return false;
    }
    // The library's own message for an unreadable file has lost the system's reason.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        error = wxString::Format("Unable to open image %s (%s)", shown, SystemReason(errno));
        return false;
    }
    const bool regular = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    close(descriptor);
    if (!regular)
    {
        error = wxString::Format("The image file is not a regular file (%s)", shown);
        return false;
    }
    return true;
}

// Whether the file starts like a PNM image ("P1" to "P7", "PF", "Pf").
bool IsPnm(const std::string& path)
{
    char magic[2] = {0, 0};
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool read = pread(descriptor, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic);
    close(descriptor);
    return read && magic[0] == 'P' && ((magic[1] >= '1' && magic[1] <= '7') || magic[1] == 'F' || magic[1] == 'f');
}

// Whether the library reads the file through a scratch copy: it expands a bzip2 file whole into
// its temporary folder first.
bool ReadThroughScratchCopy(const std::string& path)
{
    unsigned char head[3] = {0, 0, 0};
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const ssize_t got = pread(descriptor, head, sizeof head, 0);
    close(descriptor);
    return got > 0 && CoderRules::WrappingOf(head, static_cast<size_t>(got)) == CoderRules::Wrapping::Bzip2;
}

// The library's text, with the tile's name where it names its scratch copy of the tile
// ("`/tmp/.../magick-" and 32 letters, digits, "-" or "_").
wxString TileText(const Magick::Exception& error, const std::string& path, bool scratchCopy)
{
    std::string text = error.what();
    const std::string mark = "magick-";
    constexpr size_t Random = 32;
    for (size_t open = text.find('`'); scratchCopy && open != std::string::npos; open = text.find('`', open + 1))
    {
        const size_t close = text.find('\'', open + 1);
        if (close == std::string::npos)
            break;
        const size_t start = close >= mark.size() + Random ? close - mark.size() - Random : std::string::npos;
        if (start == std::string::npos || start <= open || text.compare(start, mark.size(), mark) != 0 ||
            (start > open + 1 && text[start - 1] != '/'))
            continue;
        const bool random = std::all_of(text.begin() + start + mark.size(), text.begin() + close, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        });
        if (random)
            text.replace(open + 1, close - open - 1, path);
    }
    return FileNameBytes::FromBytes(text.c_str());
}

} // namespace

std::string AbsolutePath(const wxFileName& file)
{
    const wxString path = file.GetFullPath();
    if (file.IsAbsolute())
        return FileNameBytes::ToBytes(path);
    return FileNameBytes::ToBytes(CombinePath(wxGetCwd(), path).GetFullPath());
}

wxString SystemReason(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

wxString ExceptionText(const Magick::Exception& error)
{
    // The library's messages carry the names as bytes.
    return FileNameBytes::FromBytes(error.what());
}

wxString PolicyRefusalText(const Magick::Exception& error, const wxString& shown)
{
    for (const Magick::Exception* e = &error; e; e = e->nested())
    {
        if (!dynamic_cast<const Magick::ErrorPolicy*>(e) && !dynamic_cast<const Magick::WarningPolicy*>(e))
            continue;
        // "... not allowed by the security policy `SVG' @ ..."
        const std::string text = e->what();
        const std::string mark = "security policy `";
        const size_t start = text.find(mark);
        if (start == std::string::npos)
            continue;
        const size_t end = text.find('\'', start + mark.size());
        if (end == std::string::npos || end == start + mark.size())
            continue;
        const wxString name = wxString::FromUTF8(text.substr(start + mark.size(), end - start - mark.size()).c_str());
        // Where a helper program is started, the rule names the program ("gs"); where a format
        // is read only through a helper, it names the format ("DOC").
        const size_t place = text.find(" @ ", end);
        if (place != std::string::npos && text.find("/ExternalDelegateCommand/", place) != std::string::npos)
            return wxString::Format("The image file %s needs the helper program %s, which is not allowed", shown, name);
        return wxString::Format("The image format %s is not allowed (%s)", name, shown);
    }
    return wxString();
}

std::vector<wxString> WarningTexts(const Magick::Exception& warning)
{
    std::vector<wxString> texts;
    for (const Magick::Exception* e = &warning; e; e = e->nested())
        texts.push_back(ExceptionText(*e));
    return texts;
}

bool ReadImageFile(Magick::Image& image, const wxFileName& file, bool pingOnly, wxString& error,
                   std::vector<wxString>& remarks)
{
    const std::string path = AbsolutePath(file);
    const wxString shown = FileNameBytes::FromBytes(path);
    if (!CheckFile(path, shown, error) || !CheckImageData(path, shown, error))
        return false;

    try
    {
        // Only the first frame is drawn: without this a GIF or TIFF of thousands of
        // frames is decoded whole, every frame in memory at once. The library's PNM
        // coder loses a string when it stops a ping early; a PNM file has one image.
        image.subImage(0);
        image.subRange(pingOnly && IsPnm(path) ? 0 : 1);
        if (pingOnly)
            image.ping(path);
        else if (!PngTileReader::Read(path, image))
            image.read(path);
    }
    catch (const Magick::Exception& exception)
    {
        const wxString refusal = PolicyRefusalText(exception, shown);
        if (!refusal.empty())
        {
            error = refusal;
            return false;
        }
        // A warning usually leaves a usable image and is only a remark; damaged pixel data
        // fails the file, whatever the library made of the rest.
        const bool warning = dynamic_cast<const Magick::Warning*>(&exception) != nullptr;
        const bool scratchCopy = ReadThroughScratchCopy(path);
        if (!warning || IsDamagedData(exception) || !image.isValid())
        {
            error = IsNoImageNotice(exception) ? NoImageText(shown) : TileText(exception, path, scratchCopy);
            return false;
        }
        for (const Magick::Exception* e = &exception; e; e = e->nested())
            remarks.push_back(TileText(*e, path, scratchCopy));
    }
    if (!image.isValid())
    {
        error = NoImageText(shown);
        return false;
    }
    return true;
}

} // namespace Engine
