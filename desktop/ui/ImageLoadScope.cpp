#include "ui/ImageLoadScope.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

#include "engine/ImageCellEngine.h"
#include "ui/MosaroWnd.h"

namespace UI
{

ImageLoadScope::ImageLoadScope(QWidget* widget, Engine::ImageCellEngine& engine)
    : window(widget ? qobject_cast<MosaroWnd*>(widget->window()) : nullptr)
    , engine(engine)
{
    if (!window)
        return;
    if (window->imageLoad)
    {
        active = false;
        return;
    }
    window->imageLoad = this;
    busy.emplace(window);
    statusBefore = window->ui.statusBar->SaveStatus();
    engine.SetConversionProgram(window->GetMosrProgram());
    progressConnection = QObject::connect(&engine, &Engine::ImageCellEngine::Sig_LoadProgress, window,
                                          [this](int loaded, int total) { ShowProgress(loaded, total); });
}

ImageLoadScope::~ImageLoadScope()
{
    if (!window || !active)
        return;
    // A close that the system requested while this thread was busy (making the last cells,
    // reading the project) still counts as one during the load: delivered after the load, it
    // would come while a modal box of the load's errors blocks the window, and be dropped.
    if (std::uncaught_exceptions() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    QObject::disconnect(progressConnection);
    window->ui.statusBar->RestoreStatus(statusBefore);
    window->imageLoad = nullptr;
    busy.reset();
    // The close that came during the load, now that nothing of it runs any more.
    if (window->closeAfterLoad)
        QMetaObject::invokeMethod(window, [target = window] { target->close(); }, Qt::QueuedConnection);
}

bool ImageLoadScope::IsAbandoned() const
{
    return window && window->closeAfterLoad;
}

void ImageLoadScope::ShowProgress(int loaded, int total)
{
    // Each batch starts at 0 of its own number.
    if (loaded == 0)
    {
        earlierImages += batchImages;
        batchImages = total;
    }
    window->ShowLoadProgress(earlierImages + loaded, std::max(expectedImages, earlierImages + total));
}

void ImageLoadScope::Abandon()
{
    engine.AbandonLoad();
}

} // namespace UI
