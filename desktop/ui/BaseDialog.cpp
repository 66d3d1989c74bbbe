#include "ui/BaseDialog.h"

#include <QShowEvent>

#include "core/CallStack.h"

namespace UI
{

// Window managers on Linux draw a close button only when it is asked for explicitly; the
// system menu alone gives one on Windows only.
BaseDialog::BaseDialog()
    : QDialog(nullptr, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
}

BaseDialog::~BaseDialog() = default;

void BaseDialog::InitDialog(bool resizable)
try
{
    this->resizable = resizable;
    if (resizable)
        setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
}
MR_CALL_STACK("BaseDialog::InitDialog")

void BaseDialog::AdjustDialogSize()
try
{
    adjustSize();
    setMinimumSize(size());
    setMaximumSize(size());
}
MR_CALL_STACK("BaseDialog::AdjustDialogSize")

void BaseDialog::showEvent(QShowEvent* event)
try
{
    if (firstShow)
    {
        firstShow = false;
        if (!resizable)
            AdjustDialogSize();
    }
    QDialog::showEvent(event);
}
MR_CALL_STACK("BaseDialog::showEvent")

} // namespace UI
