#pragma once

#include "forms/Ui_TextViewerDlgClass.h"
#include "ui/BaseDialog.h"

namespace UI
{

// A resizable viewer for a caption and a long read-only text (the log of a failed run), which
// the user can save to a file. Its geometry is kept in the options as "TextViewerDlg".
class TextViewerDlg : public BaseDialog
{
    Q_OBJECT

public:
    TextViewerDlg();
    ~TextViewerDlg() override;

    int ShowDialog(QString caption, QString text);

    // Writes the viewer's text to the file and tells the user whether it was saved.
    bool SaveLog(const QString& fileName);

    Ui_TextViewerDlgClass ui;

private slots:
    void OnClose();
    void on_btnSaveLog_clicked();

private:
    void SetupUI();
};

} // namespace UI
