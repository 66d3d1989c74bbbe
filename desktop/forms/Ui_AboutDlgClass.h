/*
 * Gives a dialog's code direct access to the widgets and layouts of its form through public
 * pointers, which setupUi fills and retranslateUi then uses.
 */
#pragma once

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Form of the About box: logo, product name and version, build date, notices and web link.
class Ui_AboutDlgClass
{
public:
    // None of these pointers has a value before setupUi has run. They do not own their objects:
    // those go with the dialog, after which the pointers must not be used.
    QVBoxLayout* verticalLayout_5;
    QHBoxLayout* horizontalLayout_2;
    QFrame* frame;
    QSpacerItem* horizontalSpacer;
    QVBoxLayout* verticalLayout_3;
    QSpacerItem* verticalSpacer_3;
    QLabel* lblTitle;
    QSpacerItem* verticalSpacer_4;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayout;
    QLabel* label_2;
    QLabel* label_3;
    QVBoxLayout* verticalLayout_2;
    QLabel* lblVersion;
    QLabel* lblCompilation;
    QSpacerItem* verticalSpacer_5;
    QLabel* label_6;
    QSpacerItem* verticalSpacer;
    QLabel* label_8;
    QSpacerItem* verticalSpacer_6;
    QFrame* line;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_7;
    QVBoxLayout* verticalLayout_4;
    QPushButton* btnClose;
    QSpacerItem* verticalSpacer_2;

    void setupUi(QDialog* AboutDlgClass);
    void retranslateUi(QDialog* AboutDlgClass);
};
