/*
 * Tests the grid size, about, status and text viewer dialogs: proposed values, results, window
 * flags, fixed or free sizes, and the saving of a log. Where a dialog or message box blocks its
 * caller, the test first queues an answer with WhenModal or sets up a MessageBoxCatcher, then
 * makes the blocking call and checks the recorded outcome after it returns. Tests that run over
 * several dialogs get them by name from CreateDialog. The link opener, the file size limit and its
 * signal handler belong to the whole process, so the test that changes them restores them before
 * its checks.
 */
#include <QtTest>

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

#include "core/MosaroCore.h"
#include "ui/AboutDlg.h"
#include "ui/DesktopLauncher.h"
#include "ui/GridSizeDlg.h"
#include "ui/StatusDlg.h"
#include "ui/TextViewerDlg.h"

namespace
{

// Answers the next message box with OK and keeps its icon and text.
struct MessageBoxCatcher
{
    // Stays NoIcon, with an empty text, until a box has been answered, so checking either one also
    // tells whether a box came up.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    // A member, so polling ends with the catcher even when no box appeared.
    QTimer timer;

    // Polling starts here, so the catcher must exist before the call that opens the box and live
    // until that call returns.
    MessageBoxCatcher()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast also skips other modal windows: while the file dialog of the save button is
            // open, polling simply goes on until the message box follows.
            QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before the click, so that one catcher answers one box only. Icon and text
            // are copied first because the box may be gone after it.
            timer.stop();
            icon = box->icon();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        timer.start();
    }
};

// Runs the action once the modal dialog's event loop is running.
void WhenModal(std::function<void()> action)
{
    // A zero timer fires when an event loop next runs, which is the dialog's own if ShowDialog
    // follows directly. Whatever the action captures by reference must still exist then.
    QTimer::singleShot(0, std::move(action));
}

