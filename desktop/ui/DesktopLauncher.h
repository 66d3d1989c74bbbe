#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace UI
{

// Opens files, folders and web addresses with the programs that the desktop has set up for
// them. Where the desktop has none (no viewer, file manager or browser, or no launcher at all),
// nothing would show on screen: the user is told in a message box, which names the path or the
// address, so that it can be opened by hand.
class DesktopLauncher
{
public:
    // Hands an address to the desktop; true when a program took it.
    using Opener = std::function<bool(const QUrl&)>;

    // False, after the message box, when the file or folder could not be opened.
    static bool OpenFile(const QString& path);
    static bool OpenWebsite(const QString& address);

    // Replaces the desktop's launcher (QDesktopServices::openUrl) and returns the one before;
    // an empty one restores the desktop's.
    static Opener SetOpener(Opener opener);

private:
    static bool Open(const QUrl& url);
};

} // namespace UI
