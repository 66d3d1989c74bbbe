#include "ui/AboutDlg.h"

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "ui/DesktopLauncher.h"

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

    // The website goes through the desktop's launcher like every other address, so that a
    // desktop without a browser says so instead of doing nothing.
    ui.label_8->setOpenExternalLinks(false);
    connect(ui.label_8, &QLabel::linkActivated, this, [](const QString& link) { DesktopLauncher::OpenWebsite(link); });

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
