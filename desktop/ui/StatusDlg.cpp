/*
 * Builds the form once in the constructor, then lets each ShowDialog call refill the title, icon
 * and text before showing the window without an event loop of its own.
 */
#include "ui/StatusDlg.h"

#include "core/CallStack.h"

namespace UI
{

StatusDlg::StatusDlg()
{
    SetupUI();
}

StatusDlg::~StatusDlg() = default;

void StatusDlg::SetupUI()
try
{
    ui.setupUi(this);
    InitDialog(false);
}
MR_CALL_STACK("StatusDlg::SetupUI")

void StatusDlg::ShowDialog(QString title, QString text, QString iconFile)
try
{
    setWindowTitle(title);
    if (!iconFile.isEmpty())
        ui.wdgtIcon->setStyleSheet(QString("background-image: url(%1);").arg(iconFile));
    ui.lblStatus->setText(text);
    show();
}
MR_CALL_STACK("StatusDlg::ShowDialog")

} // namespace UI
