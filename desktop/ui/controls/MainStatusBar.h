#pragma once

#include <QDeadlineTimer>
#include <QStatusBar>
#include <QTimer>

class QLabel;

namespace UI::Controls
{

class ElidedLabel;

// The main window's status bar: a status text on the left, which a temporary message hands
// back to "Ready" after three seconds, and two permanent fields for the grid size and the
// image counts. A status text too long for the bar is shortened, with the whole text as its
// tool tip, so that the permanent fields stay visible.
class MainStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit MainStatusBar(QWidget* parent = nullptr);
    ~MainStatusBar() override;

    // Builds the three fields; called once after the form is built.
    bool InitStatusBar();

    void SetStatus(const QString& text, bool temporary);
    // The status text shown now.
    QString GetStatus() const;

    // A status text with the moment at which it hands back to "Ready" (never, when permanent).
    struct SavedStatus
    {
        QString text;
        QDeadlineTimer expiry{QDeadlineTimer::Forever};
    };
    // The status shown now, to be shown again after others.
    SavedStatus SaveStatus() const;
    // Shows a saved status again: a temporary text for the time that it had left, and "Ready"
    // once that has passed.
    void RestoreStatus(const SavedStatus& saved);
    void SetGridSize(int rows, int columns);
    void SetImageCount(int gridImages, int trayImages);

private slots:
    void OnTempTimer();

private:
    ElidedLabel* statusLabel = nullptr;
    QLabel* gridSizeLabel = nullptr;
    QLabel* imageCountLabel = nullptr;
    QTimer tempTimer;
};

} // namespace UI::Controls
