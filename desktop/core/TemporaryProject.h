#pragma once

#include <QString>

#include <memory>

#include "core/PrivateFolder.h"

namespace Core
{

class MosrSettings;

// A project file that hands a job to mosr when its command line would be too long. It lives in
// a private folder of its own in the temporary folder, which goes with the object; a later start
// removes it when the program was killed.
class TemporaryProject
{
public:
    TemporaryProject() = default;
    ~TemporaryProject() = default;
    TemporaryProject(const TemporaryProject&) = delete;
    TemporaryProject& operator=(const TemporaryProject&) = delete;

    // Writes the grid and the settings of the record; the tray stays out. The file goes into
    // runFolder, a private folder that the caller holds for the run, or without one into a private
    // folder of its own. On failure the last error names the folder or file that could not be
    // written and the system's reason.
    bool Write(const MosrSettings& settings, const QString& runFolder = QString());

    QString GetFileName() const { return fileName; }
    QString GetLastError() const { return lastError; }

    // The folder that holds the private folders: the desktop program's temporary folder
    // (TemporaryFolders::DesktopFolder).
    static QString GetBaseFolder();
    // Removes the private folders in baseFolder that no running program holds (PrivateFolder).
    static void RemoveStaleFolders(const QString& baseFolder = GetBaseFolder());

private:
    bool SetError(const QString& path, const QString& reason);

    std::unique_ptr<PrivateFolder> folder;
    QString fileName;
    QString lastError;
};

} // namespace Core
