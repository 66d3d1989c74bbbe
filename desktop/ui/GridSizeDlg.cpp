#include "ui/GridSizeDlg.h"

#include <algorithm>
#include <cmath>

#include "core/CallStack.h"

namespace UI
{

GridSizeDlg::GridSizeDlg()
{
    SetupUI();
}

GridSizeDlg::~GridSizeDlg() = default;

void GridSizeDlg::SetupUI()
try
{
    ui.setupUi(this);
    InitDialog(false);
}
MR_CALL_STACK("GridSizeDlg::SetupUI")

int GridSizeDlg::ShowDialog(int imageCount)
try
{
    ui.lblImages->setText(QString::number(imageCount));

    // Columns: the smallest c with c * c >= n, at least 1 so that no count divides by zero.
    qint64 columns = std::max<qint64>(1, static_cast<qint64>(std::ceil(std::sqrt(std::max(imageCount, 0)))));
    while (columns * columns < imageCount)
        ++columns;
    while (columns > 1 && (columns - 1) * (columns - 1) >= imageCount)
        --columns;
    // Rows: enough to hold every image.
    const qint64 rows = std::max<qint64>(1, imageCount / columns + (imageCount % columns != 0 ? 1 : 0));

    // The spin boxes cap the proposal at their maximum of 999.
    ui.txtGridRows->setValue(static_cast<int>(std::min<qint64>(rows, ui.txtGridRows->maximum())));
    ui.txtGridColumns->setValue(static_cast<int>(std::min<qint64>(columns, ui.txtGridColumns->maximum())));

    return exec();
}
MR_CALL_STACK("GridSizeDlg::ShowDialog")

} // namespace UI
