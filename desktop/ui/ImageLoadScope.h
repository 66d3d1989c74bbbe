#pragma once

#include <QMetaObject>
#include <QString>

class QWidget;

namespace Engine
{
class ImageCellEngine;
}

namespace UI
{

class MosaroWnd;

// One load of images into the main window, by its commands or by its grid and tray. While the
// scope lives, the window shows the wait cursor and is disabled: input to it is ignored, while
// its event loop keeps running as the engine waits for the files, so that it repaints, answers
// the system and shows on its status bar how far the load is. Loads do not nest: a scope made
// while another load runs is not active, and its caller starts nothing. When the window is
// closed meanwhile, the load is given up, its results are neither shown nor reported, and the
// window closes once the load has ended, through its ordinary close.
class ImageLoadScope
{
public:
    // The window is the main window that holds the widget; engine is the one that loads.
    ImageLoadScope(QWidget* widget, Engine::ImageCellEngine& engine);
    ~ImageLoadScope();
    ImageLoadScope(const ImageLoadScope&) = delete;
    ImageLoadScope& operator=(const ImageLoadScope&) = delete;

    bool IsActive() const { return active; }
    // Whether the load was given up because the window is closing.
    bool IsAbandoned() const;

private:
    friend class MosaroWnd;
    // From the window's close: gives the load up.
    void Abandon();

    MosaroWnd* const window;
    Engine::ImageCellEngine& engine;
    bool active = true;
    // The status text before the load, shown again after its progress.
    QString statusBefore;
    QMetaObject::Connection progressConnection;
};

} // namespace UI
