#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Form of the text viewer: a caption, a read-only text, "Save log..." and "Close".
class Ui_TextViewerDlgClass
{
public:
    QVBoxLayout* verticalLayout;
    QLabel* lblCaption;
    QPlainTextEdit* txtText;
    QHBoxLayout* horizontalLayout;
    QPushButton* btnSaveLog;
    QSpacerItem* horizontalSpacer;
    QPushButton* btnClose;

    void setupUi(QDialog* TextViewerDlgClass);
    void retranslateUi(QDialog* TextViewerDlgClass);
};
