#pragma once

// Shared by the tests of the main window: a window whose file dialogs answer from
// lists that the test fills, and a watcher that answers the modal dialogs the window
// opens and records what they showed.

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "CellTestSupport.h"
#include "engine/ImageCellEngine.h"
#include "ui/GridSizeDlg.h"
#include "ui/MosaroWnd.h"
#include "ui/StatusDlg.h"
#include "ui/TextViewerDlg.h"

namespace MainWndTest
{

class TestWnd : public UI::MosaroWnd
{
public:
    // Answers of the next file dialogs, taken from the front; an empty answer cancels.
    QList<QStringList> openFilesAnswers;
    QStringList openFileAnswers;
    // The name and the filter the user picks in the next save dialogs.
    QList<QPair<QString, QString>> saveAnswers;
    QStringList captions;
    QStringList filters;
    QString mosrProgram = QStringLiteral(MOSR_BINARY);
    // Shows the program's own save dialog in place of the answers above.
    bool realSaveDialog = false;

    // Runs at each progress report of a load of images, after the window has shown it: the
    // place where a test acts while a load runs.
    std::function<void(int loaded, int total)> onLoadProgress;

    using UI::MosaroWnd::closeEvent;

protected:
    void ShowLoadProgress(int loaded, int total) override
    {
        UI::MosaroWnd::ShowLoadProgress(loaded, total);
        if (onLoadProgress)
            onLoadProgress(loaded, total);
    }
    QStringList AskOpenFileNames(const QString& caption, const QString& filter) override
    {
        captions << caption;
        filters << filter;
        return openFilesAnswers.isEmpty() ? QStringList() : openFilesAnswers.takeFirst();
    }
    QString AskOpenFileName(const QString& caption, const QString& filter) override
    {
        captions << caption;
        filters << filter;
        return openFileAnswers.isEmpty() ? QString() : openFileAnswers.takeFirst();
    }
    QString AskSaveFileName(const QString& caption, const QString& filter, QString* selectedFilter) override
    {
        if (realSaveDialog)
            return UI::MosaroWnd::AskSaveFileName(caption, filter, selectedFilter);
        captions << caption;
        filters << filter;
        if (saveAnswers.isEmpty())
            return QString();
        const QPair<QString, QString> answer = saveAnswers.takeFirst();
        if (selectedFilter)
            *selectedFilter = answer.second;
        return answer.first;
    }
    QString GetMosrProgram() const override { return mosrProgram; }
};

// One modal dialog as the watcher saw it.
struct SeenDialog
{
    QString kind;    // "message", "gridsize", "textviewer" or the class name
    QString text;    // message text, or the text viewer's caption
    QString detail;  // the text viewer's text, or the message box's buttons as "text=role", sorted
    int icon = 0;    // QMessageBox::Icon
};

// Answers every modal dialog that opens while it is alive: message boxes by the button whose
// text is queued in messageButtons (Escape when the queue is empty), the grid size dialog by
// accepting it with the queued size (rejecting it when there is none), the text viewer by
// closing it. The status dialog is left alone.
class DialogWatcher : public QObject
{
public:
    DialogWatcher()
    {
        connect(&timer, &QTimer::timeout, this, [this] { Poll(); });
        timer.start(10);
    }

    QList<SeenDialog> seen;
    QStringList messageButtons;
    // Handles a file dialog; without one, the dialog is closed.
    std::function<void(QFileDialog*)> onFileDialog;
    QList<QPair<int, int>> gridSizes;

