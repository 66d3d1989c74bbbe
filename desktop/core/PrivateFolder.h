#pragma once

#include <QString>

namespace Core
{

// A folder of this process ("mosaro-XXXXXX" in a base folder) that only the user can enter, for
// files that must not outlive the process. It holds a mark, "mosaro.pid", on which the process
// keeps an exclusive lock (flock) for as long as the folder lives: the lock goes with the process
// however it ends, and it is seen by every process that shares the base folder, also from another
// PID namespace or host. The process id in the mark is for people only. The descriptor is closed
// on exec, so that a child that outlives the process does not keep a stale folder alive.
// The object removes the folder with its files and the temporary folders that mosr left in it
// (a mosr that runs with the folder as its temporary one); a folder left by a killed process is
// removed by RemoveStaleFolders at a later start.
class PrivateFolder
{
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes the folder in baseFolder, marks it and takes the lock. On failure the error names
    // the path that could not be made (empty when the folder itself could not be made) and the
    // system's reason.
    bool Create(const QString& baseFolder);
    // Makes an empty file of that name in the folder, readable only by the user; the file's
    // path, or an empty text on failure (see the error).
    QString CreateFile(const QString& name);

    bool IsValid() const { return folder >= 0; }
    QString GetPath() const { return path; }
    QString GetErrorPath() const { return errorPath; }
    QString GetErrorString() const { return errorString; }

    // Removes the folders in baseFolder whose mark nobody holds a lock on. Only folders of the
    // user with the expected name and a mark that is a file of the user are looked at; links are
    // never followed, and only the files directly in a folder and mosr's folders of files in it
    // are removed. Meant for the start, before the process has folders of its own: where flock
    // is carried by record locks (NFS), a process's own locks do not stop it, and its close
    // would let them go.
    static void RemoveStaleFolders(const QString& baseFolder);

private:
    bool Fail(const QString& failedPath, int error);
    void Remove();

    QString path;
    int folder = -1;
    int mark = -1;
    QString errorPath;
    QString errorString;
};

} // namespace Core
