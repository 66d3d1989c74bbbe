#include "engine/ImageFile.h"

#include <cstring>
#include <wx/utils.h>

#include "misc/FileNameBytes.h"
#include "misc/Paths.h"
#include "png/PngTileReader.h"
#include "process/SignalGuard.h"
#include "process/TemporaryPath.h"
#include "tilecheck/CoderRules.h"
#include "tilecheck/ImageDataCheck.h"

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

// The library's text, with the tile's name where it names the tile's unpacked content.
wxString TileText(const Magick::Exception& error, const std::string& path, const UnpackedTile& unpacked)
{
    std::string text = error.what();
    if (!unpacked.Empty())
    {
        const std::string& copy = unpacked.Path();
        for (size_t at = text.find(copy); at != std::string::npos; at = text.find(copy, at + path.size()))
            text.replace(at, copy.size(), path);
    }
    return FileNameBytes::FromBytes(text.c_str());
}

// The folder of the run's own temporary files, where a compressed tile is unpacked.
std::string ScratchFolder()
{
    const std::string folder = SignalGuard::TemporaryFolder();
    return folder.empty() ? TemporaryPath::Folder() : folder;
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
    TileFile tile;
    UnpackedTile unpacked;
    if (!tile.Open(path, shown, error) || !CheckImageData(tile, shown, error, unpacked, ScratchFolder()))
        return false;
    // A compressed tile is read from its content, unpacked and checked.
    const std::string& source = unpacked.Empty() ? path : unpacked.Path();
    const std::vector<unsigned char>& head = unpacked.Empty() ? tile.Head() : unpacked.Head();

    try
    {
        // Only the first frame is drawn: without this a GIF or TIFF of thousands of
        // frames is decoded whole, every frame in memory at once. The library's PNM
        // coder loses a string when it stops a ping early; a PNM file has one image.
        image.subImage(0);
        image.subRange(pingOnly && CoderRules::IsPnm(head.data(), head.size()) ? 0 : 1);
        if (pingOnly)
            image.ping(source);
        else if (!PngTileReader::Read(source, image))
            image.read(source);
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
        if (!warning || IsDamagedData(exception) || !image.isValid())
        {
            error = IsNoImageNotice(exception) ? NoImageText(shown) : TileText(exception, path, unpacked);
            return false;
        }
        for (const Magick::Exception* e = &exception; e; e = e->nested())
            remarks.push_back(TileText(*e, path, unpacked));
    }
    if (!image.isValid())
    {
        error = NoImageText(shown);
        return false;
    }
    // Later messages of the library name the tile, not its unpacked content, which goes now.
    if (!unpacked.Empty())
        image.fileName(path);
    return true;
}

} // namespace Engine
