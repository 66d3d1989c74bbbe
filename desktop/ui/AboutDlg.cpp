#include "ui/AboutDlg.h"

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace UI
{

namespace
{
const char* const CompilationDate = "28.07.2010";
}

AboutDlg::AboutDlg()
{
    SetupUI();
}

AboutDlg::~AboutDlg() = default;

void AboutDlg::SetupUI()
try
{
    ui.setupUi(this);

    // The placeholders stand in the translated texts, so translations keep them.
    const QStringList version = GetVersionString(true).split('.');
    QString title = ui.lblTitle->text();
    title.replace("%Major", version.value(0));
    title.replace("%Minor", version.value(1));
    ui.lblTitle->setText(title);

    QString versionText = ui.lblVersion->text();
    versionText.replace("%Version", GetVersionString(true));
    ui.lblVersion->setText(versionText);

    QString compilation = ui.lblCompilation->text();
    compilation.replace("%Compilation", CompilationDate);
    ui.lblCompilation->setText(compilation);

    InitDialog(false);
}
MR_CALL_STACK("AboutDlg::SetupUI")

int AboutDlg::ShowDialog()
try
{
    return exec();
}
MR_CALL_STACK("AboutDlg::ShowDialog")

} // namespace UI