// The marker keeps a missing file apart from an empty one; otherwise the empty log row of saveLog
// would pass without any file written.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed open marks the test as failed but returns only from this helper; the calling test goes
// on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    // The expected grids match the square root of the count, rounded to the nearest number for the
    // rows and up for the columns. For 7 the root is 2.65, giving 3 x 3; for 10 it is 3.16, giving
    // 3 rows and 4 columns.
    void gridSizeProposal_data()
    {
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("1") << 1 << 1 << 1;
        QTest::newRow("2") << 2 << 1 << 2;
        QTest::newRow("3") << 3 << 2 << 2;
        QTest::newRow("4") << 4 << 2 << 2;
        QTest::newRow("5 has more columns than rows") << 5 << 2 << 3;
        QTest::newRow("7") << 7 << 3 << 3;
        QTest::newRow("10") << 10 << 3 << 4;
        QTest::newRow("13") << 13 << 4 << 4;
        QTest::newRow("17") << 17 << 4 << 5;
        QTest::newRow("101") << 101 << 10 << 11;
        QTest::newRow("999 x 999") << 999 * 999 << 999 << 999;
        // The cap wins over the fit: 999 x 999 holds 998001 images, fewer than the 1000000 given.
        QTest::newRow("1000 x 1000 capped") << 1000 * 1000 << 999 << 999;
        // Without a positive count the proposal is the smallest grid the fields allow.
        QTest::newRow("no images") << 0 << 1 << 1;
        QTest::newRow("negative count") << -4 << 1 << 1;
    }

    void gridSizeProposal()
    {
        QFETCH(int, images);
        QFETCH(int, rows);
        QFETCH(int, columns);

        UI::GridSizeDlg dialog;
        WhenModal([&] { dialog.reject(); });
        QCOMPARE(dialog.ShowDialog(images), 0);
        // The widgets keep their contents after the dialog has closed, so they can be read here.
        // The label shows the count as given, even -4, while the grid is 1 x 1.
        QCOMPARE(dialog.ui.lblImages->text(), QString::number(images));
        QCOMPARE(dialog.ui.txtGridRows->value(), rows);
        QCOMPARE(dialog.ui.txtGridColumns->value(), columns);
    }

    void gridSizeResult_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        // The answer is the object name of the button to click; only "escape" is sent as a key
        // press.
        QTest::newRow("OK") << "btnOK" << 1;
        QTest::newRow("Cancel") << "btnCancel" << 0;
        QTest::newRow("Escape") << "escape" << 0;
    }

    void gridSizeResult()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);

        UI::GridSizeDlg dialog;
        WhenModal([&] {
            if (answer == "escape")
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                dialog.findChild<QPushButton*>(answer)->click();
        });
        QCOMPARE(dialog.ShowDialog(6), result);
        // 6 images have the root 2.45, so 2 rows and 3 columns are proposed, and the fields keep
        // them whichever way the dialog is closed.
        QCOMPARE(dialog.ui.txtGridRows->value(), 2);
        QCOMPARE(dialog.ui.txtGridColumns->value(), 3);
    }

    void gridSizeDialogFormState()
    {
        UI::GridSizeDlg dialog;
        QCOMPARE(dialog.objectName(), QString("GridSizeDlgClass"));
        QCOMPARE(dialog.windowTitle(), QString("Grid size"));
        QVERIFY(dialog.isModal());
        // These are the form's own starting values, seen before ShowDialog puts a proposal in
        // their place.
        QCOMPARE(dialog.ui.lblImages->text(), QString("999"));
        QCOMPARE(dialog.ui.txtGridRows->value(), 999);
        QCOMPARE(dialog.ui.txtGridColumns->minimum(), 1);
        QCOMPARE(dialog.ui.txtGridColumns->maximum(), 999);
        QCOMPARE(dialog.ui.frame->property("MRFrameType").toString(), QString("infoFrame"));
        QCOMPARE(dialog.ui.label_3->buddy(), dialog.ui.txtGridRows);
        QCOMPARE(dialog.ui.label_4->buddy(), dialog.ui.txtGridRows);
        QCOMPARE(dialog.ui.label_5->buddy(), dialog.ui.txtGridColumns);
        // Two steps, because the line edit inside the spin box is a link of its own in the focus
        // chain.
        QCOMPARE(dialog.ui.txtGridRows->nextInFocusChain()->nextInFocusChain(), dialog.ui.txtGridColumns);
    }

    void windowFlags_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("resizable");
        QTest::newRow("About") << "About" << false;
        QTest::newRow("GridSize") << "GridSize" << false;
        QTest::newRow("Status") << "Status" << false;
        QTest::newRow("TextViewer") << "TextViewer" << true;
    }

    void windowFlags()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, resizable);
        const std::unique_ptr<UI::BaseDialog> window = CreateDialog(dialog);

        QVERIFY(window->parent() == nullptr);
        QVERIFY(window->isWindow());
        const Qt::WindowFlags flags = window->windowFlags();
        // Window types share bits, and Qt::Tool for one contains those of Qt::Dialog, so the whole
        // type field is compared instead of testing a flag.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        // The maximize button has to be there exactly when the dialog can be resized.
        QCOMPARE(flags.testFlag(Qt::WindowMaximizeButtonHint), resizable);
    }

    void fixedDialogKeepsSizeOfFirstShow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("About") << "About";
        QTest::newRow("GridSize") << "GridSize";
        QTest::newRow("Status") << "Status";
    }

    void fixedDialogKeepsSizeOfFirstShow()
    {
        QFETCH(QString, dialog);
        const std::unique_ptr<UI::BaseDialog> window = CreateDialog(dialog);
        // Far larger than the dialog needs, so that a width below 1000 after the show proves that
        // the show itself set the size.
        window->resize(1000, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QSize first = window->size();
        QVERIFY(first.width() < 1000);
        // An equal minimum and maximum is what stops the user from resizing the window.
        QCOMPARE(window->minimumSize(), first);
        QCOMPARE(window->maximumSize(), first);

        // New texts after the first show do not resize the dialog.
        for (QLabel* label : window->findChildren<QLabel*>())
            label->setText(QString(200, 'x'));
        // Shown a second time because the size is fixed during a show: this one must not measure
        // the longer labels again.
        window->hide();
        window->show();
        QCOMPARE(window->size(), first);
        QCOMPARE(window->maximumSize(), first);
    }

    void gridSizeDialogIsAtLeastItsMinimum()
    {
        UI::GridSizeDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.width() >= 275);
        QVERIFY(dialog.height() >= 130);
    }

    void textViewerStaysResizable()
    {
        UI::TextViewerDlg dialog;
        QCOMPARE(dialog.size(), QSize(653, 362));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.size(), QSize(653, 362));
        QCOMPARE(dialog.minimumSize(), QSize(640, 360));
        // QWIDGETSIZE_MAX is Qt's value for no maximum, so showing the viewer has not fixed its
        // size.
        QCOMPARE(dialog.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }

    void aboutShowsVersionAndBuildDate()
    {
        UI::AboutDlg dialog;
        QCOMPARE(dialog.objectName(), QString("AboutDlgClass"));
        QCOMPARE(dialog.windowTitle(), QString("About Mosaro"));
        QCOMPARE(dialog.ui.lblTitle->text(), QString("<h3>Mosaro V2.0</h3>"));
        QCOMPARE(dialog.ui.label_2->text(), QString("Version:"));
        QCOMPARE(dialog.ui.lblVersion->text(), QString("2.0.0.100"));
        QCOMPARE(dialog.ui.label_3->text(), QString("Compilation:"));
        QCOMPARE(dialog.ui.lblCompilation->text(), QString("28.07.2010"));
        QVERIFY(dialog.ui.label_8->text().contains(QString("<a href=\"%1\">").arg(MakerWebSite)));
        // Tests one bit of the policy, so any policy that lets the Tab key reach the link passes.
        QVERIFY(dialog.ui.label_8->focusPolicy() & Qt::TabFocus);
        QCOMPARE(dialog.ui.line->property("MRApplyColor").toBool(), true);
        QCOMPARE(dialog.ui.frame->minimumSize(), QSize(59, 206));
        QVERIFY(dialog.ui.frame->styleSheet().startsWith("background-image: url(:/res/Elements/BrevoltLogo.png);\n"));

        WhenModal([&] { dialog.ui.btnClose->click(); });
        QCOMPARE(dialog.ShowDialog(), 1);
    }

    // The website link goes through the desktop's launcher: without a browser a box says so.
    void aboutWebsiteLinkReportsAFailedLaunch_data()
    {
        QTest::addColumn<bool>("launched");
        QTest::newRow("browser") << true;
        QTest::newRow("no browser") << false;
    }

    void aboutWebsiteLinkReportsAFailedLaunch()
    {
        QFETCH(bool, launched);
        UI::AboutDlg dialog;
        QStringList handed;
        const UI::DesktopLauncher::Opener previous = UI::DesktopLauncher::SetOpener([&](const QUrl& address) {
            handed << address.toString();
            return launched;
        });
        // In the "browser" row no box may come up, and the catcher's text stays empty.
        MessageBoxCatcher catcher;
        emit dialog.ui.label_8->linkActivated(QString::fromLatin1(MakerWebSite));
        UI::DesktopLauncher::SetOpener(previous);

        QCOMPARE(handed, QStringList{QString::fromLatin1(MakerWebSite)});
        QCOMPARE(catcher.text, launched ? QString() : QString("The website %1 couldn't be opened: no web browser could be "
                                                              "started on this desktop.").arg(MakerWebSite));
    }

    void statusDialogShowsAndReturnsAtOnce()
    {
        UI::StatusDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("Status"));
        QCOMPARE(dialog.ui.lblStatus->text(), QString("Status"));
        QVERIFY(dialog.isModal());

        // Returns while the dialog is still open, although it is modal, so no answer has to be
        // queued first.
        dialog.ShowDialog("Combining images...", "The images are being combined into out.png...",
                          ":/res/Icons/Hourglass.png");
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QString("Combining images..."));
        QCOMPARE(dialog.ui.lblStatus->text(), QString("The images are being combined into out.png..."));
        QCOMPARE(dialog.ui.wdgtIcon->styleSheet(), QString("background-image: url(:/res/Icons/Hourglass.png);"));

        // An empty icon file leaves the icon area as it was.
        dialog.ShowDialog("Title", "Text", QString());
        QCOMPARE(dialog.ui.wdgtIcon->styleSheet(), QString("background-image: url(:/res/Icons/Hourglass.png);"));
        dialog.hide();
    }

    void textViewerShowsCaptionAndPlainText()
    {
        UI::TextViewerDlg dialog;
        QCOMPARE(dialog.windowTitle(), QString("Text viewer"));
        // Tags would vanish if the log were set as rich text; it must come back character for
        // character, with its newline and tab.
        const QString log = "Error: <b>not bold</b>\n\tline two";
        WhenModal([&] { dialog.ui.btnClose->click(); });
        QCOMPARE(dialog.ShowDialog("<b>An error occurred.</b><br>Output log:", log), 1);
        QCOMPARE(dialog.ui.lblCaption->text(), QString("<b>An error occurred.</b><br>Output log:"));
        QCOMPARE(dialog.ui.txtText->toPlainText(), log);
        QVERIFY(dialog.ui.txtText->isReadOnly());
        QVERIFY(dialog.ui.txtText->tabChangesFocus());
        // QFontInfo describes the font really in use after matching, where QFont would only repeat
        // what was asked for.
        QVERIFY(QFontInfo(dialog.ui.txtText->font()).fixedPitch());
    }

    void textViewerOpensAtTheEndOfTheLog()
    {
        UI::TextViewerDlg dialog;
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << QString("> -row /scans/tile_%1.png").arg(i);
        lines << "Error: the reason";
        // The starting values fail the checks below if the action never runs.
        int maximum = 0;
        int value = -1;
        bool lastLineShown = false;
        WhenModal([&] {
            QPlainTextEdit* text = dialog.ui.txtText;
            QScrollBar* bar = text->verticalScrollBar();
            // A bound that only catches a freeze; the checks below tell what was shown.
            (void)QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 120000);
            // Copied out and checked after the dialog has closed: a failing check in here would
            // leave the lambda before the click, and ShowDialog would not return.
            maximum = bar->maximum();
            value = bar->value();
            lastLineShown = text->viewport()->rect().contains(text->cursorRect());
            dialog.ui.btnClose->click();
        });
        dialog.ShowDialog("Caption", lines.join('\n'));
        QVERIFY(maximum > 0);
        QCOMPARE(value, maximum);
        QVERIFY(lastLineShown);
        // Blocks count from 0: the 500 tile lines are 0 to 499, so the error line is 500.
        QCOMPARE(dialog.ui.txtText->textCursor().blockNumber(), 500);
    }

    void saveLog_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("new file") << "mosr failed\nwith two lines\n" << QByteArray();
        QTest::newRow("empty log") << "" << QByteArray();
        // 500 old bytes against 5 new ones: any left-over tail of the old file would show.
        QTest::newRow("replaces longer file") << "short" << QByteArray(500, 'x');
        // In UTF-8 the umlaut takes two bytes and the euro sign three, so another encoding would
        // give different bytes.
        QTest::newRow("non-ASCII") << QString::fromUtf8("Fläche €\n") << QByteArray();
    }

    void saveLog()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, existing);
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        if (!existing.isEmpty())
            WriteFile(path, existing);

        UI::TextViewerDlg dialog;
        dialog.ui.txtText->setPlainText(text);
        MessageBoxCatcher box;
        QVERIFY(dialog.SaveLog(path));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.text, QString("The log has been saved to '%1'.").arg(path));
        QCOMPARE(ReadFile(path), text.toUtf8());
        QCOMPARE(dialog.ui.txtText->toPlainText(), text);
    }

    void saveLogButtonAddsTxtExtension_data()
    {
        // The name entered in the file dialog, whether its second file type is chosen, and the
        // name of the one file expected afterwards.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("allFiles");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "mosr log" << false << "mosr log.txt";
        QTest::newRow("non-ASCII name") << QString::fromUtf8("Protokoll \u00fc") << false
                                        << QString::fromUtf8("Protokoll \u00fc.txt");
        QTest::newRow("own extension kept") << "run.log" << false << "run.log";
        QTest::newRow("all files adds nothing") << "plain" << true << "plain";
    }

    void saveLogButtonAddsTxtExtension()
    {
        QFETCH(QString, typed);
        QFETCH(bool, allFiles);
        QFETCH(QString, written);
        QTemporaryDir dir;
        UI::TextViewerDlg dialog;
        dialog.ui.txtText->setPlainText("log text");

        bool fileDialogSeen = false;
        // One click on the save button leads to two modal windows: this action answers the file
        // dialog and the catcher below the message box after it.
        WhenModal([&] {
            QFileDialog* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files)
                return;
            fileDialogSeen = true;
            if (allFiles)
            {
                // As a user picking the type in the combo box.
                QComboBox* types = files->findChild<QComboBox*>("fileTypeCombo");
                QVERIFY(types);
                // Setting the index from code does not send the signals of a user's choice, so
                // they are emitted by hand for the dialog to take over the new type.
                types->setCurrentIndex(1);
                emit types->activated(1);
                emit types->textActivated(types->itemText(1));
            }
            // The folder comes first, because the typed name is relative to it.
            files->setDirectory(dir.path());
            files->selectFile(typed);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        MessageBoxCatcher box;
        dialog.ui.btnSaveLog->click();

        QVERIFY(fileDialogSeen);
        QCOMPARE(box.icon, QMessageBox::Information);
        // The listing must hold this one file, so a second file under the name as typed would fail
        // the test too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({written}));
        QCOMPARE(ReadFile(dir.filePath(written)), QByteArray("log text"));
    }

    void saveLogToUnwritablePath()
    {
        QTemporaryDir dir;
        // The parent folders don't exist, so no file can be created there.
        const QString path = dir.filePath("missing/folder/log.txt");
        UI::TextViewerDlg dialog;
        dialog.ui.txtText->setPlainText("log");
        MessageBoxCatcher box;
        QVERIFY(!dialog.SaveLog(path));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QString("The log could not be saved to '%1'.").arg(path));
        QVERIFY(!QFile::exists(path));
    }

    void incompleteLogIsNotReportedAsSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("log.txt");
        // Earlier content that has to survive the failed save.
        WriteFile(path, "earlier log");
        UI::TextViewerDlg dialog;
        dialog.ui.txtText->setPlainText(QString(4096, 'e'));

        // A file size limit makes the write fail part-way, as a full disk would.
        struct rlimit original;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // lets the write fail with an error that the dialog can report.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = original;
        // The 4096 characters of the log go well past 100 bytes. Only the soft limit is lowered,
        // so it can be raised again without special rights.
        limited.rlim_cur = 100;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        MessageBoxCatcher box;
        const bool saved = dialog.SaveLog(path);
        // Restored before the checks, since a failing one returns at once and would leave later
        // tests with the limit.
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!saved);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QString("The log could not be saved to '%1'.").arg(path));
        // The old log must be whole, and the listing below shows that no partly written file stays
        // beside it.
        QCOMPARE(ReadFile(path), QByteArray("earlier log"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"log.txt"}));
    }

private:
    // Gives the caller ownership of a dialog without a parent. Any name not listed here yields the
    // text viewer, so a further dialog needs its own branch.
    static std::unique_ptr<UI::BaseDialog> CreateDialog(const QString& kind)
    {
        if (kind == "About")
            return std::make_unique<UI::AboutDlg>();
        if (kind == "GridSize")
            return std::make_unique<UI::GridSizeDlg>();
        if (kind == "Status")
            return std::make_unique<UI::StatusDlg>();
        return std::make_unique<UI::TextViewerDlg>();
    }
};

// Makes the application object itself; unlike the tests of the core, these run without creating a
// MosaroCore.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
