#pragma once

#include <QDialog>

class QShowEvent;

namespace UI
{

// Common base of the program's dialogs: a parentless top-level window with a title bar,
// system menu and close button but no context-help button. A fixed dialog takes its layout's
// preferred size at its first show and keeps it; a resizable one gets a maximise button.
class BaseDialog : public QDialog
{
    Q_OBJECT

public:
    BaseDialog();
    ~BaseDialog() override;

protected:
    void InitDialog(bool resizable);
    void AdjustDialogSize();
    void showEvent(QShowEvent* event) override;

private:
    bool resizable = false;
    bool firstShow = true;
};

} // namespace UI
