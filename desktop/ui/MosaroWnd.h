#pragma once

#include <QMainWindow>
#include <QString>

namespace UI
{

// The main window of the desktop program.
class MosaroWnd : public QMainWindow
{
    Q_OBJECT

public:
    explicit MosaroWnd(QWidget* parent = nullptr);
    ~MosaroWnd() override = default;

    // Shows the message in a critical box and, when asked, on the status bar as one line.
    void ReportError(const QString& message, bool toStatusBar);

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace UI
