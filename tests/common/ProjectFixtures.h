#pragma once

// Project files that both programs must judge alike: hostile ones that the project readers
// refuse, and valid ones at or near the readers' limits that they load. Shared by the
// console program's tests and the desktop program's tests, so that the two readers are
// checked against the very same files. Plain C++17 and POSIX, no library of either program.

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace ProjectFixtures
{

// The limits of both project readers. Real projects nest their elements four levels deep
// (Project, Rows, Row, File), give no element more than two attributes, declare no document
// type and take about 100 bytes per tile.
constexpr int MaxDepth = 32;                   // deepest element, the root counting as 1
constexpr long long MaxFileSize = 64LL << 20;  // bytes
constexpr int MaxAttributes = 64;              // attributes of one element

// Why a reader refuses a file; Accepted files load as projects.
enum class Verdict
{
    Accepted,
    NotRegular,        // a folder, a FIFO or a device
    TooLarge,          // more than MaxFileSize bytes
    TooDeep,           // elements nested more than MaxDepth levels
    TooManyAttributes, // an element with more than MaxAttributes attributes
    HasDoctype,        // a document type declaration: entities and attribute declarations
    NotXml             // empty, binary, not well-formed
};

enum class Kind
{
    File,
    Fifo,
    Folder,
    Device // the path of a character device; Make() creates nothing
};

struct Case
{
    std::string name;
    Kind kind;
    Verdict verdict;
    // Makes the fixture at path. tile is the absolute path of an image file that the valid
    // projects name in their grid, so that an accepted project loads completely.
    bool (*make)(const std::string& path, const std::string& tile);
};

namespace Detail
{

inline bool WriteFile(const std::string& path, const std::string& content)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && written;
}

inline std::string Escape(const std::string& text)
{
    std::string result;
    for (char c : text)
    {
        switch (c)
        {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        default: result += c;
        }
    }
    return result;
}

// A complete project with one row of two tiles and an overlap; extraRoot goes into the root's
// start tag, extraSettings and extraTray into those elements.
inline std::string Project(const std::string& tile, const std::string& extraRoot = "",
                           const std::string& extraTray = "", const std::string& extraSettings = "")
{
    const std::string file = "<File>" + Escape(tile) + "</File>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Project type=\"MosaroProject\" version=\"1\"" + extraRoot + ">\n"
           "  <Rows>\n    <Row>" + file + file + "</Row>\n  </Rows>\n"
           "  <Tray>" + extraTray + "</Tray>\n"
           "  <Settings><Overlap>2</Overlap>" + extraSettings + "</Settings>\n"
           "</Project>\n";
}

// count elements nested into one another.
inline std::string Nested(long count)
{
    std::string open;
    std::string close;
    open.reserve(static_cast<size_t>(count) * 3);
    close.reserve(static_cast<size_t>(count) * 4);
    for (long i = 0; i < count; ++i)
    {
        open += "<x>";
        close += "</x>";
    }
    return open + close;
}

// Project, Tray and count nested elements: the deepest lies at 2 + count.
inline std::string DeepTray(const std::string& tile, long count)
{
    return Project(tile, "", Nested(count));
}

// count attributes more for the root, which has "type" and "version" already.
inline std::string Attributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"\"";
    return text;
}

constexpr long HugeText = 50L << 20;

} // namespace Detail

