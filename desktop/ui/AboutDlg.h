#pragma once

#include "forms/Ui_AboutDlgClass.h"
#include "ui/BaseDialog.h"

namespace UI
{

// The About box: logo, product name with version, build date, notices and web link.
class AboutDlg : public BaseDialog
{
    Q_OBJECT

public:
    AboutDlg();
    ~AboutDlg() override;

    int ShowDialog();

    Ui_AboutDlgClass ui;

private:
    void SetupUI();
};

} // namespace UI
