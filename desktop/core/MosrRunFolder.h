#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "core/PrivateFolder.h"

class QProcess;

namespace Core
{

// A private folder (PrivateFolder) for one run of mosr, which mosr takes as its temporary folder:
// whatever a mosr that had to be killed leaves there goes with the folder when the run ends, and
// a later start removes the folder of a program that was killed itself. A job file of the run
// may lie in it too.
class MosrRunFolder
{
public:
    // Makes the folder in baseFolder. Where that fails, mosr runs as it would without one.
    bool Create(const QString& baseFolder = GetBaseFolder());

    bool IsValid() const { return folder.IsValid(); }
    QString GetPath() const { return folder.GetPath(); }

    // The environment for mosr: this process's, with the temporary folders of mosr and of the
    // image library pointed into the folder (unchanged when there is none; TemporaryFolders).
    QProcessEnvironment GetEnvironment() const;
    // Gives the process that environment; before it starts.
    void Prepare(QProcess& process) const;

    // Where mosr would have put its temporary folder by itself: the image library's folder when
    // the user names one, otherwise the folder of the private folders (by the rule that
    // TemporaryFolders::MosrFolder states).
    static QString GetBaseFolder();

private:
    PrivateFolder folder;
};

} // namespace Core