// The table. Every project reader must give each case its verdict, in well under a second
// for the refused ones and within seconds for the accepted large ones.
inline const std::vector<Case>& Cases()
{
    using namespace Detail;
    static const std::vector<Case> cases = {
        {"fifo", Kind::Fifo, Verdict::NotRegular,
         [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600) == 0; }},
        {"folder", Kind::Folder, Verdict::NotRegular,
         [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0700) == 0; }},
        {"device", Kind::Device, Verdict::NotRegular,
         [](const std::string&, const std::string&) { return true; }},
        {"empty", Kind::File, Verdict::NotXml,
         [](const std::string& path, const std::string&) { return WriteFile(path, ""); }},
        {"binary", Kind::File, Verdict::NotXml,
         [](const std::string& path, const std::string&) {
             std::string bytes;
             for (int i = 0; i < 4096; ++i)
                 bytes += static_cast<char>((i * 7919 + 13) % 256);
             return WriteFile(path, bytes);
         }},
        {"not-xml", Kind::File, Verdict::NotXml,
         [](const std::string& path, const std::string&) {
             return WriteFile(path, "Project type=MosaroProject\nRows: a.png b.png\n");
         }},
        {"entity-expansion", Kind::File, Verdict::HasDoctype,
         [](const std::string& path, const std::string& tile) {
             // Ten levels of ten references each: 10^10 copies of the innermost text.
             std::string dtd = "<!DOCTYPE Project [\n  <!ENTITY e0 \"lol\">\n";
             for (int i = 1; i <= 10; ++i)
             {
                 dtd += "  <!ENTITY e" + std::to_string(i) + " \"";
                 for (int j = 0; j < 10; ++j)
                     dtd += "&e" + std::to_string(i - 1) + ";";
                 dtd += "\">\n";
             }
             dtd += "]>\n";
             std::string project = Project(tile, "", "", "<Note>&e10;</Note>");
             project.insert(project.find('\n') + 1, dtd);
             return WriteFile(path, project);
         }},
        {"doctype", Kind::File, Verdict::HasDoctype,
         [](const std::string& path, const std::string& tile) {
             std::string project = Project(tile);
             project.insert(project.find('\n') + 1, "<!DOCTYPE Project>\n");
             return WriteFile(path, project);
         }},
        {"attribute-declarations", Kind::File, Verdict::HasDoctype,
         [](const std::string& path, const std::string& tile) {
             std::string dtd = "<!DOCTYPE Project [\n";
             for (int i = 0; i < 100000; ++i)
                 dtd += "<!ATTLIST Project a" + std::to_string(i) + " CDATA #IMPLIED>\n";
             dtd += "]>\n";
             std::string project = Project(tile);
             project.insert(project.find('\n') + 1, dtd);
             return WriteFile(path, project);
         }},
        {"many-attributes", Kind::File, Verdict::TooManyAttributes,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, Project(tile, Attributes(200000)));
         }},
        {"attributes-over-limit", Kind::File, Verdict::TooManyAttributes,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, Project(tile, Attributes(MaxAttributes - 1)));
         }},
        {"attributes-at-limit", Kind::File, Verdict::Accepted,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, Project(tile, Attributes(MaxAttributes - 2)));
         }},
        {"deep-tray", Kind::File, Verdict::TooDeep,
         [](const std::string& path, const std::string& tile) { return WriteFile(path, DeepTray(tile, 200000)); }},
        {"deep-settings", Kind::File, Verdict::TooDeep,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, Project(tile, "", "", Nested(150000)));
         }},
        {"depth-over-limit", Kind::File, Verdict::TooDeep,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, DeepTray(tile, MaxDepth - 1));
         }},
        {"depth-at-limit", Kind::File, Verdict::Accepted,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, DeepTray(tile, MaxDepth - 2));
         }},
        {"size-over-limit", Kind::File, Verdict::TooLarge,
         [](const std::string& path, const std::string& tile) {
             std::string project = Project(tile);
             project += std::string(static_cast<size_t>(MaxFileSize) - project.size() + 1, ' ');
             return WriteFile(path, project);
         }},
        {"size-at-limit", Kind::File, Verdict::Accepted,
         [](const std::string& path, const std::string& tile) {
             std::string project = Project(tile);
             project += std::string(static_cast<size_t>(MaxFileSize) - project.size(), ' ');
             return WriteFile(path, project);
         }},
        {"huge-text", Kind::File, Verdict::Accepted,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, Project(tile, "", "", "<Note>" + std::string(HugeText, 'a') + "</Note>"));
         }},
        {"huge-attribute", Kind::File, Verdict::Accepted,
         [](const std::string& path, const std::string& tile) {
             return WriteFile(path, Project(tile, " note=\"" + std::string(HugeText, 'a') + "\""));
         }},
    };
    return cases;
}

// The message with which both programs refuse a file of this verdict; size is the file's
// size in bytes. A file that is no well-formed XML keeps each program's own message,
// notXml. Accepted files have none.
inline std::string Message(Verdict verdict, long long size, const std::string& notXml)
{
    switch (verdict)
    {
    case Verdict::Accepted:
        return std::string();
    case Verdict::NotRegular:
        return "The project file is not a regular file";
    case Verdict::TooLarge:
        return "The project file is too large (" + std::to_string(size) + " bytes, at most 67108864)";
    case Verdict::TooDeep:
        return "The project file nests its elements more than 32 levels deep";
    case Verdict::TooManyAttributes:
        return "The project file has an element with more than 64 attributes";
    case Verdict::HasDoctype:
        return "The project file contains a document type declaration";
    case Verdict::NotXml:
        break;
    }
    return notXml;
}

// The path a case lives at inside folder: a device case names an existing device.
inline std::string PathOf(const Case& fixture, const std::string& folder)
{
    if (fixture.kind == Kind::Device)
        return "/dev/zero";
    return folder + "/" + fixture.name + ".mosrp";
}

// A valid project with tileCount grid cells (rows of 100 tiles), all naming tile, and as
// many files in the tray: the size of a very large real project.
inline bool MakeLargeProject(const std::string& path, const std::string& tile, int tileCount)
{
    using namespace Detail;
    const std::string file = "<File>" + Escape(tile) + "</File>";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Project type=\"MosaroProject\" version=\"1\">\n  <Rows>\n";
    for (int i = 0; i < tileCount; i += 100)
    {
        text += "    <Row>";
        for (int j = i; j < tileCount && j < i + 100; ++j)
            text += file;
        text += "</Row>\n";
    }
    text += "  </Rows>\n  <Tray>";
    for (int i = 0; i < tileCount; ++i)
        text += file;
    text += "</Tray>\n  <Settings><Overlap>1</Overlap></Settings>\n</Project>\n";
    return WriteFile(path, text);
}

} // namespace ProjectFixtures
