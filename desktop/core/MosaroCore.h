#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QColor>
#include <exception>

#include "core/MosaroOptions.h"
#include "engine/ImageCellEngine.h"

namespace UI
{
class MosaroWnd;
}

namespace Core
{

// The application object: owns the options store, the image-cell engine and the main window.
class MosaroCore : public QApplication
{
    Q_OBJECT

public:
    explicit MosaroCore(char** argv);
    ~MosaroCore() override;

    static bool CreateCore(char** argv);
    bool InitializeCore();
    int RunCore();
    void ShutdownCore();
    static void DestroyCore();

    // Hands the message to the main window's error report, when there is a main window.
    void ReportError(const QString& message, bool toStatusBar);

    // Paths in and below the program folder (the folder of the running executable, "/"
    // separators). Static, so that they also serve before the application object exists.
    static QString GetAppDirectory();
    static QString GetAppPath(const QString& name);
    static QString GetAppSubPath(const QString& name, const QString& folder);
    void CreateAppFolders();
    void LoadStyleSheet();

    MosaroOptions& GetOptions() { return options; }
    Engine::ImageCellEngine& GetCellEngine() { return cellEngine; }
    UI::MosaroWnd* GetMainWindow() const { return mainWindow; }

    // Exceptions from event handlers end the event loop and are thrown on after it.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // A quit signal ends the program as a close of the main window does.
    void QuitOnSignal();

    MosaroOptions options;
    Engine::ImageCellEngine cellEngine;
    UI::MosaroWnd* mainWindow = nullptr;

    // An exception that an event handler let through, thrown on once the event loop has ended.
    std::exception_ptr pendingException;
    bool inEventLoop = false;
};

} // namespace Core

extern Core::MosaroCore* g_Core;

// The maker's name and addresses, shown by the About box and opened by the Help menu.
inline constexpr const char* MakerName = "Brevolt Software";
inline constexpr const char* MakerDomain = "brevolt.example";
inline constexpr const char* MakerWebSite = "https://www.brevolt.example/";

// Version of the program: 2.0.0.100 in full, 2.0.0 otherwise.
QString GetVersionString(bool full);

QString GetHelpFile();
bool HelpFileExists();
void OpenHelpFile();

// Kinds: 0 plain, 1 information, 2 question, 3 warning, 4 critical.
QMessageBox::StandardButton ShowMessageBox(int kind, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Replaces the colour placeholders of a style sheet by colours of the current palette.
QString ApplyStyleColors(QString styleSheet);
// Colours derived from the application palette; kinds 0 to 5, any other gives an invalid colour.
QColor GetBaseColor(int kind);

namespace Utils
{
QString GetImageFileFilters(bool forSaving);
} // namespace Utils

// Shows the wait cursor for the lifetime of the object; instances nest.
class WaitCursor
{
public:
    WaitCursor();
    virtual ~WaitCursor();
};
