#pragma once

#include "forms/Ui_GridSizeDlgClass.h"
#include "ui/BaseDialog.h"

namespace UI
{

// Settles the size of a new image grid: proposes a grid as square as possible, never with more
// rows than columns, for the given number of images. The spin boxes hold the result.
class GridSizeDlg : public BaseDialog
{
    Q_OBJECT

public:
    GridSizeDlg();
    ~GridSizeDlg() override;

    // 1 when accepted (then read ui.txtGridRows and ui.txtGridColumns), 0 otherwise.
    int ShowDialog(int imageCount);

    Ui_GridSizeDlgClass ui;

private:
    void SetupUI();
};

} // namespace UI
