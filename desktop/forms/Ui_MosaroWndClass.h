/*
 * Holds the main window's interface as plain pointers, so that the window's code can reach an
 * action or control by name. setupUi has to run first, on the window that gets the interface;
 * until then the pointers lead nowhere. Other classes read the members through the window's ui
 * object, as ImageLoadScope does with the status bar.
 */
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/controls/ImageGrid.h"
#include "ui/controls/ImageTray.h"
#include "ui/controls/ColorSelectButton.h"
#include "ui/controls/MainStatusBar.h"
#include "ui/controls/ViewToolBar.h"

// Form of the main window: actions, the central area (image grid, settings panel, image tray),
// the menu bar, three toolbars and the status bar. Every object belongs to the window.
class Ui_MosaroWndClass
{
public:
    // None of the pointers has an initialiser here, so a null test can't tell whether setupUi has
    // run.
    QAction* actExit;
    QAction* actAbout;
    QAction* actGridCreate;
    QAction* actGridClearImages;
    QAction* actGridZoomIn;
    QAction* actGridZoomOut;
    QAction* actGridCompound;
    QAction* actProjectNew;
    QAction* actProjectSave;
    QAction* actProjectOpen;
    QAction* actNoItemsToDisplay;
    QAction* actTrayAddImages;
    QAction* actTrayClearImages;
    QAction* actTrayZoomIn;
    QAction* actTrayZoomOut;
    QAction* actGridFlipHorz;
    QAction* actGridFlipVert;
    QAction* actGridCompactView;
    QAction* actHelp;
    QAction* actBrevoltWebsite;
    QWidget* centralWidget;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_4;
    UI::Controls::ImageGrid* imageGrid;
    QVBoxLayout* verticalLayout_3;
    QLabel* lblSettings;
    QFrame* wdgtSettings;
    QVBoxLayout* verticalLayout_2;
    QWidget* wdgtGridSize;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QSpinBox* txtGridRows;
    QLabel* label_2;
    QSpinBox* txtGridColumns;
    QLabel* label_3;
    QPushButton* btnGridResize;
    // Spacers are layout items, not QObjects: they have no object name and no parent, findChild
    // can't reach them, and the layout that takes one deletes it.
    QSpacerItem* horizontalSpacer;
    QFrame* line1;
    QWidget* wdgtRegionOverlap;
    QGridLayout* gridLayout;
    QCheckBox* chkUseRegion;
    QSpinBox* txtRegionWidth;
    QLabel* label_4;
    QSpinBox* txtRegionHeight;
    QLabel* label_5;
    QSpacerItem* horizontalSpacer_2;
    QCheckBox* chkUseOverlap;
    QSpinBox* txtOverlap;
    QLabel* label_6;
    QSpacerItem* horizontalSpacer_3;
    QFrame* line2;
    QWidget* widget;
    QGridLayout* gridLayout_2;
    QCheckBox* chkUseBgColor;
    UI::Controls::ColorSelectButton* btnBgColor;
    QSpacerItem* horizontalSpacer_4;
    QCheckBox* chkUseTransparency;
    UI::Controls::ColorSelectButton* btnTransparency;
    QSpacerItem* horizontalSpacer_5;
    QFrame* line_2;
    QWidget* widget_2;
    QHBoxLayout* horizontalLayout_3;
    QCheckBox* chkStackMode;
    QSpacerItem* horizontalSpacer_6;
    QSpacerItem* verticalSpacer;
    QFrame* line;
    QWidget* wdgtSettingsCtrl;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* btnGridCompound;
    QSpacerItem* horizontalSpacer_7;
    QPushButton* btnClearSettings;
    QVBoxLayout* verticalLayout;
    QLabel* lblTray;
    UI::Controls::ImageTray* imageTray;
    QMenuBar* menu;
    QMenu* menFile;
    QMenu* menOpenRecent;
    QMenu* menHelp;
    QMenu* menGrid;
    QMenu* menView;
    QMenu* menTray;
    QToolBar* mainToolBar;
    // Has the project's own type because ImageLoadScope calls SaveStatus on it before a load and
    // RestoreStatus after it; a plain QStatusBar has neither.
    UI::Controls::MainStatusBar* statusBar;
    QToolBar* fileToolBar;
    UI::Controls::ViewToolBar* viewToolBar;

    void setupUi(QMainWindow* MosaroWndClass);
    // Works on the objects behind the pointers, so it can't come before setupUi. Being separate,
    // it lets the texts be set again without building the widgets anew.
    void retranslateUi(QMainWindow* MosaroWndClass);
};
