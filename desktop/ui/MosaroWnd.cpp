/*
 * Runs the application's main window, where images are arranged in a grid with a tray beside it,
 * saved as a project or combined into one picture. Commands pass chosen files to the cell engine,
 * and change signals from the grid and tray come back here to refresh the actions and status bar.
 * New grids and projects load into a separate engine that is swapped in on success, while tray
 * images go straight into the shared one. During a load, imageLoad blocks a second one and
 * closeAfterLoad silences its messages. Saving and combining both collect their input through
 * FillMosrSettings. SetupUI has to run before anything else touches the widgets.
 */
#include "ui/MosaroWnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>
#include <QStyle>
#include <QUrl>

#include <algorithm>

#include "core/CallStack.h"
#include "core/MosaroCore.h"
#include "core/MosrInterface.h"
#include "core/MosrProject.h"
#include "core/MosrSettings.h"
#include "engine/ImageCellEngine.h"
#include "ui/AboutDlg.h"
#include "ui/BusyWindow.h"
#include "ui/DesktopLauncher.h"
#include "ui/GridSizeDlg.h"
#include "ui/ImageLoadScope.h"
#include "ui/SaveFileDialog.h"
#include "ui/StatusDlg.h"
#include "ui/TextViewerDlg.h"
#include "ui/controls/ToolBarHeader.h"

