/*
 * Sends files and web addresses through one private Open, which uses a replaceable opener or,
 * without one, Qt's desktop services. The public calls add the message box when Open reports
 * failure. The opener is shared by the whole program and isn't locked.
 */
#include "ui/DesktopLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include "core/MosaroCore.h"

namespace UI
{

namespace
{
DesktopLauncher::Opener& CurrentOpener()
{
    // Created empty at the first call, so it is ready whenever another static object asks for it.
    static DesktopLauncher::Opener opener;
    return opener;
}
} // namespace

bool DesktopLauncher::Open(const QUrl& url)
{
    const Opener& opener = CurrentOpener();
    // An empty std::function tests false; calling it would throw.
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool DesktopLauncher::OpenFile(const QString& path)
{
    const QFileInfo file(path);
    // The path is made absolute first, since a relative one would give a URL without a full
    // location.
    if (Open(QUrl::fromLocalFile(file.absoluteFilePath())))
        return true;
    // isDir is also false for a path that doesn't exist, which therefore gets the file text.
    const QString text =
        file.isDir() ? QCoreApplication::translate(
                           "DesktopLauncher",
                           "The folder '%1' couldn't be opened: no program to open it could be started on this desktop.")
                     : QCoreApplication::translate(
                           "DesktopLauncher",
                           "The file '%1' couldn't be opened: no program to open it could be started on this desktop.");
    ShowMessageBox(3, text.arg(QDir::toNativeSeparators(file.absoluteFilePath())));
    return false;
}

bool DesktopLauncher::OpenWebsite(const QString& address)
{
    if (Open(QUrl(address)))
        return true;
    ShowMessageBox(3, QCoreApplication::translate("DesktopLauncher",
                                                  "The website %1 couldn't be opened: no web browser could be "
                                                  "started on this desktop.")
                          .arg(address));
    return false;
}

DesktopLauncher::Opener DesktopLauncher::SetOpener(Opener opener)
{
    Opener previous = std::move(CurrentOpener());
    // Must follow the move at once, as a moved-from std::function has an unspecified content.
    CurrentOpener() = std::move(opener);
    return previous;
}

} // namespace UI
