#include "ui/ImageLoadScope.h"

#include <QApplication>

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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->setEnabled(false);
    window->repaint();
    statusBefore = window->ui.statusBar->GetStatus();
    progressConnection = QObject::connect(&engine, &Engine::ImageCellEngine::Sig_LoadProgress, window,
                                          [this](int loaded, int total) { window->ShowLoadProgress(loaded, total); });
}

ImageLoadScope::~ImageLoadScope()
{
    if (!window || !active)
        return;
    QObject::disconnect(progressConnection);
    if (window->ui.statusBar->GetStatus() != statusBefore)
        window->ui.statusBar->SetStatus(statusBefore, false);
    window->imageLoad = nullptr;
    window->setEnabled(true);
    window->repaint();
    QApplication::restoreOverrideCursor();
    // The close that came during the load, now that nothing of it runs any more.
    if (window->closeAfterLoad)
        QMetaObject::invokeMethod(window, [target = window] { target->close(); }, Qt::QueuedConnection);
}

bool ImageLoadScope::IsAbandoned() const
{
    return window && window->closeAfterLoad;
}

void ImageLoadScope::Abandon()
{
    engine.AbandonLoad();
}

} // namespace UI
