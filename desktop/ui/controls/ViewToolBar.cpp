#include "ui/controls/ViewToolBar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "core/CallStack.h"

namespace UI::Controls
{

namespace
{
// Width of a zoom slider: about 12 pixels a step. The slider keeps it in any window, and with
// it the view toolbar fits next to the main toolbar in the smallest main window.
constexpr int ZoomSliderWidth = 84;
// Smallest gap between "Small" and "Large" under the slider.
constexpr int ScaleLabelGap = 8;
} // namespace

ViewToolBar::ViewToolBar(QWidget* parent) : QToolBar(parent) {}

ViewToolBar::~ViewToolBar() = default;

void ViewToolBar::SetupToolBar()
try
{
    // The buttons of the actions already in the toolbar count towards its minimum width;
    // the toolbar itself, menus and separators do not.
    const QList<QAction*> toolBarActions = actions();
    for (QAction* action : toolBarActions)
    {
        const QList<QObject*> associated = action->associatedObjects();
        for (QObject* object : associated)
        {
            QWidget* widget = qobject_cast<QWidget*>(object);
            if (widget && widget->parent() == this)
                minimumToolBarWidth += widget->sizeHint().width();
        }
    }

    gridZoomSlider = CreateZoomSlider(tr("Grid zoom:"));
    connect(gridZoomSlider, &QSlider::valueChanged, this, &ViewToolBar::OnGridZoomLevelChanged);

    addSeparator();

    trayZoomSlider = CreateZoomSlider(tr("Tray zoom:"));
    connect(trayZoomSlider, &QSlider::valueChanged, this, &ViewToolBar::OnTrayZoomLevelChanged);

    setMinimumWidth(minimumToolBarWidth);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}
MR_CALL_STACK("ViewToolBar::SetupToolBar")

QSlider* ViewToolBar::CreateZoomSlider(const QString& caption)
try
{
    QWidget* panel = new QWidget();
    QHBoxLayout* outerLayout = new QHBoxLayout();
    outerLayout->setContentsMargins(6, 6, 6, 6);
    outerLayout->setSpacing(10);
    QVBoxLayout* sliderLayout = new QVBoxLayout();
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLayout->setSpacing(3);
    QHBoxLayout* scaleLayout = new QHBoxLayout();
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleLayout->setSpacing(0);

    QLabel* captionLabel = new QLabel(caption);
    QFont boldFont = captionLabel->font();
    boldFont.setBold(true);
    captionLabel->setFont(boldFont);
    QLabel* smallLabel = new QLabel(tr("Small"));
    QLabel* largeLabel = new QLabel(tr("Large"));

    QSlider* slider = new QSlider(Qt::Horizontal);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setRange(0, 6);
    slider->setTickInterval(1);
    slider->setPageStep(1);
    slider->setSingleStep(1);

    // "Small" under the slider's left end, "Large" under its right end, the caption on the left.
    scaleLayout->addWidget(smallLabel);
    scaleLayout->addItem(new QSpacerItem(ScaleLabelGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    scaleLayout->addWidget(largeLabel);
    sliderLayout->addWidget(slider);
    sliderLayout->addLayout(scaleLayout);
    outerLayout->addWidget(captionLabel);
    outerLayout->addLayout(sliderLayout);

    // The slider has a fixed width (wider only where the two words under it need more), and
    // the panel does not grow with the toolbar.
    slider->setFixedWidth(qMax(ZoomSliderWidth, scaleLayout->sizeHint().width()));
    panel->setLayout(outerLayout);
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    addWidget(panel);
    minimumToolBarWidth += panel->sizeHint().width();
    return slider;
}
MR_CALL_STACK("ViewToolBar::CreateZoomSlider")

void ViewToolBar::SetGridZoomLevel(int level)
try
{
    if (gridZoomSlider && level >= gridZoomSlider->minimum() && level <= gridZoomSlider->maximum())
        gridZoomSlider->setValue(level);
}
MR_CALL_STACK("ViewToolBar::SetGridZoomLevel")

void ViewToolBar::SetTrayZoomLevel(int level)
try
{
    if (trayZoomSlider && level >= trayZoomSlider->minimum() && level <= trayZoomSlider->maximum())
        trayZoomSlider->setValue(level);
}
MR_CALL_STACK("ViewToolBar::SetTrayZoomLevel")

void ViewToolBar::OnGridZoomLevelChanged(int nLevel)
{
    emit Sig_GridZoomLevelChanged(nLevel);
}

void ViewToolBar::OnTrayZoomLevelChanged(int nLevel)
{
    emit Sig_TrayZoomLevelChanged(nLevel);
}

} // namespace UI::Controls
