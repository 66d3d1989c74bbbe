/*
 * Builds the text viewer from top to bottom: caption, text area and a row with the two buttons.
 * setupUi creates and names the objects, then sets their texts through retranslateUi and connects
 * the signals last. The text area starts empty, and its content comes from the dialog's user.
 */
#include "forms/Ui_TextViewerDlgClass.h"

#include <QCoreApplication>

void Ui_TextViewerDlgClass::setupUi(QDialog* TextViewerDlgClass)
{
    // A name that the caller has already given to the dialog is kept.
    if (TextViewerDlgClass->objectName().isEmpty())
        TextViewerDlgClass->setObjectName("TextViewerDlgClass");
    TextViewerDlgClass->resize(653, 362);
    TextViewerDlgClass->setMinimumSize(QSize(640, 360));
    TextViewerDlgClass->setSizeGripEnabled(true);
    verticalLayout = new QVBoxLayout(TextViewerDlgClass);
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(11, 11, 11, 11);
    verticalLayout->setObjectName("verticalLayout");
    lblCaption = new QLabel(TextViewerDlgClass);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setTextFormat(Qt::AutoText);
    verticalLayout->addWidget(lblCaption);

    // Fixed-pitch, read-only but selectable; Tab moves on to the buttons.
    txtText = new QPlainTextEdit(TextViewerDlgClass);
    txtText->setObjectName("txtText");
    QFont font;
    font.setFamily("Courier");
    // Where Courier isn't installed, the hint steers the font matching to another typewriter face.
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    txtText->setFont(font);
    txtText->setTabChangesFocus(true);
    txtText->setReadOnly(true);
    // Has to follow setReadOnly, which sets interaction flags of its own and would overwrite
    // these.
    txtText->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    verticalLayout->addWidget(txtText);

    // Made without a parent because it is nested: addLayout below hands it to the vertical layout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName("horizontalLayout");
    // -1 stands for the default margin, which is 0 in a nested layout. With the spacing of 6, the
    // buttons stand 12 pixels below the text.
    horizontalLayout->setContentsMargins(-1, 6, -1, -1);
    btnSaveLog = new QPushButton(TextViewerDlgClass);
    btnSaveLog->setObjectName("btnSaveLog");
    horizontalLayout->addWidget(btnSaveLog);
    // Takes up the spare width, so the buttons stay at opposite ends of the row.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    btnClose = new QPushButton(TextViewerDlgClass);
    btnClose->setObjectName("btnClose");
    horizontalLayout->addWidget(btnClose);
    verticalLayout->addLayout(horizontalLayout);

    retranslateUi(TextViewerDlgClass);
    // Close ends the dialog with the result Accepted, unlike Escape, which rejects it.
    QObject::connect(btnClose, &QPushButton::clicked, TextViewerDlgClass, &QDialog::accept);

    // Finds child objects by name, so it works only after the setObjectName calls: a slot
    // on_btnSaveLog_clicked of the dialog would be connected here.
    QMetaObject::connectSlotsByName(TextViewerDlgClass);
}

void Ui_TextViewerDlgClass::retranslateUi(QDialog* TextViewerDlgClass)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("TextViewerDlgClass", text, nullptr); };

    TextViewerDlgClass->setWindowTitle(tr("Text viewer"));
    lblCaption->setText(tr("Caption"));
    btnSaveLog->setText(tr("&Save log..."));
    btnClose->setText(tr("&Close"));
}
