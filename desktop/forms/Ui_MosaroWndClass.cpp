/*
 * Builds the main window: an image grid with a settings panel beside it, an image tray below, and
 * the menus, toolbars and status bar around them. The helpers at the top give widgets of one kind
 * the same look and behaviour. setupUi first creates the actions, then the central widgets, then
 * the bars, and only then places the shared actions in menus and toolbars. It calls retranslateUi
 * once everything exists, since that method writes texts and shortcuts into the stored pointers,
 * and finally connects the signals. Option check boxes start unchecked and their value controls
 * disabled, and the connections keep the two in step from then on.
 */
#include "forms/Ui_MosaroWndClass.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QTableWidget>

namespace
{

// Creates an action that belongs to the window but is not yet visible anywhere: it shows up, and
// its shortcut works, only after setupUi adds it to a menu or toolbar. The text and shortcut come
// later from retranslateUi.
QAction* CreateAction(QMainWindow* window, const char* name, const char* iconPath)
{
    QAction* action = new QAction(window);
    action->setObjectName(name);
    // A null path means an action without an icon, as for actNoItemsToDisplay.
    if (iconPath)
    {
        QIcon icon;
        icon.addFile(QString::fromUtf8(iconPath), QSize(), QIcon::Normal, QIcon::Off);
        action->setIcon(icon);
    }
    return action;
}

QFont BoldFont()
{
    // Only the weight is set explicitly, so a widget given this font still inherits family and
    // size from its parent or the application.
    QFont font;
    font.setBold(true);
    return font;
}

// The look of the "Settings" and "Image tray" headers.
QLabel* CreateHeaderLabel(QWidget* parent, const char* name)
{
    QLabel* label = new QLabel(parent);
    label->setObjectName(name);
    QSizePolicy sizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sizePolicy.setHorizontalStretch(0);
    sizePolicy.setVerticalStretch(0);
    // The new policy replaces the label's old one completely, so the height-for-width flag is
    // copied across; the same step recurs for the other policies in this file.
    sizePolicy.setHeightForWidth(label->sizePolicy().hasHeightForWidth());
    label->setSizePolicy(sizePolicy);
    // With the Fixed vertical policy the header keeps its natural height, but never less than 21
    // pixels, even with a small font.
    label->setMinimumSize(QSize(0, 21));
    label->setFont(BoldFont());
    label->setFrameShape(QFrame::Box);
    label->setAlignment(Qt::AlignCenter);
    // A dynamic property, not one QLabel declares. It marks the label so that a style sheet
    // selector or other code can recognise headers without knowing their object names.
    label->setProperty("MRHeaderLabel", QVariant(true));
    return label;
}

// A separator line of the settings panel.
QFrame* CreateLine(QWidget* parent, const char* name)
{
    QFrame* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShadow(QFrame::Plain);
    line->setFrameShape(QFrame::HLine);
    line->setProperty("MRApplyColor", QVariant(true));
    return line;
}

QCheckBox* CreateOptionCheckBox(QWidget* parent, const char* name)
{
    QCheckBox* checkBox = new QCheckBox(parent);
    checkBox->setObjectName(name);
    checkBox->setFont(BoldFont());
    // The unchecked start has to agree with the value controls, which setupUi disables. The
    // toggled signal comes only on a change, so a different start state here would leave box and
    // controls out of step until the first click.
    checkBox->setChecked(false);
    return checkBox;
}

// Sets the range but no value. A new spin box holds 0, and raising the minimum lifts that to the
// minimum: with limits of 5 and 9999 it starts at 5, with 1 and 9999 at 1.
QSpinBox* CreateSpinBox(QWidget* parent, const char* name, int minimum, int maximum)
{
    QSpinBox* spinBox = new QSpinBox(parent);
    spinBox->setObjectName(name);
    spinBox->setMinimumSize(QSize(50, 0));
    spinBox->setMinimum(minimum);
    spinBox->setMaximum(maximum);
    return spinBox;
}

// The settings shared by the image grid and the image tray.
void SetupImageTable(QTableWidget* table)
{
    // Takes a QTableWidget so that one function can serve both the grid and the tray, which are
    // different classes derived from it.
    table->setFocusPolicy(Qt::StrongFocus);
    table->setContextMenuPolicy(Qt::DefaultContextMenu);
    table->setAcceptDrops(true);
    table->setStyleSheet(QString());
    table->setFrameShape(QFrame::Box);
    table->setFrameShadow(QFrame::Plain);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets Tab leave the table instead of walking from cell to cell; the tab order set up in
    // setupUi, from grid to tray to settings, depends on it.
    table->setTabKeyNavigation(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are hundreds of pixels in size, so scrolling by whole items would jump an entire image
    // at a time.
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setShowGrid(false);
    // Has a visible effect only if the grid lines are switched on, which the line above prevents.
    table->setGridStyle(Qt::DashLine);
    table->setWordWrap(false);
    table->setCornerButtonEnabled(false);
    table->horizontalHeader()->setVisible(false);
    // The headers are hidden but still decide the cell size: each column starts 260 pixels wide
    // and, with the vertical header below, each row 280 pixels high.
    table->horizontalHeader()->setDefaultSectionSize(260);
    table->horizontalHeader()->setHighlightSections(false);
    // Removes the style's lower limit for section sizes, so that columns, and rows further down,
    // can be made as small as needed.
    table->horizontalHeader()->setMinimumSectionSize(0);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(280);
    table->verticalHeader()->setHighlightSections(false);
    table->verticalHeader()->setMinimumSectionSize(0);
}

void SetupToolBar(QToolBar* toolBar)
{
    // Stops a right click on the toolbar here. With the default policy it would reach the main
    // window, whose standard popup menu lets the user hide toolbars.
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar->setMovable(true);
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Together with setMovable this lets the user drag the bar to another allowed area of the
    // window, but not detach it into a window of its own.
    toolBar->setFloatable(false);
}

// The width is only the preferred one: the Expanding policy lets the spacer take the spare width
// of its row, so even a spacer of 0 by 0 pushes its neighbours apart.
QSpacerItem* HorizontalSpacer(int width, int height)
{
    return new QSpacerItem(width, height, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// Call once per window, before any of the members is used, because they are not initialised until
// then. The pointers don't own their objects: Qt's parent and layout ownership ties them to the
// window, which deletes them with itself.
void Ui_MosaroWndClass::setupUi(QMainWindow* MosaroWndClass)
{
    // A name the caller has already set is kept. The translation context in retranslateUi is a
    // fixed string and doesn't depend on it.
    if (MosaroWndClass->objectName().isEmpty())
        MosaroWndClass->setObjectName("MosaroWndClass");
    MosaroWndClass->resize(986, 650);

    // Actions; the tray zoom actions share the icons of the grid zoom actions.
    actExit = CreateAction(MosaroWndClass, "actExit", ":/res/Actions/AppExit.png");
    actAbout = CreateAction(MosaroWndClass, "actAbout", ":/res/Actions/AppAbout.png");
    actGridCreate = CreateAction(MosaroWndClass, "actGridCreate", ":/res/Actions/GridCreate.png");
    actGridClearImages = CreateAction(MosaroWndClass, "actGridClearImages", ":/res/Actions/GridClear.png");
    actGridZoomIn = CreateAction(MosaroWndClass, "actGridZoomIn", ":/res/Actions/GridZoom_Bigger.png");
    actGridZoomOut = CreateAction(MosaroWndClass, "actGridZoomOut", ":/res/Actions/GridZoom_Smaller.png");
    actGridCompound = CreateAction(MosaroWndClass, "actGridCompound", ":/res/Actions/GridCompound.png");
    actProjectNew = CreateAction(MosaroWndClass, "actProjectNew", ":/res/Actions/ProjectNew.png");
    actProjectSave = CreateAction(MosaroWndClass, "actProjectSave", ":/res/Actions/ProjectSave.png");
    actProjectOpen = CreateAction(MosaroWndClass, "actProjectOpen", ":/res/Actions/ProjectOpen.png");
    actNoItemsToDisplay = CreateAction(MosaroWndClass, "actNoItemsToDisplay", nullptr);
    // Stays grey because it is only a notice: it is the sole entry of the recent projects submenu
    // at the start, so the submenu doesn't open empty.
    actNoItemsToDisplay->setEnabled(false);
    actTrayAddImages = CreateAction(MosaroWndClass, "actTrayAddImages", ":/res/Actions/ImageAdd.png");
    actTrayClearImages = CreateAction(MosaroWndClass, "actTrayClearImages", ":/res/Actions/ImageRemoveAll.png");
    actTrayZoomIn = CreateAction(MosaroWndClass, "actTrayZoomIn", ":/res/Actions/GridZoom_Bigger.png");
    actTrayZoomOut = CreateAction(MosaroWndClass, "actTrayZoomOut", ":/res/Actions/GridZoom_Smaller.png");
    actGridFlipHorz = CreateAction(MosaroWndClass, "actGridFlipHorz", ":/res/Actions/GridFlipHorizontal.png");
    actGridFlipVert = CreateAction(MosaroWndClass, "actGridFlipVert", ":/res/Actions/GridFlipVertical.png");
    actGridCompactView = CreateAction(MosaroWndClass, "actGridCompactView", ":/res/Actions/GridCompactView.png");
    // Makes the action a switch that keeps its state, starting off. Menu and toolbar use this same
    // action, so both show the same state.
    actGridCompactView->setCheckable(true);
    actHelp = CreateAction(MosaroWndClass, "actHelp", ":/res/Actions/Help.png");
    actBrevoltWebsite = CreateAction(MosaroWndClass, "actBrevoltWebsite", ":/res/Actions/WebLocation.png");

    // Central area: the grid and the settings panel side by side, the tray below both.
    centralWidget = new QWidget(MosaroWndClass);
    centralWidget->setObjectName("centralWidget");
    verticalLayout_4 = new QVBoxLayout(centralWidget);
    // No spacing and no margins: the grid, the settings panel and the tray touch each other and
    // the window edges. Gaps come only from margins inside the panel.
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_4 = new QHBoxLayout();
    horizontalLayout_4->setSpacing(0);
    horizontalLayout_4->setObjectName("horizontalLayout_4");

    imageGrid = new UI::Controls::ImageGrid(centralWidget);
    imageGrid->setObjectName("imageGrid");
    // The grid expands in both directions while the settings panel beside it has a fixed width, so
    // extra window width goes to the images.
    QSizePolicy gridPolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gridPolicy.setHeightForWidth(imageGrid->sizePolicy().hasHeightForWidth());
    imageGrid->setSizePolicy(gridPolicy);
    SetupImageTable(imageGrid);
    horizontalLayout_4->addWidget(imageGrid);

    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setObjectName("verticalLayout_3");
    lblSettings = CreateHeaderLabel(centralWidget, "lblSettings");
    verticalLayout_3->addWidget(lblSettings);

    wdgtSettings = new QFrame(centralWidget);
    wdgtSettings->setObjectName("wdgtSettings");
    // Fixed horizontally, so the panel is as wide as its contents ask for and doesn't grow with
    // the window.
    QSizePolicy settingsPolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    settingsPolicy.setHeightForWidth(wdgtSettings->sizePolicy().hasHeightForWidth());
    wdgtSettings->setSizePolicy(settingsPolicy);
    wdgtSettings->setFrameShape(QFrame::Box);
    verticalLayout_2 = new QVBoxLayout(wdgtSettings);
    verticalLayout_2->setSpacing(6);
    verticalLayout_2->setObjectName("verticalLayout_2");
    // The panel supplies the outer margin once. The row widgets inside it set their own margins to
    // 0, which lines up their left edges.
    verticalLayout_2->setContentsMargins(9, 9, 9, 9);

    // Grid size.
    wdgtGridSize = new QWidget(wdgtSettings);
    wdgtGridSize->setObjectName("wdgtGridSize");
    horizontalLayout = new QHBoxLayout(wdgtGridSize);
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(wdgtGridSize);
    label->setObjectName("label");
    label->setFont(BoldFont());
    horizontalLayout->addWidget(label);
    txtGridRows = CreateSpinBox(wdgtGridSize, "txtGridRows", 1, 999);
    txtGridRows->setFrame(true);
    txtGridRows->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    txtGridRows->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Has to follow CreateSpinBox, which raises the maximum from QSpinBox's default of 99;
    // otherwise the value would be clamped to 99. It is a starting value to be replaced by the
    // real grid size.
    txtGridRows->setValue(999);
    horizontalLayout->addWidget(txtGridRows);
    label_2 = new QLabel(wdgtGridSize);
    label_2->setObjectName("label_2");
    horizontalLayout->addWidget(label_2);
    txtGridColumns = CreateSpinBox(wdgtGridSize, "txtGridColumns", 1, 999);
    txtGridColumns->setFrame(true);
    txtGridColumns->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    txtGridColumns->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    txtGridColumns->setValue(999);
    horizontalLayout->addWidget(txtGridColumns);
    label_3 = new QLabel(wdgtGridSize);
    label_3->setObjectName("label_3");
    horizontalLayout->addWidget(label_3);
    btnGridResize = new QPushButton(wdgtGridSize);
    btnGridResize->setObjectName("btnGridResize");
    btnGridResize->setEnabled(true);
    QSizePolicy fixedPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fixedPolicy.setHeightForWidth(btnGridResize->sizePolicy().hasHeightForWidth());
    btnGridResize->setSizePolicy(fixedPolicy);
    QIcon resizeIcon;
    resizeIcon.addFile(":/res/Actions/GridResize.png", QSize(), QIcon::Normal, QIcon::Off);
    btnGridResize->setIcon(resizeIcon);
    btnGridResize->setIconSize(QSize(24, 24));
    btnGridResize->setFlat(false);
    horizontalLayout->addWidget(btnGridResize);
    // Collects the spare width at the end of the row, so the number boxes and the button stay
    // together on the left.
    horizontalSpacer = HorizontalSpacer(0, 0);
    horizontalLayout->addItem(horizontalSpacer);
    verticalLayout_2->addWidget(wdgtGridSize);

    line1 = CreateLine(wdgtSettings, "line1");
    verticalLayout_2->addWidget(line1);

    // Region and overlap.
    wdgtRegionOverlap = new QWidget(wdgtSettings);
    wdgtRegionOverlap->setObjectName("wdgtRegionOverlap");
    // A grid rather than two separate rows, so the overlap controls line up under the region
    // controls. Columns 0 to 4 hold the check box, the width, its label, the height and its label;
    // column 5 takes the spare width. The overlap row leaves columns 3 and 4 empty.
    gridLayout = new QGridLayout(wdgtRegionOverlap);
    gridLayout->setSpacing(6);
    gridLayout->setObjectName("gridLayout");
    gridLayout->setContentsMargins(0, 0, 0, 0);
    chkUseRegion = CreateOptionCheckBox(wdgtRegionOverlap, "chkUseRegion");
    gridLayout->addWidget(chkUseRegion, 0, 0, 1, 1);
    txtRegionWidth = CreateSpinBox(wdgtRegionOverlap, "txtRegionWidth", 5, 9999);
    // Disabled to match the unchecked chkUseRegion; the toggled connection at the end of setupUi
    // enables it. The height, overlap and both colour controls follow the same pattern, so a new
    // option needs both parts as well.
    txtRegionWidth->setEnabled(false);
    gridLayout->addWidget(txtRegionWidth, 0, 1, 1, 1);
    label_4 = new QLabel(wdgtRegionOverlap);
    label_4->setObjectName("label_4");
    gridLayout->addWidget(label_4, 0, 2, 1, 1);
    txtRegionHeight = CreateSpinBox(wdgtRegionOverlap, "txtRegionHeight", 5, 9999);
    txtRegionHeight->setEnabled(false);
    gridLayout->addWidget(txtRegionHeight, 0, 3, 1, 1);
    label_5 = new QLabel(wdgtRegionOverlap);
    label_5->setObjectName("label_5");
    gridLayout->addWidget(label_5, 0, 4, 1, 1);
    horizontalSpacer_2 = HorizontalSpacer(0, 0);
    gridLayout->addItem(horizontalSpacer_2, 0, 5, 1, 1);
    chkUseOverlap = CreateOptionCheckBox(wdgtRegionOverlap, "chkUseOverlap");
    gridLayout->addWidget(chkUseOverlap, 1, 0, 1, 1);
    txtOverlap = CreateSpinBox(wdgtRegionOverlap, "txtOverlap", 1, 9999);
    txtOverlap->setEnabled(false);
    gridLayout->addWidget(txtOverlap, 1, 1, 1, 1);
    label_6 = new QLabel(wdgtRegionOverlap);
    label_6->setObjectName("label_6");
    gridLayout->addWidget(label_6, 1, 2, 1, 1);
    horizontalSpacer_3 = HorizontalSpacer(0, 0);
    gridLayout->addItem(horizontalSpacer_3, 1, 5, 1, 1);
    verticalLayout_2->addWidget(wdgtRegionOverlap);

    line2 = CreateLine(wdgtSettings, "line2");
    verticalLayout_2->addWidget(line2);

    // Background and transparency colours.
    widget = new QWidget(wdgtSettings);
    widget->setObjectName("widget");
    gridLayout_2 = new QGridLayout(widget);
    gridLayout_2->setSpacing(6);
    gridLayout_2->setObjectName("gridLayout_2");
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    chkUseBgColor = CreateOptionCheckBox(widget, "chkUseBgColor");
    gridLayout_2->addWidget(chkUseBgColor, 0, 0, 1, 1);
    btnBgColor = new UI::Controls::ColorSelectButton(widget);
    btnBgColor->setObjectName("btnBgColor");
    btnBgColor->setEnabled(false);
    // Sets the width of column 1 for both rows: the column is at least 125 pixels wide, so
    // btnTransparency below needs no minimum of its own.
    btnBgColor->setMinimumSize(QSize(125, 0));
    gridLayout_2->addWidget(btnBgColor, 0, 1, 1, 1);
    horizontalSpacer_4 = HorizontalSpacer(0, 0);
    gridLayout_2->addItem(horizontalSpacer_4, 0, 2, 1, 1);
    chkUseTransparency = CreateOptionCheckBox(widget, "chkUseTransparency");
    gridLayout_2->addWidget(chkUseTransparency, 1, 0, 1, 1);
    btnTransparency = new UI::Controls::ColorSelectButton(widget);
    btnTransparency->setObjectName("btnTransparency");
    btnTransparency->setEnabled(false);
    gridLayout_2->addWidget(btnTransparency, 1, 1, 1, 1);
    horizontalSpacer_5 = HorizontalSpacer(0, 0);
    gridLayout_2->addItem(horizontalSpacer_5, 1, 2, 1, 1);
    verticalLayout_2->addWidget(widget);

    line_2 = CreateLine(wdgtSettings, "line_2");
    verticalLayout_2->addWidget(line_2);

    // Stacking.
    widget_2 = new QWidget(wdgtSettings);
    widget_2->setObjectName("widget_2");
    horizontalLayout_3 = new QHBoxLayout(widget_2);
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setObjectName("horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    chkStackMode = CreateOptionCheckBox(widget_2, "chkStackMode");
    horizontalLayout_3->addWidget(chkStackMode);
    horizontalSpacer_6 = HorizontalSpacer(40, 20);
    horizontalLayout_3->addItem(horizontalSpacer_6);
    verticalLayout_2->addWidget(widget_2);

    // Separates the options from the buttons: it takes the spare height of the panel and holds the
    // last line and the button row at the bottom. The 378 is a preferred height, not a minimum, so
    // the spacer can shrink when the window gets low.
    verticalSpacer = new QSpacerItem(20, 378, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer);

    line = CreateLine(wdgtSettings, "line");
    verticalLayout_2->addWidget(line);

    // Combine and reset buttons; neither takes the keyboard focus.
    wdgtSettingsCtrl = new QWidget(wdgtSettings);
    wdgtSettingsCtrl->setObjectName("wdgtSettingsCtrl");
    horizontalLayout_2 = new QHBoxLayout(wdgtSettingsCtrl);
    horizontalLayout_2->setSpacing(6);
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    btnGridCompound = new QPushButton(wdgtSettingsCtrl);
    btnGridCompound->setObjectName("btnGridCompound");
    btnGridCompound->setMinimumSize(QSize(115, 0));
    // Clicking the button leaves the focus where it was, and Tab skips it. For that reason neither
    // this button nor btnClearSettings appears in the tab order below.
    btnGridCompound->setFocusPolicy(Qt::NoFocus);
    QIcon compoundIcon;
    compoundIcon.addFile(":/res/Actions/GridCompound.png", QSize(), QIcon::Normal, QIcon::Off);
    btnGridCompound->setIcon(compoundIcon);
    btnGridCompound->setIconSize(QSize(24, 24));
    horizontalLayout_2->addWidget(btnGridCompound);
    // Sits between the two buttons, so combine stays at the left edge and reset at the right.
    horizontalSpacer_7 = HorizontalSpacer(0, 20);
    horizontalLayout_2->addItem(horizontalSpacer_7);
    btnClearSettings = new QPushButton(wdgtSettingsCtrl);
    btnClearSettings->setObjectName("btnClearSettings");
    btnClearSettings->setMinimumSize(QSize(85, 0));
    btnClearSettings->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_2->addWidget(btnClearSettings);
    verticalLayout_2->addWidget(wdgtSettingsCtrl);

    verticalLayout_3->addWidget(wdgtSettings);
    // These layouts were created without a parent and get their owner here, from the inside out:
    // the settings column goes into the upper row, and the upper row into the central layout.
    horizontalLayout_4->addLayout(verticalLayout_3);
    verticalLayout_4->addLayout(horizontalLayout_4);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName("verticalLayout");
    lblTray = CreateHeaderLabel(centralWidget, "lblTray");
    verticalLayout->addWidget(lblTray);
    imageTray = new UI::Controls::ImageTray(centralWidget);
    imageTray->setObjectName("imageTray");
    // Ignored drops the tray's own size hint from the height calculation. Without the minimum of
    // 100 set below, the layout could squeeze the tray down to nothing.
    QSizePolicy trayPolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    trayPolicy.setHeightForWidth(imageTray->sizePolicy().hasHeightForWidth());
    imageTray->setSizePolicy(trayPolicy);
    imageTray->setMinimumSize(QSize(0, 100));
    SetupImageTable(imageTray);
    verticalLayout->addWidget(imageTray);
    verticalLayout_4->addLayout(verticalLayout);

    // The window takes ownership of the central widget and, through it, of the grid, the settings
    // panel and the tray.
    MosaroWndClass->setCentralWidget(centralWidget);

    // Menu bar.
    menu = new QMenuBar(MosaroWndClass);
    menu->setObjectName("menu");
    // Only a starting geometry that matches the initial width of 986; the window's layout resizes
    // the menu bar from then on.
    menu->setGeometry(QRect(0, 0, 986, 21));
    menFile = new QMenu(menu);
    menFile->setObjectName("menFile");
    // The parent settles ownership only. The submenu becomes visible where its menuAction is added
    // to menFile further down, and the same goes for the menus of the menu bar.
    menOpenRecent = new QMenu(menFile);
    menOpenRecent->setObjectName("menOpenRecent");
    QIcon recentIcon;
    recentIcon.addFile(":/res/Actions/ProjectRecent.png", QSize(), QIcon::Normal, QIcon::Off);
    menOpenRecent->setIcon(recentIcon);
    menHelp = new QMenu(menu);
    menHelp->setObjectName("menHelp");
    menGrid = new QMenu(menu);
    menGrid->setObjectName("menGrid");
    menView = new QMenu(menu);
    menView->setObjectName("menView");
    menTray = new QMenu(menu);
    menTray->setObjectName("menTray");
    MosaroWndClass->setMenuBar(menu);

    // Toolbars and status bar.
    mainToolBar = new QToolBar(MosaroWndClass);
    mainToolBar->setObjectName("mainToolBar");
    SetupToolBar(mainToolBar);
    // Asks for all the width it can get, with its natural size as the minimum and a fixed height.
    QSizePolicy mainToolBarPolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    mainToolBarPolicy.setHeightForWidth(mainToolBar->sizePolicy().hasHeightForWidth());
    mainToolBar->setSizePolicy(mainToolBarPolicy);
    // Restricts dragging to the horizontal areas. The file toolbar below may only use the left and
    // right ones, so these two bars can't end up in the same area.
    mainToolBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    MosaroWndClass->addToolBar(Qt::TopToolBarArea, mainToolBar);
    statusBar = new UI::Controls::MainStatusBar(MosaroWndClass);
    statusBar->setObjectName("statusBar");
    MosaroWndClass->setStatusBar(statusBar);
    fileToolBar = new QToolBar(MosaroWndClass);
    fileToolBar->setObjectName("fileToolBar");
    SetupToolBar(fileToolBar);
    fileToolBar->setLayoutDirection(Qt::LeftToRight);
    fileToolBar->setAllowedAreas(Qt::LeftToolBarArea | Qt::RightToolBarArea);
    MosaroWndClass->addToolBar(Qt::LeftToolBarArea, fileToolBar);
    viewToolBar = new UI::Controls::ViewToolBar(MosaroWndClass);
    viewToolBar->setObjectName("viewToolBar");
    SetupToolBar(viewToolBar);
    viewToolBar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // Added after mainToolBar, so it follows that bar in the top area.
    MosaroWndClass->addToolBar(Qt::TopToolBarArea, viewToolBar);

#if QT_CONFIG(shortcut)
    // Each unit label points to the box in front of it. A buddy gives the label's mnemonic key a
    // target, so it takes effect only when a label text, perhaps a translated one, contains an
    // ampersand. setBuddy exists only in Qt builds with shortcut support.
    label_2->setBuddy(txtGridRows);
    label_3->setBuddy(txtGridColumns);
    label_4->setBuddy(txtRegionWidth);
    label_5->setBuddy(txtRegionHeight);
    label_6->setBuddy(txtOverlap);
#endif
    // Links the focus chain pair by pair, and each call relies on the one before it; a new control
    // has to be inserted by changing both neighbouring pairs. Disabled widgets are skipped: while
    // chkUseRegion is off, Tab goes from it straight to chkUseOverlap, past the width and height
    // boxes.
    QWidget::setTabOrder(imageGrid, imageTray);
    QWidget::setTabOrder(imageTray, txtGridRows);
    QWidget::setTabOrder(txtGridRows, txtGridColumns);
    QWidget::setTabOrder(txtGridColumns, btnGridResize);
    QWidget::setTabOrder(btnGridResize, chkUseRegion);
    QWidget::setTabOrder(chkUseRegion, txtRegionWidth);
    QWidget::setTabOrder(txtRegionWidth, txtRegionHeight);
    QWidget::setTabOrder(txtRegionHeight, chkUseOverlap);
    QWidget::setTabOrder(chkUseOverlap, txtOverlap);
    QWidget::setTabOrder(txtOverlap, chkUseBgColor);
    QWidget::setTabOrder(chkUseBgColor, btnBgColor);
    QWidget::setTabOrder(btnBgColor, chkUseTransparency);
    QWidget::setTabOrder(chkUseTransparency, btnTransparency);
    QWidget::setTabOrder(btnTransparency, chkStackMode);

    // Menu and toolbar entries.
    menu->addAction(menFile->menuAction());
    menu->addAction(menGrid->menuAction());
    menu->addAction(menTray->menuAction());
    menu->addAction(menView->menuAction());
    menu->addAction(menHelp->menuAction());
    // Menus and toolbars receive the same QAction objects. Disabling, checking or renaming an
    // action therefore shows everywhere it is used, and a handler has to be connected only once.
    menFile->addAction(actProjectNew);
    menFile->addSeparator();
    menFile->addAction(actProjectOpen);
    menFile->addAction(menOpenRecent->menuAction());
    menFile->addAction(actProjectSave);
    menFile->addSeparator();
    menFile->addAction(actExit);
    menOpenRecent->addAction(actNoItemsToDisplay);
    menHelp->addAction(actHelp);
    menHelp->addSeparator();
    menHelp->addAction(actBrevoltWebsite);
    menHelp->addSeparator();
    menHelp->addAction(actAbout);
    menGrid->addAction(actGridCompound);
    menGrid->addSeparator();
    menGrid->addAction(actGridCreate);
    menGrid->addSeparator();
    menGrid->addAction(actGridFlipHorz);
    menGrid->addAction(actGridFlipVert);
    menGrid->addSeparator();
    menGrid->addAction(actGridClearImages);
    // The zoom actions of grid and tray appear only in this menu; of the view actions, just the
    // compact view is repeated on a toolbar.
    menView->addAction(actGridCompactView);
    menView->addSeparator();
    menView->addAction(actGridZoomIn);
    menView->addAction(actGridZoomOut);
    menView->addSeparator();
    menView->addAction(actTrayZoomIn);
    menView->addAction(actTrayZoomOut);
    menTray->addAction(actTrayAddImages);
    menTray->addSeparator();
    menTray->addAction(actTrayClearImages);
    mainToolBar->addAction(actProjectNew);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actProjectOpen);
    mainToolBar->addAction(actProjectSave);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actGridCompound);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actExit);
    // Despite its name this bar holds the grid and tray actions; the project actions are on
    // mainToolBar.
    fileToolBar->addAction(actGridCreate);
    fileToolBar->addSeparator();
    fileToolBar->addAction(actGridFlipHorz);
    fileToolBar->addAction(actGridFlipVert);
    fileToolBar->addSeparator();
    fileToolBar->addAction(actGridClearImages);
    fileToolBar->addAction(actTrayAddImages);
    fileToolBar->addSeparator();
    fileToolBar->addAction(actTrayClearImages);
    viewToolBar->addAction(actGridCompactView);
    // Ends the bar for now, so that a widget or action appended later is set apart from the
    // compact view button.
    viewToolBar->addSeparator();

    // Has to come after all the creation code, because it dereferences nearly every member. The
    // actions are already in their menus by now, which update themselves when the texts arrive.
    retranslateUi(MosaroWndClass);

    // Each option's check box enables its value controls; Exit closes the window.
    QObject::connect(chkUseRegion, &QCheckBox::toggled, txtRegionWidth, &QWidget::setEnabled);
    QObject::connect(chkUseRegion, &QCheckBox::toggled, txtRegionHeight, &QWidget::setEnabled);
    QObject::connect(chkUseOverlap, &QCheckBox::toggled, txtOverlap, &QWidget::setEnabled);
    QObject::connect(chkUseBgColor, &QCheckBox::toggled, btnBgColor, &QWidget::setEnabled);
    QObject::connect(chkUseTransparency, &QCheckBox::toggled, btnTransparency, &QWidget::setEnabled);
    // close sends the window a close event first, so a closeEvent handler can still refuse,
    // exactly as with the window's own close button.
    QObject::connect(actExit, &QAction::triggered, MosaroWndClass, &QMainWindow::close);

    // Connects slots of the window named on_<object name>_<signal>, for example
    // on_btnGridResize_clicked, to the matching child. Renaming an object therefore breaks such a
    // connection without a compile error, and the call has to come after all objects are named.
    QMetaObject::connectSlotsByName(MosaroWndClass);
}

// Sets only texts, tool tips and shortcuts, so it can run again after a language change without
// touching numbers, check states or connections. It does overwrite any caption that was changed in
// the meantime.
void Ui_MosaroWndClass::retranslateUi(QMainWindow* MosaroWndClass)
{
    // Looks a text up under the fixed context MosaroWndClass, which has to match the translation
    // files. Without a matching entry the English source text is returned.
    auto tr = [](const char* text) { return QCoreApplication::translate("MosaroWndClass", text, nullptr); };

    // A second call also puts this title back, so code that shows something else in the title bar
    // has to set it again afterwards.
    MosaroWndClass->setWindowTitle(tr("MosaroWnd"));
    actExit->setText(tr("&Exit"));
    actExit->setToolTip(tr("Exit Mosaro"));
    actExit->setStatusTip(QString());
    // Shortcuts pass through the translation too, so a language can define its own keys. They have
    // to stay distinct within the window: Qt treats a key sequence shared by two enabled actions
    // as ambiguous and triggers neither.
    actExit->setShortcut(tr("Alt+X"));
    actAbout->setText(tr("&About Mosaro"));
    actAbout->setToolTip(tr("About Mosaro"));
    actAbout->setShortcut(tr("Alt+F1"));
    actGridCreate->setText(tr("Create &grid"));
    actGridCreate->setToolTip(tr("Create a new grid from several source files"));
    actGridCreate->setShortcut(tr("Ctrl+G"));
    actGridClearImages->setText(tr("&Clear all images"));
    actGridClearImages->setToolTip(tr("Clear all grid images"));
    actGridClearImages->setShortcut(tr("Ctrl+Shift+D"));
    actGridZoomIn->setText(tr("Zoom grid &in"));
    actGridZoomIn->setToolTip(tr("View images on the grid larger"));
    // The last plus is the key itself: Ctrl together with +. The tray's zoom actions use the same
    // keys with Alt added, such as Ctrl+Alt++.
    actGridZoomIn->setShortcut(tr("Ctrl++"));
    actGridZoomOut->setText(tr("Zoom grid &out"));
    actGridZoomOut->setToolTip(tr("View images on the grid smaller"));
    actGridZoomOut->setShortcut(tr("Ctrl+-"));
    actGridCompound->setText(tr("Com&bine image"));
    actGridCompound->setToolTip(tr("Combines all images to one large compound image"));
    actGridCompound->setShortcut(tr("Ctrl+B"));
    actProjectNew->setText(tr("&New project"));
    actProjectNew->setToolTip(tr("Creates a new empty project"));
    actProjectNew->setShortcut(tr("Ctrl+N"));
    actProjectSave->setText(tr("&Save project"));
    actProjectSave->setToolTip(tr("Save the current project"));
    actProjectSave->setShortcut(tr("Ctrl+S"));
    actProjectOpen->setText(tr("&Open project"));
    actProjectOpen->setToolTip(tr("Open an existing project"));
    actProjectOpen->setShortcut(tr("Ctrl+O"));
    actNoItemsToDisplay->setText(tr("No items to display"));
    actTrayAddImages->setText(tr("&Add images"));
    actTrayAddImages->setToolTip(tr("Add files to the image tray"));
    actTrayAddImages->setShortcut(tr("Ctrl+I"));
    actTrayClearImages->setText(tr("&Remove all images"));
    actTrayClearImages->setToolTip(tr("Clear all tray images"));
    actTrayClearImages->setShortcut(tr("Ctrl+Alt+D"));
    actTrayZoomIn->setText(tr("Zoom &tray in"));
    actTrayZoomIn->setToolTip(tr("View images in the tray larger"));
    actTrayZoomIn->setShortcut(tr("Ctrl+Alt++"));
    actTrayZoomOut->setText(tr("Zoom tray &out"));
    actTrayZoomOut->setToolTip(tr("View images in the tray smaller"));
    actTrayZoomOut->setShortcut(tr("Ctrl+Alt+-"));
    actGridFlipHorz->setText(tr("Flip &horizontally"));
    actGridFlipHorz->setToolTip(tr("Flip grid horizontally"));
    actGridFlipHorz->setShortcut(tr("Ctrl+Shift+F"));
    actGridFlipVert->setText(tr("Flip &vertically"));
    actGridFlipVert->setToolTip(tr("Flip grid vertically"));
    actGridFlipVert->setShortcut(tr("Ctrl+Alt+F"));
    actGridCompactView->setText(tr("Compact view"));
    actGridCompactView->setToolTip(tr("Show only the bare images without any information"));
    actGridCompactView->setShortcut(tr("Ctrl+Shift+C"));
    actHelp->setText(tr("Mosaro &help"));
    actHelp->setToolTip(tr("Open the Mosaro manual"));
    actHelp->setShortcut(tr("F1"));
    actBrevoltWebsite->setText(tr("Brevolt Software website"));
    actBrevoltWebsite->setToolTip(tr("Visit the Brevolt Software website"));

    lblSettings->setText(tr("Settings"));
    label->setText(tr("Grid size:"));
    txtGridRows->setSuffix(QString());
    label_2->setText(tr("rows"));
    txtGridColumns->setSuffix(QString());
    label_3->setText(tr("cols"));
    btnGridResize->setToolTip(tr("Apply grid size"));
    btnGridResize->setText(tr("&Apply"));
    chkUseRegion->setToolTip(tr("Use a region size"));
    chkUseRegion->setText(tr("Region:"));
    label_4->setText(tr("width"));
    label_5->setText(tr("height"));
    chkUseOverlap->setToolTip(tr("Use an image overlap"));
    chkUseOverlap->setText(tr("Overlap:"));
    label_6->setText(tr("pixels"));
    chkUseBgColor->setToolTip(tr("Use a background color"));
    chkUseBgColor->setText(tr("Background color:"));
    btnBgColor->setToolTip(tr("Set the background color"));
    btnBgColor->setText(QString());
    chkUseTransparency->setToolTip(tr("Use a transparency key color"));
    chkUseTransparency->setText(tr("Transparency color:"));
    btnTransparency->setToolTip(tr("Set the transparency key color"));
    btnTransparency->setText(QString());
    chkStackMode->setText(tr("Stack images on top of each other"));
    // The same source text as the tool tip of actGridCompound, so one translation entry serves
    // both. The caption below differs from the action's only in its mnemonic and thus needs an
    // entry of its own.
    btnGridCompound->setToolTip(tr("Combines all images to one large compound image"));
    btnGridCompound->setText(tr("&Combine image"));
    btnClearSettings->setToolTip(tr("Reset all settings to their defaults (except grid size)"));
    btnClearSettings->setText(tr("Reset settings"));
    lblTray->setText(tr("Image tray"));

    // setTitle also sets the text of the menu's menuAction, which is what labels the entries added
    // to the menu bar and the submenu entry in the File menu.
    menFile->setTitle(tr("&File"));
    menOpenRecent->setTitle(tr("&Recent projects"));
    menHelp->setTitle(tr("&Help"));
    menGrid->setTitle(tr("&Grid"));
    menView->setTitle(tr("&View"));
    menTray->setTitle(tr("&Tray"));
    // Not visible on a docked bar; the main window's standard popup menu uses these titles to list
    // the toolbars.
    mainToolBar->setWindowTitle(tr("Main toolbar"));
    fileToolBar->setWindowTitle(tr("File toolbar"));
    viewToolBar->setWindowTitle(tr("View toolbar"));
}
