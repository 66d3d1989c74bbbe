// Temporary stand-ins for the application frame and the runner, so that the
// image cells and tables link and test on their own. Deleted when the frame lands.
#include <QDir>
#include <QProcess>

#include "core/MosaroCore.h"
#include "core/MosrInterface.h"

Core::MosaroCore* g_Core = nullptr;

namespace
{
// QApplication keeps a reference to the argument count, so the count must outlive the application
// object; at 1, Qt sees the program name alone.
int s_argc = 1;
}

namespace Core
{

MosaroCore::MosaroCore(char** argv) : QApplication(s_argc, argv)
{
    setApplicationName("Mosaro");
}

MosaroCore::~MosaroCore() = default;

bool MosaroCore::CreateCore(char** argv)
{
    // Qt allows one application object at a time, so an existing one goes first.
    if (g_Core)
        DestroyCore();
    g_Core = new MosaroCore(argv);
    return g_Core != nullptr;
}

void MosaroCore::DestroyCore()
{
    delete g_Core;
    // Cleared so that a second call deletes null, which does nothing.
    g_Core = nullptr;
}

void MosaroCore::ReportError(const QString&, bool)
{
}

QString MosaroCore::GetAppPath(const QString& name) const
{
    return QDir(applicationDirPath()).filePath(name);
}

QString MosaroCore::GetAppSubPath(const QString& name, const QString& folder) const
{
    // With the program in /opt/app, the name a.png and the folder Temp give /opt/app/Temp/a.png.
    return QDir(GetAppPath(folder)).filePath(name);
}

void MosaroCore::CreateAppFolders()
{
    QDir().mkpath(GetAppPath("Config"));
    QDir().mkpath(GetAppPath("Temp"));
}

bool MosaroCore::notify(QObject* receiver, QEvent* event)
{
    return QApplication::notify(receiver, event);
}

bool MosrInterface::ConvertImage(const QString& source, const QString& target)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath("mosr");
    // Blocks until the program ends. A program that cannot start or crashes gives a negative code,
    // so that counts as failure too.
    return QProcess::execute(program, {"-convert", source, target}) == 0;
}

} // namespace Core

WaitCursor::WaitCursor()
{
    // Qt stacks override cursors, so nested objects each undo just their own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

namespace Utils
{

bool OpenFile(const QString&)
{
    return false;
}

QString GetImageFileFilters(bool)
{
    return "Images (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.exr *.hdr *.gif *.psd *.tga)";
}

} // namespace Utils