namespace UI
{

namespace
{

// SetupUI looks for the option branch "Windows." plus this name, and WindowStateOption spells the
// same branch out in full, so the two strings must change together.
const char* const WindowStateName = "MainWindow";
const char* const WindowStateOption = "Windows.MainWindow.State";
const char* const ProjectSaveFilter = "Mosaro projects (*.mosrp)";
const char* const ProjectOpenFilter = "Mosaro projects (*.mosrp);;All files (*.*)";
// Starts with ";;", Qt's separator between file filters, because it is appended to the image
// filters and does not stand alone.
const char* const AllFilesFilter = ";;All files (*.*)";

constexpr int DefaultGridSize = 3;
constexpr int DefaultGridZoom = 3;
constexpr int DefaultTrayZoom = 1;
// Each progress text is painted at once: a load of many small images shows a few a second.
constexpr qint64 LoadProgressInterval = 200;

// Zoom level 0 shows 64 pixels, every further level 32 more.
int ZoomLevelToImageSize(int level)
{
    // Level 1, the tray's default, gives (1 + 2) * 32 = 96 pixels, and level 3, the grid's
    // default, gives 160.
    return (level + 2) * 32;
}

} // namespace

// The cell engine is borrowed from g_Core, not owned. Without g_Core the pointer is null, so
// methods here test it before they use it.
MosaroWnd::MosaroWnd(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , cellEngine(g_Core ? &g_Core->GetCellEngine() : nullptr)
{
    SetupUI();
    UpdateActions();
    UpdateStatusBar();
}

MosaroWnd::~MosaroWnd()
{
    // The actions are children of the window and go with it.
    recentProjectActions.clear();
}

void MosaroWnd::SetupUI()
try
{
    ui.setupUi(this);
    setWindowTitle(QString("%1 V%2").arg("Mosaro", GetVersionString(false)));
    // Taken before LoadWindowState can change the size, so the lower limit is the form's own size
    // and not that of the last session.
    setMinimumSize(size());

    ui.viewToolBar->SetupToolBar();
    ui.imageGrid->InitImageGrid();
    ui.imageTray->InitImageTray();
    ui.statusBar->InitStatusBar();
    ui.imageGrid->SetWindowActions(ui.actGridCompound, ui.actGridCreate, ui.actGridFlipHorz, ui.actGridFlipVert,
                                   ui.actGridClearImages);
    ui.imageTray->SetWindowActions(ui.actTrayAddImages, ui.actTrayClearImages);

    ui.statusBar->SetStatus(tr("%1 started (Version %2)").arg("Mosaro", GetVersionString(true)), false);

    CreateOpenRecentActions();
    CreateToolBarLabels();
    ApplyStyleSheets();

    // Asks whether an earlier session stored anything for this window. The answer decides at the
    // end of SetupUI whether the first show fits the window to the grid.
    const bool savedGeometry =
        g_Core && g_Core->GetOptions().ContainsOptionBranch(QString("Windows.") + WindowStateName);
    if (g_Core)
    {
        g_Core->GetOptions().LoadWindowState(this, WindowStateName);
        // The tool bar and dock layout is kept as Base64 text. The 0 given to restoreState must
        // equal the version that closeEvent gives to saveState, or Qt refuses the stored layout.
        const QString state = g_Core->GetOptions().GetOption(WindowStateOption, QString()).toString();
        if (!state.isEmpty())
            restoreState(QByteArray::fromBase64(state.toLatin1()), 0);
    }

    // Has to come before the zoom levels are set below: this class calls SetImageSize only from
    // the two zoom slots, so the default levels reach the grid and tray through these connections.
    ConnectSignals();
    SetImageGridSize(DefaultGridSize, DefaultGridSize, true);
    ui.viewToolBar->SetGridZoomLevel(DefaultGridZoom);
    ui.viewToolBar->SetTrayZoomLevel(DefaultTrayZoom);
    on_btnClearSettings_clicked();

    // The form's size is the smallest one; at the first start the window is as large as the
    // start grid needs at its zoom, so that it shows whole.
    fitGridOnShow = !savedGeometry;
}
MR_CALL_STACK("MosaroWnd::SetupUI")

void MosaroWnd::showEvent(QShowEvent* event)
try
{
    // The children are laid out by now, and the window is not on the screen yet.
    if (fitGridOnShow && !event->spontaneous())
    {
        // Cleared first, so the fit happens once and a later hide and show keeps the size the user
        // chose. Spontaneous show events come from the window system, for example when a minimised
        // window returns, and do not count.
        fitGridOnShow = false;
        resize(GetSizeForWholeGrid());
    }
    QMainWindow::showEvent(event);
}
MR_CALL_STACK("MosaroWnd::showEvent")

QSize MosaroWnd::GetSizeForWholeGrid()
try
{
    const Controls::ImageGrid* grid = ui.imageGrid;
    // Adds up the real column widths and row heights, so the result follows whatever zoom the grid
    // has at this moment.
    QSize needed(0, 0);
    for (int c = 0; c < grid->columnCount(); ++c)
        needed.rwidth() += grid->columnWidth(c);
    for (int r = 0; r < grid->rowCount(); ++r)
        needed.rheight() += grid->rowHeight(r);
    // Room for the scroll bars too: shown at the smaller size, they would take part of it and
    // keep each other shown.
    const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
    needed += QSize(scrollBar, scrollBar);
    // Measured inside the grid's frame, since the frame takes room that cells cannot use.
    const QSize room = grid->contentsRect().size();
    // What the grid lacks is added to the size of the whole window. With 514 pixels needed and 400
    // available the window grows by 114; with 600 available the difference is negative and max
    // keeps it at 0, so this step does not shrink the window.
    QSize result =
        size() + QSize(std::max(0, needed.width() - room.width()), std::max(0, needed.height() - room.height()));

    // The window's frame is not known before it is shown: leave room for a usual one.
    if (const QScreen* screen = this->screen())
        result = result.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    // Applied after the screen limit, so on a very small screen the minimum size wins over fitting
    // the screen.
    return result.expandedTo(minimumSize());
}
MR_CALL_STACK("MosaroWnd::GetSizeForWholeGrid")

void MosaroWnd::ConnectSignals()
try
{
    // Only the signals of the custom widgets are connected by hand. The on_object_signal slots
    // follow the naming scheme of Qt's connectSlotsByName, so renaming such a slot or its widget
    // breaks the link without a compile error.
    connect(ui.imageGrid, &Controls::ImageTableWidget::Sig_ImageTableChanged, this, &MosaroWnd::OnGridChanged);
    connect(ui.imageTray, &Controls::ImageTableWidget::Sig_ImageTableChanged, this, &MosaroWnd::OnTrayChanged);
    connect(ui.viewToolBar, &Controls::ViewToolBar::Sig_GridZoomLevelChanged, this, &MosaroWnd::OnGridZoomChanged);
    connect(ui.viewToolBar, &Controls::ViewToolBar::Sig_TrayZoomLevelChanged, this, &MosaroWnd::OnTrayZoomChanged);
}
MR_CALL_STACK("MosaroWnd::ConnectSignals")

void MosaroWnd::CreateToolBarLabels()
try
{
    // insertWidget puts the label in front of the given action, so these two actions must stay the
    // first of their groups.
    ui.fileToolBar->insertWidget(ui.actGridCreate, new Controls::ToolBarHeader(tr("Grid"), ui.fileToolBar));
    ui.fileToolBar->insertWidget(ui.actTrayAddImages, new Controls::ToolBarHeader(tr("Tray"), ui.fileToolBar));
}
MR_CALL_STACK("MosaroWnd::CreateToolBarLabels")

void MosaroWnd::ApplyStyleSheets()
try
{
    // The #name selectors limit each rule to the widget itself. A plain border rule would also
    // reach its child widgets.
    ui.imageGrid->setStyleSheet(ApplyStyleColors(
        "#imageGrid { border: none; border-right: 1px solid lightgray; border-bottom: 1px solid lightgray; }"));
    ui.imageTray->setStyleSheet(ApplyStyleColors("#imageTray { border: none; }"));
    ui.wdgtSettings->setStyleSheet(ApplyStyleColors("#wdgtSettings { border: none; border-bottom: 1px solid lightgray; }"));
}
MR_CALL_STACK("MosaroWnd::ApplyStyleSheets")

void MosaroWnd::UpdateActions()
try
{
    const bool gridHasImages = ui.imageGrid->GetImageCount() > 0;
    const bool gridLargerThanOne = ui.imageGrid->rowCount() > 1 || ui.imageGrid->columnCount() > 1;
    const bool trayHasImages = ui.imageTray->GetImageCount() > 0;
    // Combining needs at least one image and more than one position. A 1 x 1 grid with an image
    // can be cleared but not combined, flipped or saved, while a 1 x 2 grid with a single image
    // can.
    const bool canCombine = gridHasImages && gridLargerThanOne;

    ui.actProjectSave->setEnabled(canCombine);
    ui.actGridCompound->setEnabled(canCombine);
    ui.actGridFlipHorz->setEnabled(canCombine);
    ui.actGridFlipVert->setEnabled(canCombine);
    ui.btnGridCompound->setEnabled(canCombine);
    ui.actGridClearImages->setEnabled(gridHasImages);
    ui.actTrayClearImages->setEnabled(trayHasImages);
}
MR_CALL_STACK("MosaroWnd::UpdateActions")

void MosaroWnd::UpdateStatusBar()
try
{
    ui.statusBar->SetGridSize(ui.imageGrid->rowCount(), ui.imageGrid->columnCount());
    ui.statusBar->SetImageCount(ui.imageGrid->GetImageCount(), ui.imageTray->GetImageCount());
}
MR_CALL_STACK("MosaroWnd::UpdateStatusBar")

void MosaroWnd::UpdateGridResizeButton()
{
    // Enabled while the typed size differs from the real one in at least one direction. Typing 4
    // rows over a 3 x 3 grid enables it, and typing 3 again disables it.
    ui.btnGridResize->setEnabled(ui.txtGridRows->value() != ui.imageGrid->rowCount() ||
                                 ui.txtGridColumns->value() != ui.imageGrid->columnCount());
}

// Callers that have just placed new cells in the engine pass populate as false and call
// PopulateEntireGrid themselves; the others pass true.
bool MosaroWnd::SetImageGridSize(int rows, int columns, bool populate)
try
{
    WaitCursor waitCursor;
    const bool resized = ui.imageGrid->Resize(rows, columns, populate);
    if (resized)
    {
        // The boxes follow the grid only after a successful resize, so after a failure they still
        // show what was typed.
        ui.txtGridRows->setValue(rows);
        ui.txtGridColumns->setValue(columns);
        // Needed even though the boxes' slots update the button: after a click on Resize the boxes
        // already hold the new numbers, setValue changes nothing, and no valueChanged signal
        // arrives.
        ui.btnGridResize->setEnabled(false);
    }
    else
    {
        ShowMessageBox(3, "Unable to resize the image grid", QMessageBox::Ok);
    }
    UpdateStatusBar();
    return resized;
}
MR_CALL_STACK("MosaroWnd::SetImageGridSize")

bool MosaroWnd::CreateNewGrid(QStringList files, int rows, int columns, QString* errors)
try
{
    // These early refusals leave errors untouched, so the caller sees whatever text it passed in.
    if (files.isEmpty() || rows < 1 || columns < 1 || !cellEngine)
        return false;

    // The new grid is built aside and replaces the old one only once every file has loaded:
    // a file that cannot be loaded leaves the grid and the tray as they were.
    Engine::ImageCellEngine newCells;
    // Declared after newCells, so it is destroyed first and does not outlive the engine it was
    // given. It also stays in force while the cells are swapped in below.
    const ImageLoadScope load(this, newCells);
    if (!load.IsActive())
        return false;
    if (!newCells.CreateCells(files, rows, columns))
    {
        if (errors)
            *errors = newCells.GetErrors();
        return false;
    }

    // Only the grid's images are dropped here and the tray is kept. LoadProjectFrom empties both,
    // because a project brings its own tray.
    cellEngine->ClearBasket();
    cellEngine->TakeCells(newCells);
    // The grid is resized without filling it, then filled in one go from the cells just taken
    // over.
    SetImageGridSize(rows, columns, false);
    ui.imageGrid->PopulateEntireGrid();
    return true;
}
MR_CALL_STACK("MosaroWnd::CreateNewGrid")

bool MosaroWnd::AddImagesToTray(QStringList files)
try
{
    if (files.isEmpty() || !cellEngine)
        return false;
    const ImageLoadScope load(this, *cellEngine);
    // Row and column counts of -1 are what this class passes for tray images, which have no grid
    // position. The images go directly into the window's engine, so there is no swap afterwards.
    return load.IsActive() && cellEngine->CreateCells(files, -1, -1);
}
MR_CALL_STACK("MosaroWnd::AddImagesToTray")

void MosaroWnd::ReportError(const QString& message, bool toStatusBar)
try
{
    // The window closes once its load has ended: a box now would hold the close up.
    if (closeAfterLoad)
        return;
    ShowMessageBox(4, message, QMessageBox::Ok);
    if (toStatusBar)
    {
        QString line = message;
        // Double breaks are replaced first, so a blank line becomes one space and not two:
        // "Failed:\n\na.png\nb.png" turns into "Failed: a.png b.png".
        line.replace("\n\n", " ").replace("\n", " ");
        ui.statusBar->SetStatus(line, false);
    }
}
MR_CALL_STACK("MosaroWnd::ReportError")

void MosaroWnd::closeEvent(QCloseEvent* event)
try
{
    // A load of images is given up first; the window closes once it has ended.
    if (imageLoad)
    {
        // Set before Abandon, so anything the ending load tries to report already finds the flag
        // and stays silent.
        closeAfterLoad = true;
        imageLoad->Abandon();
        event->ignore();
        return;
    }
    // No load is running any more and this close goes through. Clearing the flag lets ReportError
    // work again if the window is shown later.
    closeAfterLoad = false;
    if (g_Core)
    {
        // Size and position go through SaveWindowState, while the tool bar and dock layout is a
        // separate option. SetupUI reads both back.
        g_Core->GetOptions().SaveWindowState(this, WindowStateName);
        g_Core->GetOptions().SetOption(WindowStateOption, QString::fromLatin1(saveState(0).toBase64()));
    }
    event->accept();
}
MR_CALL_STACK("MosaroWnd::closeEvent")

// File dialogs and the program of the compound run

QStringList MosaroWnd::AskOpenFileNames(const QString& caption, const QString& filter)
{
    // A cancelled dialog gives an empty list, which the callers treat as no choice and return
    // without a message.
    return QFileDialog::getOpenFileNames(this, caption, QString(), filter);
}

QString MosaroWnd::AskOpenFileName(const QString& caption, const QString& filter)
{
    return QFileDialog::getOpenFileName(this, caption, QString(), filter);
}

QString MosaroWnd::AskSaveFileName(const QString& caption, const QString& filter, QString* selectedFilter)
{
    SaveFileDialog dialog(this, caption, filter);
    // selectedFilter is written only when a file was chosen; after a cancel it keeps its old value
    // and the empty result tells the caller.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

QString MosaroWnd::GetMosrProgram() const
{
    return Core::MosrInterface::GetProgramPath();
}

void MosaroWnd::ShowLoadProgress(int loaded, int total)
try
{
    // The first report, with loaded at 0, passes whatever the timer holds from an earlier load.
    // After that, reports at 90, 150 and 210 ms show just the last one. The final count may be
    // skipped, because the calling command sets its own closing text.
    if (loaded > 0 && loadProgressShown.isValid() && loadProgressShown.elapsed() < LoadProgressInterval)
        return;
    loadProgressShown.start();
    ui.statusBar->SetStatus(tr("Loading images: %1 of %2").arg(loaded).arg(total), false);
}
MR_CALL_STACK("MosaroWnd::ShowLoadProgress")

QString MosaroWnd::AskSaveFileNameWithExtension(const QString& caption, const QString& filter)
{
    QString selectedFilter;
    const QString fileName = AskSaveFileName(caption, filter, &selectedFilter);
    // A cancel must pass through as an empty string. With an extension added, the callers would
    // take it for a chosen name.
    if (fileName.isEmpty())
        return fileName;
    return SaveFileDialog::AddFilterExtension(fileName, selectedFilter, filter);
}

// Grid, tray, view and help commands

void MosaroWnd::on_actAbout_triggered()
try
{
    AboutDlg dlg;
    dlg.ShowDialog();
}
MR_CALL_STACK("MosaroWnd::on_actAbout_triggered")

void MosaroWnd::on_actGridCreate_triggered()
try
{
    // Checked before the dialogs open, so nobody picks files for a load that cannot start.
    if (IsLoadingImages())
        return;
    const QStringList files = AskOpenFileNames(tr("Select the input images for the new grid"),
                                               Utils::GetImageFileFilters(false) + AllFilesFilter);
    if (files.isEmpty())
        return;

    GridSizeDlg dlg;
    if (!dlg.ShowDialog(files.size()))
        return;
    const int rows = dlg.ui.txtGridRows->value();
    const int columns = dlg.ui.txtGridColumns->value();

    ui.statusBar->SetStatus(tr("Creating new grid (%1 rows, %2 columns) with %3 images...")
                                .arg(rows)
                                .arg(columns)
                                .arg(files.size()),
                            false);
    QString errors;
    // A load given up because the window was closed also ends in false. In that case neither the
    // box nor the status line is wanted.
    if (CreateNewGrid(files, rows, columns, &errors))
    {
        ui.statusBar->SetStatus(
            tr("New grid (%1 rows, %2 columns) with %3 images created").arg(rows).arg(columns).arg(files.size()), true);
    }
    else if (!closeAfterLoad)
    {
        ReportError(tr("Errors occurred while creating a new grid:\n\n%1").arg(errors), true);
    }
}
MR_CALL_STACK("MosaroWnd::on_actGridCreate_triggered")

void MosaroWnd::on_actGridFlipHorz_triggered()
try
{
    ui.imageGrid->FlipHorizontally();
}
MR_CALL_STACK("MosaroWnd::on_actGridFlipHorz_triggered")

void MosaroWnd::on_actGridFlipVert_triggered()
try
{
    ui.imageGrid->FlipVertically();
}
MR_CALL_STACK("MosaroWnd::on_actGridFlipVert_triggered")

void MosaroWnd::on_actGridClearImages_triggered()
try
{
    if (cellEngine)
        cellEngine->ClearBasket();
}
MR_CALL_STACK("MosaroWnd::on_actGridClearImages_triggered")

void MosaroWnd::on_actGridZoomIn_triggered()
{
    // OnGridZoomChanged disables this action once the slider is at its maximum, which is what ends
    // the stepping.
    ui.viewToolBar->SetGridZoomLevel(ui.viewToolBar->GetGridZoomSlider()->value() + 1);
}

void MosaroWnd::on_actGridZoomOut_triggered()
{
    ui.viewToolBar->SetGridZoomLevel(ui.viewToolBar->GetGridZoomSlider()->value() - 1);
}

void MosaroWnd::on_actGridCompactView_triggered(bool bChecked)
try
{
    ui.imageGrid->SetCompactView(bChecked);
}
MR_CALL_STACK("MosaroWnd::on_actGridCompactView_triggered")

void MosaroWnd::on_actTrayAddImages_triggered()
try
{
    if (IsLoadingImages())
        return;
    const QStringList files = AskOpenFileNames(tr("Select the images to add to the tray"),
                                               Utils::GetImageFileFilters(false) + AllFilesFilter);
    if (files.isEmpty())
        return;

    ui.statusBar->SetStatus(tr("Adding %1 image(s) to the tray...").arg(files.size()), false);
    if (AddImagesToTray(files))
    {
        ui.statusBar->SetStatus(tr("%1 image(s) added to the tray").arg(files.size()), true);
    }
    else if (!closeAfterLoad)
    {
        // The tray load runs in the window's own engine, so its error texts are read from there
        // and not handed out through a parameter as in CreateNewGrid.
        ReportError(tr("Errors occurred while adding the images to the tray:\n\n%1")
                        .arg(cellEngine ? cellEngine->GetErrors() : QString()),
                    true);
    }
}
MR_CALL_STACK("MosaroWnd::on_actTrayAddImages_triggered")

void MosaroWnd::on_actTrayClearImages_triggered()
try
{
    if (cellEngine)
        cellEngine->ClearTray();
}
MR_CALL_STACK("MosaroWnd::on_actTrayClearImages_triggered")

void MosaroWnd::on_actTrayZoomIn_triggered()
{
    ui.viewToolBar->SetTrayZoomLevel(ui.viewToolBar->GetTrayZoomSlider()->value() + 1);
}

void MosaroWnd::on_actTrayZoomOut_triggered()
{
    ui.viewToolBar->SetTrayZoomLevel(ui.viewToolBar->GetTrayZoomSlider()->value() - 1);
}

void MosaroWnd::on_actHelp_triggered()
try
{
    if (HelpFileExists())
        OpenHelpFile();
    else
        ShowMessageBox(3, "The help file is not available.", QMessageBox::Ok);
}
MR_CALL_STACK("MosaroWnd::on_actHelp_triggered")

void MosaroWnd::on_actBrevoltWebsite_triggered()
{
    DesktopLauncher::OpenWebsite(QString::fromLatin1(MakerWebSite));
}

void MosaroWnd::on_txtGridRows_valueChanged(int)
{
    UpdateGridResizeButton();
}

void MosaroWnd::on_txtGridColumns_valueChanged(int)
{
    UpdateGridResizeButton();
}

void MosaroWnd::on_btnGridResize_clicked()
{
    SetImageGridSize(ui.txtGridRows->value(), ui.txtGridColumns->value(), true);
}

void MosaroWnd::OnGridChanged()
{
    UpdateActions();
    UpdateStatusBar();
}

void MosaroWnd::OnTrayChanged()
{
    UpdateActions();
    UpdateStatusBar();
}

void MosaroWnd::OnGridZoomChanged(int nValue)
try
{
    ui.imageGrid->SetImageSize(ZoomLevelToImageSize(nValue));
    const QSlider* slider = ui.viewToolBar->GetGridZoomSlider();
    // The limits come from the slider, so changing its range needs no change here. At the maximum
    // only zooming out stays possible, at the minimum only zooming in.
    ui.actGridZoomIn->setEnabled(slider->value() < slider->maximum());
    ui.actGridZoomOut->setEnabled(slider->value() > slider->minimum());
}
MR_CALL_STACK("MosaroWnd::OnGridZoomChanged")

void MosaroWnd::OnTrayZoomChanged(int nValue)
try
{
    ui.imageTray->SetImageSize(ZoomLevelToImageSize(nValue));
    const QSlider* slider = ui.viewToolBar->GetTrayZoomSlider();
    ui.actTrayZoomIn->setEnabled(slider->value() < slider->maximum());
    ui.actTrayZoomOut->setEnabled(slider->value() > slider->minimum());
}
MR_CALL_STACK("MosaroWnd::OnTrayZoomChanged")

// Project commands and recent projects

void MosaroWnd::on_actProjectNew_triggered()
try
{
    if (cellEngine)
    {
        cellEngine->ClearBasket();
        cellEngine->ClearTray();
    }
    // From here on the steps repeat the defaults that SetupUI applies at the start, so a new
    // project looks like a fresh window.
    ResetSettings();
    SetImageGridSize(DefaultGridSize, DefaultGridSize, true);
    ui.viewToolBar->SetGridZoomLevel(DefaultGridZoom);
    ui.viewToolBar->SetTrayZoomLevel(DefaultTrayZoom);
    ui.actGridCompactView->setChecked(false);
    // setChecked does not emit triggered(), so on_actGridCompactView_triggered does not run and
    // the grid has to be told directly.
    ui.imageGrid->SetCompactView(false);
}
MR_CALL_STACK("MosaroWnd::on_actProjectNew_triggered")

void MosaroWnd::on_actProjectOpen_triggered()
try
{
    if (IsLoadingImages())
        return;
    const QString file = AskOpenFileName(tr("Select the project to load"), ProjectOpenFilter);
    if (!file.isEmpty())
        OnOpenProject(file);
}
MR_CALL_STACK("MosaroWnd::on_actProjectOpen_triggered")

void MosaroWnd::on_actProjectSave_triggered()
try
{
    const QString file = AskSaveFileNameWithExtension(tr("Save the project"), ProjectSaveFilter);
    if (file.isEmpty())
        return;

    ui.statusBar->SetStatus(tr("Saving project to '%1'...").arg(file), false);
    QString error;
    if (SaveProjectTo(file, &error))
    {
        ui.statusBar->SetStatus(tr("Project saved to '%1'").arg(file), true);
        ShowMessageBox(1, tr("The project has been saved to '%1'.").arg(file), QMessageBox::Ok);
    }
    else
    {
        ReportError(tr("An error occurred while saving the project:\n\n%1").arg(error), true);
    }
}
MR_CALL_STACK("MosaroWnd::on_actProjectSave_triggered")

void MosaroWnd::OnOpenRecentProject()
try
{
    // sender() is set only while a signal is being delivered; on a direct call the cast gives null
    // and nothing happens. The path comes from the action's data, where CreateOpenRecentActions
    // stored it.
    if (const QAction* action = qobject_cast<QAction*>(sender()))
        OnOpenProject(action->data().toString());
}
MR_CALL_STACK("MosaroWnd::OnOpenRecentProject")

void MosaroWnd::OnOpenProject(QString strProject)
try
{
    // One load at a time; the window ignores input meanwhile, this catches the rest.
    if (IsLoadingImages())
        return;
    ui.statusBar->SetStatus(tr("Loading project '%1'...").arg(strProject), false);
    QString error;
    // On success LoadProjectFrom has already rebuilt the recent menu, so the action that led here
    // may be waiting for deletion. strProject is a copy of its path and stays valid.
    if (LoadProjectFrom(strProject, &error))
        ui.statusBar->SetStatus(tr("Project '%1' loaded").arg(strProject), true);
    else if (!closeAfterLoad)
        ReportError(tr("An error occurred while loading the project:\n\n%1").arg(error), true);
}
MR_CALL_STACK("MosaroWnd::OnOpenProject")

bool MosaroWnd::LoadProjectFrom(QString file, QString* error)
try
{
    // The project's cells are built aside and replace the window's only once every grid image
    // has loaded: a project that cannot be built leaves the grid, the tray, the settings and the
    // recent list exactly as they were.
    Engine::ImageCellEngine newCells;
    ImageLoadScope load(this, newCells);
    if (!load.IsActive())
        return false;

    Core::MosrProject project;
    if (!project.LoadProject(file))
    {
        if (error)
            *error = project.GetLastError();
        return false;
    }

    // A project without a single grid position cannot be shown; it leaves the window as it is.
    const QSize gridSize = project.GetGridSize();
    if (gridSize.width() < 1 || gridSize.height() < 1)
    {
        if (error)
            *error = "Unable to resize the image grid";
        return false;
    }
    if (!cellEngine)
        return false;

    const QList<QStringList> rows = project.settings.rows;
    // The progress counts the grid's images and the tray's together.
    int images = int(project.settings.trayFiles.size());
    for (const QStringList& row : rows)
    {
        for (const QString& entry : row)
        {
            // "None" and "KeepEmpty" mark positions without an image, in any letter case. The rows
            // (a.png, None) and (KeepEmpty, b.png) with one tray file give 1 + 2 = 3 images.
            if (entry.compare("None", Qt::CaseInsensitive) != 0 && entry.compare("KeepEmpty", Qt::CaseInsensitive) != 0)
                ++images;
        }
    }
    // The grid and the tray are loaded by two CreateCells calls, so the common total has to be
    // known before the first one starts.
    load.ExpectImages(images);
    if (!newCells.CreateCells(rows))
    {
        if (error)
            *error = newCells.GetErrors();
        return false;
    }
    // Tray images that cannot be loaded are left out without a message.
    if (!project.settings.trayFiles.isEmpty())
        newCells.CreateCells(project.settings.trayFiles, -1, -1);
    // The tray's result is ignored above, so a load given up during the tray images shows up only
    // here. This is the last exit before the window's own cells are touched.
    if (load.IsAbandoned())
        return false;

    cellEngine->ClearBasket();
    cellEngine->ClearTray();
    cellEngine->TakeCells(newCells);
    // Width counts columns and height counts rows, while SetImageGridSize takes rows first: a
    // project of 2 rows by 5 columns has the size (5, 2) and is passed on as 2, 5.
    SetImageGridSize(gridSize.height(), gridSize.width(), false);
    ui.imageGrid->PopulateEntireGrid();
    // "KeepEmpty" entries have no image in the engine, so filling the grid does not convey them;
    // the grid gets them from the project's rows.
    ui.imageGrid->SetKeepEmptyCells(rows);

    SetSettings(project.settings);
    if (g_Core)
        g_Core->GetOptions().AddRecentProject(file);
    // Comes after AddRecentProject, so the rebuilt menu already lists this project.
    CreateOpenRecentActions();
    return true;
}
MR_CALL_STACK("MosaroWnd::LoadProjectFrom")

bool MosaroWnd::SaveProjectTo(QString file, QString* error)
try
{
    Core::MosrProject project;
    FillMosrSettings(project.settings);

    QString checkError;
    // Settings are verified before any file is written, so a grid that fails the check leaves an
    // existing project file alone.
    if (!project.settings.VerifySettings(checkError))
    {
        if (error)
            *error = checkError;
        return false;
    }
    // An empty name fails with an empty text, so an old message in error is not mistaken for the
    // reason.
    if (file.isEmpty())
    {
        if (error)
            error->clear();
        return false;
    }

    BusyWindow busy(this);
    const bool saved = project.SaveProject(file);
    // Only a project that was really written enters the recent list.
    if (saved)
    {
        if (g_Core)
            g_Core->GetOptions().AddRecentProject(file);
        CreateOpenRecentActions();
    }
    else if (error)
    {
        *error = project.GetLastError();
    }
    return saved;
}
MR_CALL_STACK("MosaroWnd::SaveProjectTo")

void MosaroWnd::CreateOpenRecentActions()
try
{
    QStringList projects = g_Core ? g_Core->GetOptions().GetRecentProjects() : QStringList();

    // The old entries leave the menu at once but are deleted later: the one that opened a
    // recent project is still delivering its triggered() signal while the menu is rebuilt.
    for (QAction* action : std::as_const(recentProjectActions))
    {
        ui.menOpenRecent->removeAction(action);
        action->deleteLater();
    }
    recentProjectActions.clear();

    // Missing files leave the menu only; the options keep them for when they come back.
    for (int i = projects.size() - 1; i >= 0; --i)
    {
        // Going from the end keeps the remaining indexes valid: when entry 1 of 3 is removed,
        // entry 2 has been checked already and entry 0 does not move.
        if (!QFileInfo::exists(projects.at(i)))
            projects.removeAt(i);
    }

    for (int i = 0; i < projects.size(); ++i)
    {
        QAction* action = new QAction(this);
        action->setText(projects.at(i));
        action->setData(projects.at(i));
        // Numbers are given after the missing files are dropped, so the first entry shown has
        // Ctrl+1 and a project's shortcut can change between rebuilds.
        action->setShortcut(QKeySequence(tr("Ctrl+") + QString::number(i + 1)));
        connect(action, &QAction::triggered, this, &MosaroWnd::OnOpenRecentProject);
        ui.menOpenRecent->addAction(action);
        // Remembered so that the next rebuild can find and remove exactly these entries, leaving
        // the menu's other items alone.
        recentProjectActions.append(action);
    }

    ui.actNoItemsToDisplay->setVisible(projects.isEmpty());
}
MR_CALL_STACK("MosaroWnd::CreateOpenRecentActions")

// Settings panel and compound run

void MosaroWnd::ResetSettings()
try
{
    ui.chkUseRegion->setChecked(false);
    ui.txtRegionWidth->setValue(5);
    ui.txtRegionHeight->setValue(5);
    ui.chkUseOverlap->setChecked(false);
    ui.txtOverlap->setValue(1);
    ui.chkUseBgColor->setChecked(false);
    ui.btnBgColor->SetColor(QColor(0, 0, 0, 255));
    ui.chkUseTransparency->setChecked(false);
    ui.btnTransparency->SetColor(QColor(0, 0, 0, 255));
    ui.chkStackMode->setChecked(false);
}
MR_CALL_STACK("MosaroWnd::ResetSettings")

void MosaroWnd::SetSettings(const Core::MosrSettings& settings)
try
{
    // Starting from the defaults matters because just the flagged values are written below.
    // Without it, options of the previous project would stay ticked.
    ResetSettings();
    if (settings.flags & Core::SettingFlag::Region)
    {
        ui.chkUseRegion->setChecked(true);
        ui.txtRegionWidth->setValue(settings.regionWidth);
        ui.txtRegionHeight->setValue(settings.regionHeight);
    }
    if (settings.flags & Core::SettingFlag::Overlap)
    {
        // Ticking this box unticks the region box through on_chkUseOverlap_toggled, so settings
        // that carry both flags end up with the overlap.
        ui.chkUseOverlap->setChecked(true);
        ui.txtOverlap->setValue(settings.overlap);
    }
    if (settings.flags & Core::SettingFlag::Background)
    {
        ui.chkUseBgColor->setChecked(true);
        ui.btnBgColor->SetColor(settings.background);
    }
    if (settings.flags & Core::SettingFlag::Transparency)
    {
        ui.chkUseTransparency->setChecked(true);
        ui.btnTransparency->SetColor(settings.transparency);
    }
    // The flag says that the project states a value, and the value itself may still be false, so
    // both are needed to tick the box.
    if ((settings.flags & Core::SettingFlag::StackImages) && settings.stackImages)
        ui.chkStackMode->setChecked(true);
}
MR_CALL_STACK("MosaroWnd::SetSettings")

void MosaroWnd::FillMosrSettings(Core::MosrSettings& settings)
try
{
    // Rows, tray files and flags are added to what settings already holds and nothing is cleared,
    // so callers pass a newly made object.
    for (const QStringList& row : ui.imageGrid->GetRowFilenames())
        settings.AddRow(row);

    const QList<QStringList> trayRows = ui.imageTray->GetRowFilenames();
    if (!trayRows.isEmpty())
    {
        for (const QString& file : trayRows.first())
            settings.AddTrayFile(file);
    }

    // Region and overlap exclude each other, so at most one of the two flags is set here. The
    // options further down are independent and can be combined with either.
    if (ui.chkUseRegion->isChecked())
    {
        settings.regionWidth = ui.txtRegionWidth->value();
        settings.regionHeight = ui.txtRegionHeight->value();
        settings.flags |= Core::SettingFlag::Region;
    }
    else if (ui.chkUseOverlap->isChecked())
    {
        settings.overlap = ui.txtOverlap->value();
        settings.flags |= Core::SettingFlag::Overlap;
    }
    if (ui.chkUseBgColor->isChecked())
    {
        settings.background = ui.btnBgColor->GetColor();
        settings.flags |= Core::SettingFlag::Background;
    }
    if (ui.chkUseTransparency->isChecked())
    {
        settings.transparency = ui.btnTransparency->GetColor();
        settings.flags |= Core::SettingFlag::Transparency;
    }
    if (ui.chkStackMode->isChecked())
    {
        settings.stackImages = true;
        settings.flags |= Core::SettingFlag::StackImages;
    }
}
MR_CALL_STACK("MosaroWnd::FillMosrSettings")

void MosaroWnd::on_chkUseRegion_toggled(bool bChecked)
try
{
    // Reacts to ticking only. Ticking the region unticks the overlap, whose slot then receives
    // false and does nothing, so the two slots do not call each other endlessly. Both boxes may be
    // off.
    if (bChecked)
        ui.chkUseOverlap->setChecked(false);
}
MR_CALL_STACK("MosaroWnd::on_chkUseRegion_toggled")

void MosaroWnd::on_chkUseOverlap_toggled(bool bChecked)
try
{
    if (bChecked)
        ui.chkUseRegion->setChecked(false);
}
MR_CALL_STACK("MosaroWnd::on_chkUseOverlap_toggled")

void MosaroWnd::on_btnClearSettings_clicked()
try
{
    ResetSettings();
}
MR_CALL_STACK("MosaroWnd::on_btnClearSettings_clicked")

bool MosaroWnd::CreateCompoundImage(QString outputFile, bool showStatus, QString* log)
try
{
    Core::MosrInterface runner(GetMosrProgram());
    Core::MosrSettings settings;
    StatusDlg statusDlg;

    FillMosrSettings(settings);
    QString checkError;
    // Checked before the program is started. The reason goes into log, so the caller can show it
    // in the same way as the program's output.
    if (!settings.VerifySettings(checkError))
    {
        if (log)
            *log = checkError;
        return false;
    }
    if (outputFile.isEmpty())
        return false;

    bool result = false;
    {
        // The block ends the busy state before the method returns, so it is over when the caller
        // opens its result box.
        BusyWindow busy(this);
        if (showStatus)
        {
            statusDlg.ShowDialog(tr("Combining images..."), tr("The images are being combined into %1...").arg(outputFile),
                                 ":/res/Icons/Hourglass.png");
        }
        result = runner.CompoundImage(settings, outputFile);
        if (showStatus)
            statusDlg.hide();
    }

    // The program's output is handed over only after a failure; on success log keeps what the
    // caller put in.
    if (!result && log)
        *log = runner.GetOutput();
    return result;
}
MR_CALL_STACK("MosaroWnd::CreateCompoundImage")

void MosaroWnd::on_actGridCompound_triggered()
try
{
    const QString file = AskSaveFileNameWithExtension(
        tr("Save the compound image"), Utils::GetImageFileFilters(true) + AllFilesFilter);
    if (file.isEmpty())
        return;

    ui.statusBar->SetStatus(tr("Combining images to '%1'...").arg(file), false);
    QString log;
    if (CreateCompoundImage(file, true, &log))
    {
        QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(),
                        tr("The combined image has been saved to '%1'.").arg(file), QMessageBox::NoButton, nullptr);
        // These are custom buttons without standard codes, so the choice is found by comparing
        // clickedButton() with the pointers kept here. Escape counts as the reject button and
        // opens nothing.
        QPushButton* openImage = box.addButton(tr("Open &image"), QMessageBox::YesRole);
        QPushButton* openFolder = box.addButton(tr("Open &folder"), QMessageBox::NoRole);
        box.addButton(tr("&OK"), QMessageBox::RejectRole);
        // Set before exec, which blocks until the box is closed, so the status bar shows the
        // result while the box is open.
        ui.statusBar->SetStatus(tr("Combined image saved to '%1'").arg(file), true);
        box.exec();

        if (box.clickedButton() == openImage)
            DesktopLauncher::OpenFile(file);
        else if (box.clickedButton() == openFolder)
            DesktopLauncher::OpenFile(QFileInfo(file).absolutePath());
    }
    else
    {
        // ReportError is not used here: the log can be many lines long, so it goes to a text
        // viewer and the status bar gets a short sentence.
        ui.statusBar->SetStatus(tr("Failed to save combined image to '%1'").arg(file), false);
        TextViewerDlg dlg;
        dlg.ShowDialog(tr("<b>An error occurred while combining the image.</b><br>Output log of the Mosaro "
                          "command-line utility:"),
                       log);
    }
}
MR_CALL_STACK("MosaroWnd::on_actGridCompound_triggered")

void MosaroWnd::on_btnGridCompound_clicked()
{
    // Takes the same path as the menu action; UpdateActions enables and disables the two together.
    on_actGridCompound_triggered();
}

} // namespace UI
