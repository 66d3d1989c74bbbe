/*
 * Builds the small modal status dialog: an icon area on the left and a label that takes the
 * remaining width. The dialog is the parent of the widgets and deletes them. setupUi fills in the
 * texts at its end through retranslateUi, which needs the label to exist.
 */
#include "forms/Ui_StatusDlgClass.h"

#include <QCoreApplication>

void Ui_StatusDlgClass::setupUi(QDialog* StatusDlgClass)
{
    if (StatusDlgClass->objectName().isEmpty())
        StatusDlgClass->setObjectName("StatusDlgClass");
    StatusDlgClass->resize(293, 50);
    StatusDlgClass->setModal(true);
    horizontalLayout = new QHBoxLayout(StatusDlgClass);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(11, 11, 11, 11);
    horizontalLayout->setObjectName("horizontalLayout");
    // The icon is the area's style-sheet background.
    wdgtIcon = new QWidget(StatusDlgClass);
    wdgtIcon->setObjectName("wdgtIcon");
    wdgtIcon->setMinimumSize(QSize(32, 32));
    horizontalLayout->addWidget(wdgtIcon);
    lblStatus = new QLabel(StatusDlgClass);
    lblStatus->setObjectName("lblStatus");
    QSizePolicy sizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A newly made policy has this flag off, so it is copied from the label; otherwise
    // setSizePolicy would clear it.
    sizePolicy.setHeightForWidth(lblStatus->sizePolicy().hasHeightForWidth());
    lblStatus->setSizePolicy(sizePolicy);
    // The row needs at least 11 + 32 + 6 + 220 + 11 = 280 pixels, which fits the initial width of
    // 293.
    lblStatus->setMinimumSize(QSize(220, 0));
    horizontalLayout->addWidget(lblStatus);

    retranslateUi(StatusDlgClass);

    QMetaObject::connectSlotsByName(StatusDlgClass);
}

void Ui_StatusDlgClass::retranslateUi(QDialog* StatusDlgClass)
{
    StatusDlgClass->setWindowTitle(QCoreApplication::translate("StatusDlgClass", "Status", nullptr));
    lblStatus->setText(QCoreApplication::translate("StatusDlgClass", "Status", nullptr));
}
