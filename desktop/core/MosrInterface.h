#pragma once

#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstddef>
#include <functional>

namespace Core
{

class MosrSettings;

// Starts mosr: a compound run on a worker thread, a conversion run on the calling thread (the
// loads of images run it on their worker threads). Each run makes its temporary files in a
// private folder of its own (MosrRunFolder), which goes when the run ends.
class MosrInterface
{
public:
    // Runs "mosr" from the program folder.
    MosrInterface();
    // Runs the given program in place of mosr.
    explicit MosrInterface(const QString& program);
    virtual ~MosrInterface() = default;

    static QString GetProgramPath();
    // Has mosr convert the source into the target and waits for it. A quit signal ends mosr as
    // a stopped compound run is ended; the conversion then fails.
    bool ConvertImage(const QString& source, const QString& target);
    // ConvertImage for any thread, which the stop function, when it turns true (it is asked
    // several times a second), ends early too. It leaves the call stack of the user interface
    // thread alone: its caller reports a failure.
    bool ConvertImage(const QString& source, const QString& target, const std::function<bool()>& stop);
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
