/*
 * Ties a PrivateFolder to one mosr process by way of the child's environment, which a conversion
 * run sets through Prepare and a compound run fetches with GetEnvironment for its worker thread.
 */
#include "core/MosrRunFolder.h"

#include <QFileInfo>
#include <QProcess>

#include "core/TemporaryFolders.h"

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
    // The path is absolute, so that it holds in any working folder.
    TemporaryFolders::PointMosrAt(environment, QFileInfo(folder.GetPath()).absoluteFilePath());
    return environment;
}

void MosrRunFolder::Prepare(QProcess& process) const
{
    // Without a folder, the process simply keeps the environment it inherits.
    if (folder.IsValid())
        process.setProcessEnvironment(GetEnvironment());
}

QString MosrRunFolder::GetBaseFolder()
{
    return TemporaryFolders::MosrFolder();
}

} // namespace Core
