#include "ui/TextViewerDlg.h"

#include <QFileDialog>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace UI
{

namespace
{
const char* const WindowStateName = "TextViewerDlg";
}

TextViewerDlg::TextViewerDlg()
{
    SetupUI();
}

TextViewerDlg::~TextViewerDlg() = default;

void TextViewerDlg::SetupUI()
try
{
    ui.setupUi(this);
    InitDialog(true);
    if (g_Core)
        g_Core->GetOptions().LoadWindowState(this, WindowStateName);
    connect(this, &QDialog::finished, this, &TextViewerDlg::OnClose);
}
MR_CALL_STACK("TextViewerDlg::SetupUI")

int TextViewerDlg::ShowDialog(QString caption, QString text)
try
{
    ui.lblCaption->setText(caption);
    ui.txtText->setPlainText(text);
    // The reason of a failure stands at the end of a log: the viewer opens there, once the
    // shown dialog knows its size.
    ui.txtText->moveCursor(QTextCursor::End);
    QTimer::singleShot(0, ui.txtText, [this] { ui.txtText->ensureCursorVisible(); });
    return exec();
}
MR_CALL_STACK("TextViewerDlg::ShowDialog")

void TextViewerDlg::OnClose()
try
{
    if (g_Core)
        g_Core->GetOptions().SaveWindowState(this, WindowStateName);
}
MR_CALL_STACK("TextViewerDlg::OnClose")

void TextViewerDlg::on_btnSaveLog_clicked()
try
{
    // A name typed without an extension gets ".txt" while the text file type is chosen, as the
    // window's other save dialogs do; the dialog adds it itself, so that it asks before
    // replacing the file that is really written.
    static const QString TextFilter = QStringLiteral("Text files (*.txt)");
    QFileDialog dialog(this, tr("Save the log file"), QString(), TextFilter + QStringLiteral(";;All files (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto useSuffixOf = [&dialog](const QString& chosenFilter) {
        dialog.setDefaultSuffix(chosenFilter == TextFilter ? QStringLiteral("txt") : QString());
    };
    useSuffixOf(dialog.selectedNameFilter());
    connect(&dialog, &QFileDialog::filterSelected, &dialog, useSuffixOf);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    SaveLog(dialog.selectedFiles().first());
}
MR_CALL_STACK("TextViewerDlg::on_btnSaveLog_clicked")

bool TextViewerDlg::SaveLog(const QString& fileName)
{
    // The file is replaced only once the whole text has been written: a log that could not be
    // written completely is reported as not saved and leaves any earlier file as it was.
    QSaveFile file(fileName);
    bool saved = false;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    {
        QTextStream stream(&file);
        stream << ui.txtText->toPlainText();
        stream.flush();
        saved = stream.status() == QTextStream::Ok && file.commit();
    }

    if (saved)
        ShowMessageBox(1, tr("The log has been saved to '%1'.").arg(fileName), QMessageBox::Ok);
    else
        ShowMessageBox(3, tr("The log could not be saved to '%1'.").arg(fileName), QMessageBox::Ok);
    return saved;
}

} // namespace UI