    SeenDialog Last() const { return seen.isEmpty() ? SeenDialog() : seen.last(); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog made at the address of an earlier one is still a new dialog: mark each one.
        if (!modal || modal->property("watcherSeen").toBool())
            return;
        // The status dialog of a run is modal too, but is left to the window that shows it.
        if (qobject_cast<UI::StatusDlg*>(modal))
            return;
        modal->setProperty("watcherSeen", true);
        SeenDialog dialog;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
        {
            dialog.kind = "message";
            dialog.text = box->text();
            dialog.icon = box->icon();
            QStringList buttons;
            for (QAbstractButton* button : box->buttons())
                buttons << QString("%1=%2").arg(button->text()).arg(box->buttonRole(button));
            buttons.sort();
            dialog.detail = buttons.join('|');
            seen << dialog;
            const QString wanted = messageButtons.isEmpty() ? QString() : messageButtons.takeFirst();
            for (QAbstractButton* button : box->buttons())
            {
                if (button->text() == wanted)
                {
                    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                    return;
                }
            }
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        }
        else if (auto* gridSize = qobject_cast<UI::GridSizeDlg*>(modal))
        {
            dialog.kind = "gridsize";
            dialog.text = gridSize->ui.lblImages->text();
            seen << dialog;
            if (gridSizes.isEmpty())
            {
                QMetaObject::invokeMethod(gridSize, "reject", Qt::QueuedConnection);
                return;
            }
            const QPair<int, int> size = gridSizes.takeFirst();
            gridSize->ui.txtGridRows->setValue(size.first);
            gridSize->ui.txtGridColumns->setValue(size.second);
            QMetaObject::invokeMethod(gridSize, "accept", Qt::QueuedConnection);
        }
        else if (auto* fileDialog = qobject_cast<QFileDialog*>(modal); fileDialog && onFileDialog)
        {
            dialog.kind = "file";
            seen << dialog;
            onFileDialog(fileDialog);
        }
        else if (auto* viewer = qobject_cast<UI::TextViewerDlg*>(modal))
        {
            dialog.kind = "textviewer";
            dialog.text = viewer->ui.lblCaption->text();
            dialog.detail = viewer->ui.txtText->toPlainText();
            seen << dialog;
            QMetaObject::invokeMethod(viewer, "reject", Qt::QueuedConnection);
        }
        else
        {
            dialog.kind = modal->metaObject()->className();
            seen << dialog;
            QMetaObject::invokeMethod(modal, "close", Qt::QueuedConnection);
        }
    }

    QTimer timer;
};

// A field of the status bar: "statusLabel", "gridSizeLabel" or "imageCountLabel".
inline QString StatusField(const UI::MosaroWnd& window, const char* name = "statusLabel")
{
    const QLabel* label = window.ui.statusBar->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

// Everything of the window that a failed command must leave as it was, one line per item, so
// that a comparison names what changed: title, grid and tray with their cells, every value of
// the settings panel, the recent projects with their menu, and the permanent status fields.
inline QStringList WindowContent(const UI::MosaroWnd& window)
{
    const Ui_MosaroWndClass& ui = window.ui;
    auto rowsText = [](const QList<QStringList>& rows) {
        QStringList lines;
        for (const QStringList& row : rows)
            lines << row.join(" | ");
        return lines.join(" / ");
    };
    auto colorText = [](const QColor& color) { return color.name(QColor::HexArgb); };
    QStringList menu;
    for (const QAction* action : ui.menOpenRecent->actions())
        menu << action->text() + " " + action->shortcut().toString() + (action->isVisible() ? "" : " (hidden)");
    const Engine::ImageCellEngine& engine = g_Core->GetCellEngine();
    return {
        "title " + window.windowTitle(),
        QString("grid %1x%2, spin boxes %3x%4")
            .arg(ui.imageGrid->rowCount())
            .arg(ui.imageGrid->columnCount())
            .arg(ui.txtGridRows->value())
            .arg(ui.txtGridColumns->value()),
        "grid " + rowsText(ui.imageGrid->GetRowFilenames()),
        "tray " + rowsText(ui.imageTray->GetRowFilenames()),
        QString("engine %1 grid cells, %2 tray cells").arg(engine.GetBasketCells().size()).arg(engine.GetTrayCells().size()),
        QString("region %1 %2x%3").arg(ui.chkUseRegion->isChecked()).arg(ui.txtRegionWidth->value()).arg(ui.txtRegionHeight->value()),
        QString("overlap %1 %2").arg(ui.chkUseOverlap->isChecked()).arg(ui.txtOverlap->value()),
        QString("background %1 %2").arg(ui.chkUseBgColor->isChecked()).arg(colorText(ui.btnBgColor->GetColor())),
        QString("transparency %1 %2")
            .arg(ui.chkUseTransparency->isChecked())
            .arg(colorText(ui.btnTransparency->GetColor())),
        QString("stack %1").arg(ui.chkStackMode->isChecked()),
        "recent " + g_Core->GetOptions().GetRecentProjects().join(" | "),
        "menu " + menu.join(" | "),
        "status " + StatusField(window, "gridSizeLabel") + ", " + StatusField(window, "imageCountLabel"),
    };
}

} // namespace MainWndTest
