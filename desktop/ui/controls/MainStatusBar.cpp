/*
 * Shows a status text, the grid size and the image counts in the main window's status bar.
 * InitStatusBar creates the labels and has to run before any setter, since the setters use them
 * unchecked. SetStatus is the common path for new, restored and "Ready" texts, and one timer
 * decides when a temporary text ends. SaveStatus and RestoreStatus carry a text and its deadline
 * across other messages.
 */
#include "ui/controls/MainStatusBar.h"

#include <QLabel>

#include "core/CallStack.h"
#include "ui/controls/ElidedLabel.h"

namespace UI::Controls
{

namespace
{
// In milliseconds, as QTimer expects.
const int TemporaryStatusTime = 3000;
}

MainStatusBar::MainStatusBar(QWidget* parent) : QStatusBar(parent)
{
    tempTimer.setSingleShot(true);
    connect(&tempTimer, &QTimer::timeout, this, &MainStatusBar::OnTempTimer);
}

MainStatusBar::~MainStatusBar() = default;

bool MainStatusBar::InitStatusBar()
try
{
    statusLabel = new ElidedLabel();
    statusLabel->setObjectName("statusLabel");
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusLabel->setIndent(3);
    addWidget(statusLabel, 1);

    // The permanent fields are wide enough for three-digit numbers from the start.
    gridSizeLabel = new QLabel(tr("Grid 999x999"));
    gridSizeLabel->setObjectName("gridSizeLabel");
    gridSizeLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    gridSizeLabel->setMinimumSize(gridSizeLabel->sizeHint());
    addPermanentWidget(gridSizeLabel, 0);

    imageCountLabel = new QLabel(tr("Images 999 Tray 999"));
    imageCountLabel->setObjectName("imageCountLabel");
    imageCountLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    imageCountLabel->setMinimumSize(imageCountLabel->sizeHint());
    addPermanentWidget(imageCountLabel, 0);

    SetStatus(tr("Ready"), false);
    SetGridSize(0, 0);
    SetImageCount(0, 0);
    return true;
}
MR_CALL_STACK("MainStatusBar::InitStatusBar")

void MainStatusBar::SetStatus(const QString& text, bool temporary)
try
{
    // Stopped for every new text, or the timer of an earlier temporary message would replace a
    // permanent one with "Ready".
    tempTimer.stop();
    if (temporary)
        tempTimer.start(TemporaryStatusTime);
    statusLabel->SetText(text);
    // Paints at once, so the text appears even if the caller goes on with long work before
    // returning to the event loop.
    statusLabel->repaint();
}
MR_CALL_STACK("MainStatusBar::SetStatus")

QString MainStatusBar::GetStatus() const
{
    return statusLabel ? statusLabel->text() : QString();
}

MainStatusBar::SavedStatus MainStatusBar::SaveStatus() const
{
    SavedStatus saved;
    saved.text = GetStatus();
    // A deadline is stored, not a duration, so time keeps running while other texts are shown. A
    // permanent text keeps the default that never expires.
    if (tempTimer.isActive())
        saved.expiry = QDeadlineTimer(tempTimer.remainingTime());
    return saved;
}

void MainStatusBar::RestoreStatus(const SavedStatus& saved)
try
{
    // Tested first because a deadline that never expires has no usable remaining time for the
    // timer.
    if (saved.expiry.isForever())
    {
        SetStatus(saved.text, false);
    }
    else if (saved.expiry.hasExpired())
    {
        OnTempTimer();
    }
    else
    {
        // Shown as permanent and then timed by hand, since a temporary call would grant the full
        // three seconds again. A text saved with 2000 ms left and restored 500 ms later stays for
        // 1500 ms.
        SetStatus(saved.text, false);
        tempTimer.start(int(saved.expiry.remainingTime()));
    }
}
MR_CALL_STACK("MainStatusBar::RestoreStatus")

void MainStatusBar::SetGridSize(int rows, int columns)
try
{
    gridSizeLabel->setText(tr("Grid %1x%2").arg(rows).arg(columns));
    gridSizeLabel->repaint();
}
MR_CALL_STACK("MainStatusBar::SetGridSize")

void MainStatusBar::SetImageCount(int gridImages, int trayImages)
try
{
    imageCountLabel->setText(tr("Images %1 Tray %2").arg(gridImages).arg(trayImages));
    imageCountLabel->repaint();
}
MR_CALL_STACK("MainStatusBar::SetImageCount")

void MainStatusBar::OnTempTimer()
{
    SetStatus(tr("Ready"), false);
}

} // namespace UI::Controls
