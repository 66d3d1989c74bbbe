#pragma once

#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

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

private:
    QString program;
    QString output;
};

} // namespace Core
