#include "core/MosaroCore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPushButton>
#include <QTextStream>
#include <QThread>

#include "core/CallStack.h"
#include "core/LongMessage.h"
#include "core/QuitSignals.h"
#include "ui/DesktopLauncher.h"
#include "ui/MosaroWnd.h"

Core::MosaroCore* g_Core = nullptr;

// The compiled-in resources live in a static library: register them by hand.
static void InitResources()
{
    Q_INIT_RESOURCE(Mosaro);
}

namespace
{

constexpr int VersionMajor = 2;
constexpr int VersionMinor = 0;
constexpr int VersionRevision = 0;
constexpr int VersionBuild = 100;

// QApplication keeps a reference to its argument count, and base classes are built before
// members: the count lives outside the object. Only the program name reaches the toolkit.
int g_ArgumentCount = 1;

} // namespace

namespace Core
{

MosaroCore::MosaroCore(char** argv)
    : QApplication(g_ArgumentCount, argv)
{
    InitResources();
    setApplicationVersion(QString("%1.%2.%3.%4")
                              .arg(VersionMajor)
                              .arg(VersionMinor)
                              .arg(VersionRevision)
                              .arg(VersionBuild));
    setApplicationName("Mosaro");
    setOrganizationName(MakerName);
    setOrganizationDomain(MakerDomain);
    setWindowIcon(QIcon(":/res/Icons/MosaroIcon.png"));

    auto* quitSignals = new QuitSignals(this);
    connect(quitSignals, &QuitSignals::Sig_QuitRequested, this, [this] { QuitOnSignal(); });
}

MosaroCore::~MosaroCore() = default;

bool MosaroCore::CreateCore(char** argv)
try
{
    if (g_Core)
        DestroyCore();
    g_Core = new MosaroCore(argv);
    return g_Core != nullptr;
}
MR_CALL_STACK("MosaroCore::CreateCore")

bool MosaroCore::InitializeCore()
try
{
    CreateAppFolders();

    options.ResetOptions();
    if (!options.LoadConfig())
        ShowMessageBox(3, tr("An error occurred while loading the Mosaro configuration."));

    // The style sheet must be in place before the first window is built.
    LoadStyleSheet();

    mainWindow = new UI::MosaroWnd();
    return mainWindow != nullptr;
}
MR_CALL_STACK("MosaroCore::InitializeCore")

int MosaroCore::RunCore()
try
{
    // A quit signal that came during start-up has ended the program already.
    if (QuitSignals::Received())
        return 0;
    if (mainWindow)
        mainWindow->show();

    inEventLoop = true;
    const int result = exec();
    inEventLoop = false;

    if (pendingException)
    {
        std::exception_ptr exception = pendingException;
        pendingException = nullptr;
        std::rethrow_exception(exception);
    }
    // A quit signal during a load of images: the window's close waited for the load's end,
    // which came after every loop had been told to end.
    if (QuitSignals::Received() && mainWindow && mainWindow->isVisible())
        mainWindow->close();
    return result;
}
MR_CALL_STACK("MosaroCore::RunCore")

void MosaroCore::ShutdownCore()
try
{
    if (!options.SaveOptions(MosaroOptions::GetConfigFile()))
        ShowMessageBox(3, tr("An error occurred while saving the Mosaro configuration."));

    if (mainWindow)
    {
        delete mainWindow;
        mainWindow = nullptr;
    }
}
MR_CALL_STACK("MosaroCore::ShutdownCore")

void MosaroCore::DestroyCore()
try
{
    if (g_Core)
    {
        delete g_Core;
        g_Core = nullptr;
    }
}
MR_CALL_STACK("MosaroCore::DestroyCore")

bool MosaroCore::notify(QObject* receiver, QEvent* event)
{
    // Outside the event loop, and on other threads, exceptions take their ordinary way.
    if (!inEventLoop || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);

    try
    {
        return QApplication::notify(receiver, event);
    }
    catch (...)
    {
        // Qt cannot pass an exception through its event loop: leave every running loop
        // and let RunCore throw it on.
        if (!pendingException)
            pendingException = std::current_exception();
        exit(1);
        return false;
    }
}

void MosaroCore::QuitOnSignal()
{
    // The window's state reaches the options as on a close by the user; shut-down writes them.
    if (mainWindow && mainWindow->isVisible())
        mainWindow->close();
    // Every event loop ends, those of modal dialogs too, and none starts again before the main
    // loop has returned. A compound run stops its mosr (MosrInterface).
    exit(0);
}

void MosaroCore::ReportError(const QString& message, bool toStatusBar)
{
    if (mainWindow)
        mainWindow->ReportError(message, toStatusBar);
}

QString MosaroCore::GetAppDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object yet: ask the system for the running executable.
    return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}

QString MosaroCore::GetAppPath(const QString& name)
{
    return QDir(GetAppDirectory()).filePath(name);
}

QString MosaroCore::GetAppSubPath(const QString& name, const QString& folder)
{
    return QDir(GetAppPath(folder)).filePath(name);
}

void MosaroCore::CreateAppFolders()
{
    QDir().mkpath(GetAppPath("Config"));
    QDir().mkpath(GetAppPath("Temp"));
}

void MosaroCore::LoadStyleSheet()
{
    QFile file(":/res/StyleSheets/Global.css");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    setStyleSheet(ApplyStyleColors(stream.readAll()));
}

} // namespace Core

QString GetVersionString(bool full)
{
    if (full)
        return QString("%1.%2.%3.%4").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision).arg(VersionBuild);
    return QString("%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
}

QString GetHelpFile()
{
    return Core::MosaroCore::GetAppPath("Mosaro.pdf");
}

bool HelpFileExists()
{
    return QFileInfo::exists(GetHelpFile());
}

void OpenHelpFile()
{
    if (HelpFileExists())
        UI::DesktopLauncher::OpenFile(GetHelpFile());
}

QMessageBox::StandardButton ShowMessageBox(int kind, const QString& text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    static const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information, QMessageBox::Question,
                                              QMessageBox::Warning, QMessageBox::Critical};
    if (kind < 0 || kind > 4)
        return QMessageBox::NoButton;

    QMessageBox box(icons[kind], QCoreApplication::applicationName(), QString(), buttons);
    // A long message (a list of many files) must not push the buttons off the screen.
    Core::LongMessage::SetText(box, text);
    if (kind == 0)
    {
        box.setDefaultButton(defaultButton);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    else if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    else
    {
        // As Qt's own boxes do: the first accepting button is the default.
        for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1)
        {
            auto* button = (buttons & mask) ? qobject_cast<QPushButton*>(box.button(QMessageBox::StandardButton(mask))) : nullptr;
            if (button && box.buttonRole(button) == QMessageBox::AcceptRole)
            {
                box.setDefaultButton(button);
                break;
            }
        }
    }
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

namespace Utils
{

QString GetImageFileFilters(bool forSaving)
{
    if (forSaving)
        return "PNG (*.png);;Bitmap (*.bmp);;JPEG (*.jpg);;Tiff (*.tif);;OpenEXR (*.exr);;Gif (*.gif);;"
               "Photoshop (*.psd);;Targa (*.tga)";
    return "Images (*.png *.bmp *.jpg *.jpeg *.tif *.tiff *.exr *.hdr *.gif *.psd *.tga)";
}

} // namespace Utils

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
