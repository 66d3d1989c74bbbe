#pragma once

#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstddef>

namespace Core
{

class MosrSettings;

// Starts mosr: a compound run on a worker thread, a conversion run on the calling thread.
class MosrInterface
{
public:
    // Runs "mosr" from the program folder.
    MosrInterface();
    // Runs the given program in place of mosr.
    explicit MosrInterface(const QString& program);
    virtual ~MosrInterface() = default;

    static QString GetProgramPath();
    bool ConvertImage(const QString& source, const QString& target);
    QStringList GetCompoundArguments(const MosrSettings& settings, const QString& outputFile);
    bool CompoundImage(const MosrSettings& settings, const QString& outputFile);
    QString GetOutput() const { return output; }
    // Space for arguments and environment that a compound run may use on the command line
    // before it passes the job in a project file; 0 (the default) takes the system's limit.
    void SetCommandLineLimit(std::size_t bytes) { commandLineLimit = bytes; }

private:
    QString program;
    QString output;
    std::size_t commandLineLimit = 0;
};

} // namespace Core
