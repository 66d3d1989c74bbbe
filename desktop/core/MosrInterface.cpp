#include "core/MosrInterface.h"

#include <QCoreApplication>
#include <QDir>

#include "core/CallStack.h"
#include "core/CommandLineSpace.h"
#include "core/EndWithParent.h"
#include "core/MosaroCore.h"
#include "core/MosrRunFolder.h"
#include "core/MosrSettings.h"
#include "core/MosrThread.h"
#include "core/QuitSignals.h"
#include "core/StopProcess.h"
#include "core/TemporaryProject.h"

namespace Core
{

namespace
{

// Poll interval of the main thread while mosr runs.
constexpr unsigned long PollInterval = 250;
// How often a conversion run looks whether it must stop.
constexpr int ConversionStopCheckInterval = 50;

void AppendColor(QStringList& arguments, const QColor& color)
{
    arguments << QString::number(color.red()) << QString::number(color.green())
              << QString::number(color.blue());
}

// Files go as absolute paths, so that no entry can ever pass for a switch.
QString RunEntry(const QString& entry)
{
    if (entry.isEmpty() || entry == QLatin1String("None") || entry == QLatin1String("KeepEmpty"))
        return entry;
    return QDir::current().absoluteFilePath(entry);
}

// The job exactly as the command line gives it: rows without entries left out, file entries
// absolute, the region taking the place of the overlap, no tray.
MosrSettings GetRunSettings(const MosrSettings& settings)
{
    MosrSettings run = settings;
    run.rows.clear();
    for (const QStringList& row : settings.rows)
    {
        if (row.isEmpty())
            continue;
        QStringList entries;
        for (const QString& entry : row)
            entries << RunEntry(entry);
        run.rows << entries;
    }
    if (run.flags & SettingFlag::Region)
        run.flags &= ~SettingFlag::Overlap;
    run.trayFiles.clear();
    run.flags &= ~SettingFlag::Tray;
    return run;
}

} // namespace

MosrInterface::MosrInterface()
    : program(GetProgramPath())
{
}

MosrInterface::MosrInterface(const QString& program)
    : program(program)
{
}

QString MosrInterface::GetProgramPath()
{
    return MosaroCore::GetAppPath("mosr");
}

bool MosrInterface::ConvertImage(const QString& source, const QString& target)
try
{
    return ConvertImage(source, target, {});
}
MR_CALL_STACK("MosrInterface::ConvertImage")

bool MosrInterface::ConvertImage(const QString& source, const QString& target, const std::function<bool()>& stop)
{
    // Declared before the process, which ends mosr before the folder goes.
    MosrRunFolder folder;
    folder.Create();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    folder.Prepare(process);
    EndWithParent(process);
    process.start(program, {"-convert", source, target});
    if (!process.waitForStarted(-1))
        return false;
    while (!process.waitForFinished(ConversionStopCheckInterval) && process.state() != QProcess::NotRunning)
    {
        if (QuitSignals::Received() || (stop && stop()))
        {
            StopProcess(process);
            return false;
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList MosrInterface::GetCompoundArguments(const MosrSettings& settings, const QString& outputFile)
try
{
    QStringList arguments;
    for (const QStringList& row : settings.rows)
    {
        if (row.isEmpty())
            continue;
        arguments << "-row";
        for (const QString& entry : row)
            arguments << RunEntry(entry);
    }
    if (!outputFile.isEmpty())
        arguments << "-out" << outputFile;
    if (settings.flags & SettingFlag::Region)
        arguments << "-regionsize" << QString::number(settings.regionWidth) << QString::number(settings.regionHeight);
    else if (settings.flags & SettingFlag::Overlap)
        arguments << "-overlap" << QString::number(settings.overlap);
    if (settings.flags & SettingFlag::Background)
    {
        arguments << "-bgcolor";
        AppendColor(arguments, settings.background);
    }
    if (settings.flags & SettingFlag::Transparency)
    {
        arguments << "-transparent";
        AppendColor(arguments, settings.transparency);
    }
    if ((settings.flags & SettingFlag::StackImages) && settings.stackImages)
        arguments << "-stack";
    return arguments;
}
MR_CALL_STACK("MosrInterface::GetCompoundArguments")

bool MosrInterface::CompoundImage(const MosrSettings& settings, const QString& outputFile)
try
{
    // mosr's temporary files, and the job's file where it needs one, go into a folder of the run,
    // which goes when the run ends (declared before the thread, which stops a child that still
    // runs first).
    MosrRunFolder folder;
    folder.Create();
    const QProcessEnvironment environment = folder.GetEnvironment();
    // A grid of many tiles or long paths can exceed what the system allows on one command line:
    // mosr then reads the same job from a project file.
    TemporaryProject project;
    QStringList arguments = GetCompoundArguments(settings, outputFile);
    const std::size_t limit = commandLineLimit ? commandLineLimit : CommandLineSpace::GetTotalLimit();
    QList<QByteArray> variables;
    for (const QString& variable : environment.toStringList())
        variables << variable.toLocal8Bit();
    if (!CommandLineSpace::Fits(program, arguments, variables, limit))
    {
        if (!project.Write(GetRunSettings(settings), folder.IsValid() ? folder.GetPath() : QString()))
        {
            output = MosrThread::tr("Unable to start the Mosaro command-line utility") +
                     QString(" (%1)").arg(project.GetLastError());
            return false;
        }
        arguments = QStringList{"-project", project.GetFileName()};
        if (!outputFile.isEmpty())
            arguments << "-out" << outputFile;
    }

    MosrThread thread;
    thread.SetCommand(program, arguments, environment);
    thread.start(QThread::InheritPriority);

    // Keep the user interface alive while mosr works.
    while (thread.isRunning())
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The program quits on a signal: mosr ends now and removes its files; the private
        // project goes when this run returns.
        if (QuitSignals::Received())
            thread.Stop();
        QThread::msleep(PollInterval);
    }
    thread.wait();

    const bool result = thread.GetExitCode() == 0;
    if (!result)
        output = thread.GetOutput();
    return result;
}
MR_CALL_STACK("MosrInterface::CompoundImage")

} // namespace Core
