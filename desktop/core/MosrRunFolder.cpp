#include "core/MosrRunFolder.h"

#include <QFileInfo>
#include <QProcess>

#include "core/TemporaryProject.h"

namespace Core
{

bool MosrRunFolder::Create(const QString& baseFolder)
{
    return folder.Create(baseFolder);
}

QProcessEnvironment MosrRunFolder::GetEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!folder.IsValid())
        return environment;
    // mosr takes the first of these that is set; TMPDIR serves whatever else the child starts.
    // The path is absolute, so that it holds in any working folder.
    const QString path = QFileInfo(folder.GetPath()).absoluteFilePath();
    environment.insert("MAGICK_TEMPORARY_PATH", path);
    environment.insert("TMPDIR", path);
    return environment;
}

void MosrRunFolder::Prepare(QProcess& process) const
{
    if (folder.IsValid())
        process.setProcessEnvironment(GetEnvironment());
}

QString MosrRunFolder::GetBaseFolder()
{
    // mosr's own order. A named folder that is missing would leave mosr without a folder of its
    // own; the private folders' place serves then.
    for (const char* variable : {"MAGICK_TEMPORARY_PATH", "MAGICK_TMPDIR"})
    {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty() && QFileInfo(value).isDir())
            return QFileInfo(value).absoluteFilePath();
    }
    return TemporaryProject::GetBaseFolder();
}

} // namespace Core
