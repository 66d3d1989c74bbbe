#include "ui/ImageLoadScope.h"

#include <algorithm>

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
