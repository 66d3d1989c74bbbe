/*
 * Copies the recent-projects list between memory and numbered entries of the option store.
 * AddRecentProject changes only the list, newest first. OnSaveOptions writes it to the entries,
 * and OnLoadOptions reads them back in the same order.
 */
#include "core/MosaroOptions.h"

#include <QFile>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace Core
{

namespace
{
QString RecentFileKey(int index)
{
    return QString("RecentFiles.File%1").arg(index);
}
} // namespace

QString MosaroOptions::GetConfigFile()
try
{
    return MosaroCore::GetAppSubPath("Mosaro.cfg", "Config");
}
MR_CALL_STACK("MosaroOptions::GetConfigFile")

bool MosaroOptions::LoadConfig()
{
    const QString file = GetConfigFile();
    // A missing file is no failure: InitializeCore shows no error and goes on with the reset
    // options.
    if (!QFile::exists(file))
        return true;
    return LoadOptions(file);
}

void MosaroOptions::AddRecentProject(const QString& path)
try
{
    // A path already listed moves to the front instead of appearing twice.
    recentProjects.removeAll(path);
    recentProjects.prepend(path);
    while (recentProjects.size() > MaxRecentProjects)
        recentProjects.removeLast();
}
MR_CALL_STACK("MosaroOptions::AddRecentProject")

void MosaroOptions::LoadRecentProjects()
try
{
    for (int i = 0; i < MaxRecentProjects; ++i)
    {
        const QString path = GetOption(RecentFileKey(i)).toString();
        if (!path.isEmpty())
            recentProjects.append(path);
    }
}
MR_CALL_STACK("MosaroOptions::LoadRecentProjects")

void MosaroOptions::SaveRecentProjects()
try
{
    // Every slot is written: with three projects, File3 to File7 become empty, and loading skips
    // them.
    for (int i = 0; i < MaxRecentProjects; ++i)
        SetOption(RecentFileKey(i), i < recentProjects.size() ? recentProjects.at(i) : QString());
}
MR_CALL_STACK("MosaroOptions::SaveRecentProjects")

void MosaroOptions::OnLoadOptions()
try
{
    LoadRecentProjects();
}
MR_CALL_STACK("MosaroOptions::OnLoadOptions")

void MosaroOptions::OnSaveOptions()
try
{
    SaveRecentProjects();
}
MR_CALL_STACK("MosaroOptions::OnSaveOptions")

} // namespace Core
