/*
 * Writes a job's settings into a uniquely named project file, in the caller's folder or in a
 * private one made for it. The object owns only the folder it made itself, and that folder must
 * live until the file has been read. Failures end in SetError, whose false result is passed
 * straight on.
 */
#include "core/TemporaryProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include "core/MosrProject.h"
#include "core/TemporaryFolders.h"

namespace Core
{

QString TemporaryProject::GetBaseFolder()
{
    return TemporaryFolders::DesktopFolder();
}

bool TemporaryProject::SetError(const QString& path, const QString& reason)
{
    lastError = QString("%1: %2").arg(path, reason);
    return false;
}

bool TemporaryProject::Write(const MosrSettings& settings, const QString& runFolder)
{
    QString folderPath = runFolder;
    if (folderPath.isEmpty())
    {
        const QString base = GetBaseFolder();
        // A further call without runFolder drops the previous private folder, and the earlier job
        // file goes with it.
        folder = std::make_unique<PrivateFolder>();
        if (!folder->Create(base))
        {
            if (!folder->GetErrorPath().isEmpty())
                return SetError(folder->GetErrorPath(), folder->GetErrorString());
            return SetError(QCoreApplication::translate("TemporaryProject", "cannot write to the temporary folder %1")
                                .arg(QDir::toNativeSeparators(base)),
                            folder->GetErrorString());
        }
        folderPath = folder->GetPath();
    }

    // The file is made with the owner's rights alone; the project writer replaces it in place
    // and keeps them.
    QTemporaryFile file(QDir(folderPath).filePath("job-XXXXXX.mosrp"));
    // Otherwise the file would be deleted when this function returns, before anyone could read it.
    file.setAutoRemove(false);
    if (!file.open())
        return SetError(file.fileTemplate(), file.errorString());
    fileName = file.fileName();
    file.close();

    MosrProject project;
    project.settings = settings;
    // Only the copy loses its tray files and flag; the caller's record stays as it is.
    project.settings.trayFiles.clear();
    project.settings.flags &= ~SettingFlag::Tray;
    if (!project.SaveProject(fileName))
        return SetError(fileName, project.GetLastError());
    return true;
}

void TemporaryProject::RemoveStaleFolders(const QString& baseFolder)
{
    PrivateFolder::RemoveStaleFolders(baseFolder);
}

} // namespace Core
