#pragma once

#include <QMetaObject>
#include <QString>

#include <optional>

#include "ui/BusyWindow.h"
#include "ui/controls/MainStatusBar.h"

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
// the system and shows on its status bar how far the load is, counting the images of all its
// batches. Files that the image reader cannot decode are converted by the window's mosr program
// inside the load, on the engine's workers. Loads do not nest: a scope made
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
    // The number of images of the whole load, when it makes them in several batches (a
    // project's grid, then its tray): its progress then counts them all.
    void ExpectImages(int count) { expectedImages = count; }
    // Whether the load was given up because the window is closing.
    bool IsAbandoned() const;

private:
    friend class MosaroWnd;
    // From the window's close: gives the load up.
    void Abandon();

    MosaroWnd* const window;
    Engine::ImageCellEngine& engine;
    bool active = true;
    std::optional<BusyWindow> busy;
    // The status before the load, shown again after its progress.
    Controls::MainStatusBar::SavedStatus statusBefore;
    QMetaObject::Connection progressConnection;
    int expectedImages = 0;
    // Images of the batches before the one that runs, and the one's own number.
    int earlierImages = 0;
    int batchImages = 0;

    void ShowProgress(int loaded, int total);
};

} // namespace UI
