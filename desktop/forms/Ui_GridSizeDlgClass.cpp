/*
 * Builds the widgets of the modal dialog that asks for the rows and columns of a grid. setupUi
 * creates them in visual order, keeps them in the class's pointer members and then calls
 * retranslateUi, which fills in the visible texts and therefore needs the widgets to exist. The
 * buttons are connected after that, so that OK ends the dialog with accept and Cancel with reject.
 * The chosen numbers stay in the two spin boxes, where the caller can read them.
 */
#include "forms/Ui_GridSizeDlgClass.h"

#include <QCoreApplication>

namespace
{

QSpinBox* CreateGridSpinBox(QWidget* parent, const char* name)
{
    QSpinBox* spinBox = new QSpinBox(parent);
    spinBox->setObjectName(name);
    spinBox->setMinimumSize(QSize(50, 0));
    spinBox->setFrame(true);
    spinBox->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    spinBox->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Widen the range before setting the value: a new QSpinBox allows 0 to 99 and setValue clamps
    // to the range, so calling setValue(999) first would leave 99 in the box.
    spinBox->setMinimum(1);
    spinBox->setMaximum(999);
    spinBox->setValue(999);
    return spinBox;
}

} // namespace

// Call once per dialog, as a widget takes only one top-level layout. The members don't own what
// they point to: the widgets are children of the dialog and go away with it.
void Ui_GridSizeDlgClass::setupUi(QDialog* GridSizeDlgClass)
{
    if (GridSizeDlgClass->objectName().isEmpty())
        GridSizeDlgClass->setObjectName("GridSizeDlgClass");
    GridSizeDlgClass->resize(275, 130);
    // Same as the starting size, so the user can enlarge the dialog but not shrink it.
    GridSizeDlgClass->setMinimumSize(QSize(275, 130));
    GridSizeDlgClass->setModal(true);
    verticalLayout = new QVBoxLayout(GridSizeDlgClass);
    verticalLayout->setSpacing(6);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    // Information frame with the number of images.
    frame = new QFrame(GridSizeDlgClass);
    frame->setObjectName("frame");
    QSizePolicy fixedHeight(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // setSizePolicy replaces the whole policy, so the widget's own height-for-width flag is
    // carried over first.
    fixedHeight.setHeightForWidth(frame->sizePolicy().hasHeightForWidth());
    frame->setSizePolicy(fixedHeight);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    horizontalLayout = new QHBoxLayout(frame);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(9, 9, 9, 9);
    label = new QLabel(frame);
    label->setObjectName("label");
    QFont boldFont;
    boldFont.setBold(true);
    label->setFont(boldFont);
    horizontalLayout->addWidget(label);
    lblImages = new QLabel(frame);
    lblImages->setObjectName("lblImages");
    QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Preferred);
    expanding.setHeightForWidth(lblImages->sizePolicy().hasHeightForWidth());
    lblImages->setSizePolicy(expanding);
    horizontalLayout->addWidget(lblImages);
    verticalLayout->addWidget(frame);

    // Rows and columns.
    wdgtGridSize = new QWidget(GridSizeDlgClass);
    wdgtGridSize->setObjectName("wdgtGridSize");
    // Like the frame above, this row keeps its natural height when the dialog grows.
    wdgtGridSize->setSizePolicy(fixedHeight);
    horizontalLayout_2 = new QHBoxLayout(wdgtGridSize);
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setContentsMargins(9, 9, 9, 9);
    label_3 = new QLabel(wdgtGridSize);
    label_3->setObjectName("label_3");
    horizontalLayout_2->addWidget(label_3);
    txtGridRows = CreateGridSpinBox(wdgtGridSize, "txtGridRows");
    horizontalLayout_2->addWidget(txtGridRows);
    label_4 = new QLabel(wdgtGridSize);
    label_4->setObjectName("label_4");
    horizontalLayout_2->addWidget(label_4);
    txtGridColumns = CreateGridSpinBox(wdgtGridSize, "txtGridColumns");
    horizontalLayout_2->addWidget(txtGridColumns);
    label_5 = new QLabel(wdgtGridSize);
    label_5->setObjectName("label_5");
    horizontalLayout_2->addWidget(label_5);
    horizontalSpacer = new QSpacerItem(22, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);
    verticalLayout->addWidget(wdgtGridSize);

    // Takes up the extra height, which keeps the buttons at the bottom edge.
    verticalSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);

    // Buttons.
    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(9, 9, 9, 9);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_3->addItem(horizontalSpacer_2);
    QSizePolicy fixedPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    btnOK = new QPushButton(GridSizeDlgClass);
    btnOK->setObjectName("btnOK");
    fixedPolicy.setHeightForWidth(btnOK->sizePolicy().hasHeightForWidth());
    btnOK->setSizePolicy(fixedPolicy);
    horizontalLayout_3->addWidget(btnOK);
    btnCancel = new QPushButton(GridSizeDlgClass);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setSizePolicy(fixedPolicy);
    btnCancel->setLayoutDirection(Qt::LeftToRight);
    horizontalLayout_3->addWidget(btnCancel);
    // The button row was created without a parent; adding it here hands it to the outer layout.
    verticalLayout->addLayout(horizontalLayout_3);

#if QT_CONFIG(shortcut)
    label_3->setBuddy(txtGridRows);
    label_4->setBuddy(txtGridRows);
    label_5->setBuddy(txtGridColumns);
#endif
    // Each call places the second widget right after the first, so the chain has to be built from
    // front to back.
    QWidget::setTabOrder(txtGridRows, txtGridColumns);
    QWidget::setTabOrder(txtGridColumns, btnOK);
    QWidget::setTabOrder(btnOK, btnCancel);

    retranslateUi(GridSizeDlgClass);
    QObject::connect(btnCancel, &QPushButton::clicked, GridSizeDlgClass, &QDialog::reject);
    QObject::connect(btnOK, &QPushButton::clicked, GridSizeDlgClass, &QDialog::accept);

    // Matches slots of the dialog named on_<object name>_<signal> to its children, so it has to
    // follow the creation and naming of the widgets.
    QMetaObject::connectSlotsByName(GridSizeDlgClass);
}

void Ui_GridSizeDlgClass::retranslateUi(QDialog* GridSizeDlgClass)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("GridSizeDlgClass", text, nullptr); };

    GridSizeDlgClass->setWindowTitle(tr("Grid size"));
    frame->setProperty("MRFrameType", QVariant(tr("infoFrame")));
    label->setText(tr("Images:"));
    // Only a filler text: running retranslateUi again puts 999 back, and the caller then has to
    // set the real count again.
    lblImages->setText(tr("999"));
    label_3->setText(tr("Grid size:"));
    txtGridRows->setSuffix(QString());
    label_4->setText(tr("rows"));
    txtGridColumns->setSuffix(QString());
    label_5->setText(tr("columns"));
    btnOK->setText(tr("&OK"));
    btnCancel->setText(tr("&Cancel"));
}
