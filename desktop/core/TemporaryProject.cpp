#include "core/TemporaryProject.h"

#include <QDir>
#include <QTemporaryFile>

#include "core/MosrProject.h"

namespace Core
{

bool TemporaryProject::Write(const MosrSettings& settings)
{
    // Qt gives no temporary folder when TMPDIR names a missing one: never the current folder then.
    const QString temp = QDir::tempPath().isEmpty() ? QStringLiteral("/tmp") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(QDir(temp).filePath("mosaro-XXXXXX"));
    if (!folder->isValid())
    {
        lastError = folder->errorString();
        return false;
    }

    // The file is made with the owner's rights alone; the project writer replaces it in place
    // and keeps them.
    QTemporaryFile file(folder->filePath("job-XXXXXX.mosrp"));
    file.setAutoRemove(false);
    if (!file.open())
    {
        lastError = file.errorString();
        return false;
    }
    fileName = file.fileName();
    file.close();

    MosrProject project;
    project.settings = settings;
    project.settings.trayFiles.clear();
    project.settings.flags &= ~SettingFlag::Tray;
    if (!project.SaveProject(fileName))
    {
        lastError = project.GetLastError();
        return false;
    }
    return true;
}

} // namespace Core
