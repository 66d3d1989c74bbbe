#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace Core
{

// Reads a project file into a DOM document and refuses, before the document is built, what no
// real project is: anything but a regular file, a file of more than MaxFileSize bytes, a
// document type declaration, an element with more than MaxAttributes attributes, and elements
// nested more than MaxDepth levels deep. Real projects nest four levels (Project, Rows, Row,
// File), give no element more than two attributes, declare no document type and take about
// 100 bytes per tile. The console program has the same limits.
class ProjectFileReader
{
public:
    static constexpr int MaxDepth = 32;               // deepest element, the root counting as 1
    static constexpr qint64 MaxFileSize = 64LL << 20; // bytes
    static constexpr int MaxAttributes = 64;          // attributes of one element

    enum class Result
    {
        Read,
        CannotOpen, // missing, not permitted
        NotRegular, // a folder, FIFO, device or socket: never read
        TooLarge,   // GetFileSize() tells how large
        NotXml,     // empty, binary, not well-formed
        TooDeep,
        TooManyAttributes,
        HasDoctype  // entity and attribute declarations come with it
    };

    // Never blocks on the file and takes time linear in its size.
    Result Read(const QString& fileName, QDomDocument& document);

    // The size of the file that Read() found too large.
    qint64 GetFileSize() const { return fileSize; }

private:
    Result ReadRegularFile(const QString& fileName, QByteArray& content);
    Result CheckElements(const QByteArray& content) const;

    qint64 fileSize = 0;
};

} // namespace Core
