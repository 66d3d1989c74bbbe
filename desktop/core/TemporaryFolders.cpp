#include "core/TemporaryFolders.h"

#include <QDir>
#include <QFileInfo>

namespace Core
{

namespace TemporaryFolders
{

namespace
{

// mosr's order: the image library's own variables first, then the system's temporary folder,
// which is the desktop program's own rule as well.
const char* const LibraryVariables[] = {"MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR"};
const char* const SystemVariable = "TMPDIR";

} // namespace

QString DesktopFolder()
{
    // Qt reads TMPDIR and gives no temporary folder when it names a missing one: never the
    // current folder then.
    const QString temp = QDir::tempPath();
    return temp.isEmpty() ? QStringLiteral("/tmp") : temp;
}

QString MosrFolder()
{
    for (const char* variable : LibraryVariables)
    {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty() && QFileInfo(value).isDir())
            return QFileInfo(value).absoluteFilePath();
    }
    return DesktopFolder();
}

void PointMosrAt(QProcessEnvironment& environment, const QString& folder)
{
    environment.insert(LibraryVariables[0], folder);
    environment.insert(SystemVariable, folder);
}

} // namespace TemporaryFolders

} // namespace Core
