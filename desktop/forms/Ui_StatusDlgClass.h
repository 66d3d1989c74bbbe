#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

// Form of the status window: an icon area and one line of text.
class Ui_StatusDlgClass
{
public:
    QHBoxLayout* horizontalLayout;
    QWidget* wdgtIcon;
    QLabel* lblStatus;

    void setupUi(QDialog* StatusDlgClass);
    void retranslateUi(QDialog* StatusDlgClass);
};
