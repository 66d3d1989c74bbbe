#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Core
{

class MosrSettings;

// A project file that hands a job to mosr when its command line would be too long. It lives in
// a folder of its own that only the user can enter and goes with the object.
class TemporaryProject
{
public:
    TemporaryProject() = default;
    ~TemporaryProject() = default;
    TemporaryProject(const TemporaryProject&) = delete;
    TemporaryProject& operator=(const TemporaryProject&) = delete;

    // Writes the grid and the settings of the record; the tray stays out.
    bool Write(const MosrSettings& settings);

    QString GetFileName() const { return fileName; }
    QString GetLastError() const { return lastError; }

private:
    std::unique_ptr<QTemporaryDir> folder;
    QString fileName;
    QString lastError;
};

} // namespace Core
