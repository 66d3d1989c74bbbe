#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Core
{

class MosrSettings;

// A project file that hands a job to mosr when its command line would be too long. It lives in
// a folder of its own ("mosaro-XXXXXX" in the temporary folder) that only the user can enter and
// goes with the object. The folder holds a mark of the process that made it, so that a later
// start can tell the folders of programs that were killed from those of programs that still run.
class TemporaryProject
{
public:
    TemporaryProject() = default;
    ~TemporaryProject() = default;
    TemporaryProject(const TemporaryProject&) = delete;
    TemporaryProject& operator=(const TemporaryProject&) = delete;

    // Writes the grid and the settings of the record; the tray stays out. On failure the
    // last error names the folder or file that could not be written and the system's reason.
    bool Write(const MosrSettings& settings);

    QString GetFileName() const { return fileName; }
    QString GetLastError() const { return lastError; }

    // The folder that holds the private folders: TMPDIR, or /tmp when that is not usable.
    static QString GetBaseFolder();
    // Removes the private folders in baseFolder whose process has ended. Only folders of the
    // user with the expected name and a readable mark are looked at; links are never followed.
    static void RemoveStaleFolders(const QString& baseFolder = GetBaseFolder());

private:
    bool SetError(const QString& path, const QString& reason);

    std::unique_ptr<QTemporaryDir> folder;
    QString fileName;
    QString lastError;
};

} // namespace Core
