#pragma once

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

// Form of the grid size dialog: the number of images, the rows and columns, OK and Cancel.
class Ui_GridSizeDlgClass
{
public:
    QVBoxLayout* verticalLayout;
    QFrame* frame;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLabel* lblImages;
    QWidget* wdgtGridSize;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_3;
    QSpinBox* txtGridRows;
    QLabel* label_4;
    QSpinBox* txtGridColumns;
    QLabel* label_5;
    QSpacerItem* horizontalSpacer;
    QSpacerItem* verticalSpacer;
    QHBoxLayout* horizontalLayout_3;
    QSpacerItem* horizontalSpacer_2;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void setupUi(QDialog* GridSizeDlgClass);
    void retranslateUi(QDialog* GridSizeDlgClass);
};
