#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "forms/Ui_MosaroWndClass.h"

class QAction;
class QCloseEvent;

namespace Core
{
class MosrSettings;
}

namespace Engine
{
class ImageCellEngine;
}

namespace UI
{

class ImageLoadScope;

// The main window of the desktop program: the image grid, the settings panel and the image
// tray, with the project commands, the recent projects and the compound run.
class MosaroWnd : public QMainWindow
{
    Q_OBJECT

public:
    explicit MosaroWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MosaroWnd() override;

    // Shows the message in a critical box and, when asked, on the status bar as one line;
    // nothing once a close during a load has been requested.
    void ReportError(const QString& message, bool toStatusBar);

    // Fills errors, when given, with the texts of the files that could not be loaded.
    bool CreateNewGrid(QStringList files, int rows, int columns, QString* errors = nullptr);
    bool AddImagesToTray(QStringList files);
    // Returns whether the grid got the new size.
    bool SetImageGridSize(int rows, int columns, bool populate);

    bool LoadProjectFrom(QString file, QString* error);
    bool SaveProjectTo(QString file, QString* error);
    void CreateOpenRecentActions();

    void ResetSettings();
    void SetSettings(const Core::MosrSettings& settings);
    void FillMosrSettings(Core::MosrSettings& settings);
    bool CreateCompoundImage(QString outputFile, bool showStatus, QString* log);

    QList<QAction*> GetRecentProjectActions() const { return recentProjectActions; }
    // Whether a load of images runs; the window is disabled meanwhile.
    bool IsLoadingImages() const { return imageLoad != nullptr; }

    Ui_MosaroWndClass ui;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The file dialogs and the program that the compound run starts, each in one place.
    virtual QStringList AskOpenFileNames(const QString& caption, const QString& filter);
    virtual QString AskOpenFileName(const QString& caption, const QString& filter);
    virtual QString AskSaveFileName(const QString& caption, const QString& filter, QString* selectedFilter);
    virtual QString GetMosrProgram() const;
    // Shows on the status bar how far the running load of images is.
    virtual void ShowLoadProgress(int loaded, int total);

private slots:
    void on_actAbout_triggered();
    void on_actProjectNew_triggered();
    void on_actProjectSave_triggered();
    void on_actProjectOpen_triggered();
    void on_actGridCreate_triggered();
    void on_actGridCompound_triggered();
    void on_actGridFlipHorz_triggered();
    void on_actGridFlipVert_triggered();
    void on_actGridClearImages_triggered();
    void on_actGridZoomIn_triggered();
    void on_actGridZoomOut_triggered();
    void on_actGridCompactView_triggered(bool bChecked);
    void on_actTrayAddImages_triggered();
    void on_actTrayClearImages_triggered();
    void on_actTrayZoomIn_triggered();
    void on_actTrayZoomOut_triggered();
    void on_actHelp_triggered();
    void on_actBrevoltWebsite_triggered();
    void on_txtGridRows_valueChanged(int);
    void on_txtGridColumns_valueChanged(int);
    void on_btnGridResize_clicked();
    void on_btnClearSettings_clicked();
    void on_btnGridCompound_clicked();
    void on_chkUseRegion_toggled(bool bChecked);
    void on_chkUseOverlap_toggled(bool bChecked);
    void OnGridChanged();
    void OnTrayChanged();
    void OnGridZoomChanged(int nValue);
    void OnTrayZoomChanged(int nValue);
    void OnOpenRecentProject();
    void OnOpenProject(QString strProject);

private:
    friend class ImageLoadScope;

    void SetupUI();
    void ConnectSignals();
    void CreateToolBarLabels();
    void ApplyStyleSheets();
    void UpdateActions();
    void UpdateStatusBar();
    void UpdateGridResizeButton();
    // The size at which the grid shows all its items, from the current size, within the screen.
    QSize GetSizeForWholeGrid();
    // The save dialog together with the extension of the chosen filter.
    QString AskSaveFileNameWithExtension(const QString& caption, const QString& filter);

    QList<QAction*> recentProjectActions;
    Engine::ImageCellEngine* cellEngine;
    // Without a saved size, the first show makes the window as large as the start grid needs.
    bool fitGridOnShow = false;
    // The load of images that runs, if any.
    ImageLoadScope* imageLoad = nullptr;
    // The window was closed during a load: the load is given up, and the window closes once it
    // has ended. Nothing of that load is reported.
    bool closeAfterLoad = false;
    // When the load's progress was last shown.
    QElapsedTimer loadProgressShown;
};

} // namespace UI
