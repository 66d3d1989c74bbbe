#include "core/ProjectFileReader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CallStack.h"
#include "core/MarkupScan.h"

namespace Core
{

namespace
{

// Closes the descriptor on every way out.
struct FileHandle
{
    explicit FileHandle(int descriptor) : fd(descriptor) {}
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd;
};

constexpr qint64 ReadChunk = 1 << 20;

} // namespace

ProjectFileReader::Result ProjectFileReader::Read(const QString& fileName, QDomDocument& document)
try
{
    QByteArray content;
    Result result = ReadRegularFile(fileName, content);
    if (result != Result::Read)
        return result;

    // Qt's XML reader takes time that grows with the square of the number of attributes of one
    // element or of declarations in a document type, before it reports either: look first.
    switch (ScanMarkup(content, MaxAttributes))
    {
    case MarkupScan::Plain:
        break;
    case MarkupScan::HasDoctype:
        return Result::HasDoctype;
    case MarkupScan::TooManyAttributes:
        return Result::TooManyAttributes;
    case MarkupScan::NotXml:
        return Result::NotXml;
    }
    result = CheckElements(content);
    if (result != Result::Read)
        return result;

    // Building the document takes time that grows much faster than the nesting depth; the
    // check above keeps the depth small.
    return document.setContent(content, true) ? Result::Read : Result::NotXml;
}
MR_CALL_STACK("ProjectFileReader::Read")

ProjectFileReader::Result ProjectFileReader::ReadRegularFile(const QString& fileName, QByteArray& content)
try
{
    // Look before opening: opening a FIFO waits for a writer, and opening a device can act on it.
    const QByteArray path = QFile::encodeName(fileName);
    struct stat info;
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
        return Result::CannotOpen;
    if (!S_ISREG(info.st_mode))
        return Result::NotRegular;

    // The name may have been given to something else since: open without waiting, look again.
    const FileHandle file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0)
        return Result::CannotOpen;
    if (::fstat(file.fd, &info) != 0)
        return Result::CannotOpen;
    if (!S_ISREG(info.st_mode))
        return Result::NotRegular;
    if (info.st_size > MaxFileSize)
    {
        fileSize = info.st_size;
        return Result::TooLarge;
    }

    // Read to the end, but never more than one byte beyond the limit: the file may be growing.
    // Reads do not wait either: a system file that waits for data counts as unreadable.
    qint64 total = 0;
    content.resize(info.st_size);
    for (;;)
    {
        if (total == content.size())
        {
            if (total > MaxFileSize)
                break;
            content.resize(std::min(total + ReadChunk, MaxFileSize + 1));
        }
        const ssize_t count = ::read(file.fd, content.data() + total, size_t(content.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Result::NotXml;
        if (count == 0)
            break;
        total += count;
    }
    content.truncate(total);

    if (total > MaxFileSize)
    {
        fileSize = ::fstat(file.fd, &info) == 0 ? std::max<qint64>(info.st_size, total) : total;
        content.clear();
        return Result::TooLarge;
    }
    return Result::Read;
}
MR_CALL_STACK("ProjectFileReader::ReadRegularFile")

ProjectFileReader::Result ProjectFileReader::CheckElements(const QByteArray& content) const
try
{
    // The stream reader is the parser under the DOM document, with the same namespace
    // processing: what it refuses, the document refuses too. Reading ends at the first element
    // that lies too deep, in time linear in what was read up to there.
    QXmlStreamReader reader(content);
    reader.setNamespaceProcessing(true);
    int depth = 0;
    while (!reader.atEnd() && !reader.hasError())
    {
        switch (reader.readNext())
        {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxDepth)
                return Result::TooDeep;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return reader.hasError() ? Result::NotXml : Result::Read;
}
MR_CALL_STACK("ProjectFileReader::CheckElements")

} // namespace Core
