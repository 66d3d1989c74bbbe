/*
 * Builds the widgets of a modest dialog in code and fills in their texts. setupUi nests box
 * layouts from the outside in: an upper row with the logo beside a column of texts, a separating
 * line, and a lower row with the notice beside the button. It then calls retranslateUi, which sets
 * the texts through Qt's translation and relies on the pointers that setupUi has stored. The
 * dialog owns what is built here, widgets as their parent and layouts through the outermost one.
 */
#include "forms/Ui_AboutDlgClass.h"

#include "core/MosaroCore.h"

#include <QCoreApplication>

void Ui_AboutDlgClass::setupUi(QDialog* AboutDlgClass)
{
    // A name that the caller has given the dialog is kept.
    if (AboutDlgClass->objectName().isEmpty())
        AboutDlgClass->setObjectName("AboutDlgClass");
    AboutDlgClass->resize(400, 287);
    // Constructed with the dialog, this becomes its top-level layout; the inner layouts are made
    // without a parent and get one when they are added to an outer layout.
    verticalLayout_5 = new QVBoxLayout(AboutDlgClass);
    verticalLayout_5->setSpacing(6);
    verticalLayout_5->setContentsMargins(11, 11, 11, 11);
    verticalLayout_5->setObjectName("verticalLayout_5");
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName("horizontalLayout_2");

    // The maker's logo as the frame's background.
    frame = new QFrame(AboutDlgClass);
    frame->setObjectName("frame");
    QSizePolicy fixedPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setSizePolicy replaces the whole policy, so the widget's own height-for-width flag is
    // carried over first.
    fixedPolicy.setHeightForWidth(frame->sizePolicy().hasHeightForWidth());
    frame->setSizePolicy(fixedPolicy);
    // A frame without contents has next to no size hint, so under the fixed policy this minimum is
    // what gives it its size.
    frame->setMinimumSize(QSize(59, 206));
    frame->setStyleSheet(QString::fromUtf8("background-image: url(:/res/Elements/BrevoltLogo.png);\n"
                                           "background-repeat: none;\n"
                                           "background-color: rgb(255, 255, 255);"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    horizontalLayout_2->addWidget(frame);
    horizontalSpacer = new QSpacerItem(9, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer);

    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setSpacing(6);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalSpacer_3 = new QSpacerItem(20, 3, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(verticalSpacer_3);
    lblTitle = new QLabel(AboutDlgClass);
    lblTitle->setObjectName("lblTitle");
    verticalLayout_3->addWidget(lblTitle);
    verticalSpacer_4 = new QSpacerItem(20, 9, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(verticalSpacer_4);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName("horizontalLayout");
    // Captions and values stand in two separate columns, matched just by their order: label_2
    // beside lblVersion, label_3 beside lblCompilation. A row added to one column needs its
    // partner at the same place in the other.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(6);
    verticalLayout->setObjectName("verticalLayout");
    QFont boldFont;
    boldFont.setBold(true);
    label_2 = new QLabel(AboutDlgClass);
    label_2->setObjectName("label_2");
    label_2->setFont(boldFont);
    verticalLayout->addWidget(label_2);
    label_3 = new QLabel(AboutDlgClass);
    label_3->setObjectName("label_3");
    label_3->setFont(boldFont);
    verticalLayout->addWidget(label_3);
    horizontalLayout->addLayout(verticalLayout);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setObjectName("verticalLayout_2");
    // Expanding makes the value column take the width that the captions leave over.
    QSizePolicy valuePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    lblVersion = new QLabel(AboutDlgClass);
    lblVersion->setObjectName("lblVersion");
    valuePolicy.setHeightForWidth(lblVersion->sizePolicy().hasHeightForWidth());
    lblVersion->setSizePolicy(valuePolicy);
    verticalLayout_2->addWidget(lblVersion);
    lblCompilation = new QLabel(AboutDlgClass);
    lblCompilation->setObjectName("lblCompilation");
    lblCompilation->setSizePolicy(valuePolicy);
    verticalLayout_2->addWidget(lblCompilation);
    horizontalLayout->addLayout(verticalLayout_2);
    verticalLayout_3->addLayout(horizontalLayout);

    verticalSpacer_5 = new QSpacerItem(20, 9, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(verticalSpacer_5);
    // The maker's notice of rights.
    label_6 = new QLabel(AboutDlgClass);
    label_6->setObjectName("label_6");
    verticalLayout_3->addWidget(label_6);
    // The one expanding spacer in this column: it takes the spare height and so keeps the link at
    // the bottom when the dialog grows.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_3->addItem(verticalSpacer);
    // The maker's web site, opened in the default browser, reachable by mouse and keyboard.
    label_8 = new QLabel(AboutDlgClass);
    label_8->setObjectName("label_8");
    label_8->setTextFormat(Qt::RichText);
    label_8->setOpenExternalLinks(true);
    label_8->setTextInteractionFlags(Qt::LinksAccessibleByKeyboard | Qt::LinksAccessibleByMouse);
    verticalLayout_3->addWidget(label_8);
    verticalSpacer_6 = new QSpacerItem(20, 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_3->addItem(verticalSpacer_6);
    horizontalLayout_2->addLayout(verticalLayout_3);
    verticalLayout_5->addLayout(horizontalLayout_2);

    line = new QFrame(AboutDlgClass);
    line->setObjectName("line");
    line->setFrameShadow(QFrame::Plain);
    line->setFrameShape(QFrame::HLine);
    // A dynamic property, found by its name as a string, so a misspelling here would still
    // compile.
    line->setProperty("MRApplyColor", QVariant(true));
    verticalLayout_5->addWidget(line);

    horizontalLayout_3 = new QHBoxLayout();
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    // The freeware notice in a small font, wrapped within the dialog's width.
    label_7 = new QLabel(AboutDlgClass);
    label_7->setObjectName("label_7");
    QFont smallFont;
    smallFont.setPointSize(7);
    label_7->setFont(smallFont);
    label_7->setWordWrap(true);
    horizontalLayout_3->addWidget(label_7);
    verticalLayout_4 = new QVBoxLayout();
    verticalLayout_4->setSpacing(6);
    verticalLayout_4->setObjectName("verticalLayout_4");
    btnClose = new QPushButton(AboutDlgClass);
    btnClose->setObjectName("btnClose");
    verticalLayout_4->addWidget(btnClose);
    // With a height of 0 it asks for no room of its own, but it takes what is left below the
    // button and holds the button at the top.
    verticalSpacer_2 = new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    verticalLayout_4->addItem(verticalSpacer_2);
    horizontalLayout_3->addLayout(verticalLayout_4);
    verticalLayout_5->addLayout(horizontalLayout_3);

    // Comes after every widget has been created, since it writes through their pointers.
    retranslateUi(AboutDlgClass);
    QObject::connect(btnClose, &QPushButton::clicked, AboutDlgClass, &QDialog::accept);

    // Looks for slots of the dialog named on_<object>_<signal>, so the object names must be set by
    // now. A slot named on_btnClose_clicked would run in addition to the connection above.
    QMetaObject::connectSlotsByName(AboutDlgClass);
}

// Sets texts and nothing else, so it can run again after a change of language, but not before
// setupUi.
void Ui_AboutDlgClass::retranslateUi(QDialog* AboutDlgClass)
{
    // The context must match the one in the translation files; where no translation is found, the
    // source text itself is returned.
    auto tr = [](const char* text) { return QCoreApplication::translate("AboutDlgClass", text, nullptr); };

    AboutDlgClass->setWindowTitle(tr("About Mosaro"));
    // The words with a percent sign are set literally, here and in the two value labels below.
    // Another call puts them back over whatever text has replaced them since.
    lblTitle->setText(tr("<h3>Mosaro V%Major.%Minor</h3>"));
    label_2->setText(tr("Version:"));
    label_3->setText(tr("Compilation:"));
    lblVersion->setText(tr("%Version"));
    lblCompilation->setText(tr("%Compilation"));
    label_6->setText(tr("Copyright \u00a9 2010 Brevolt Software.\nAll rights reserved."));
    // Left out of the translation, so link and name are the same in every language; %1 is the
    // target and %2 the text shown.
    label_8->setText(QString("<a href=\"%1\">%2</a>").arg(MakerWebSite, MakerName));
    label_7->setText(tr("Mosaro is freeware: you may use it and pass it on free of charge, provided that it is "
                        "passed on unchanged and complete. It comes without any warranty; the author is not "
                        "liable for any damage that arises from its use."));
    // The ampersand makes Alt+C press the button.
    btnClose->setText(tr("&Close"));
}
