#pragma once

#include "forms/Ui_StatusDlgClass.h"
#include "ui/BaseDialog.h"

namespace UI
{

// A small status window with an icon and one line of text, shown without waiting while a
// long operation runs; the caller hides it when the operation ends.
class StatusDlg : public BaseDialog
{
    Q_OBJECT

public:
    StatusDlg();
    ~StatusDlg() override;

    // Shows the dialog and returns at once. An empty icon file keeps the icon area as it is.
    void ShowDialog(QString title, QString text, QString iconFile);

    Ui_StatusDlgClass ui;

private:
    void SetupUI();
};

} // namespace UI
