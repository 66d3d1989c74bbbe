/*
 * Exercises four toolbar and status bar widgets by themselves, without the main window or the
 * core. Setters and simulated input go in; signals, label texts, size limits and grabbed pixels
 * are compared with what should come out. Slots ending in _data fill the table for the test of the
 * same name, which then runs once per row. Each test builds its own widgets, so no state passes
 * from one to the next.
 */
#include <QtTest>

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolBar>

#include "ui/controls/ColorSelectButton.h"
#include "ui/controls/MainStatusBar.h"
#include "ui/controls/ToolBarHeader.h"
#include "ui/controls/ViewToolBar.h"

using UI::Controls::ColorSelectButton;
using UI::Controls::MainStatusBar;
using UI::Controls::ToolBarHeader;
using UI::Controls::ViewToolBar;

class TestToolBars : public QObject
{
    Q_OBJECT

private slots:
    void zoomLevels_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("expectedValue");
        QTest::addColumn<QList<int>>("expectedSignals");

        // Both sliders go through the same five rows. Since zoomLevels starts from level 3, the
        // "same level" row expects no signal, and the levels outside 0 to 6 leave the value at 3
        // instead of being clamped to the nearest end.
        for (bool tray : {false, true})
        {
            const char* name = tray ? "tray" : "grid";
            QTest::addRow("%s 6", name) << tray << 6 << 6 << QList<int>{6};
            QTest::addRow("%s 0", name) << tray << 0 << 0 << QList<int>{0};
            QTest::addRow("%s same level", name) << tray << 3 << 3 << QList<int>{};
            QTest::addRow("%s 7 ignored", name) << tray << 7 << 3 << QList<int>{};
            QTest::addRow("%s -1 ignored", name) << tray << -1 << 3 << QList<int>{};
        }
    }

    void zoomLevels()
    {
        QFETCH(bool, tray);
        QFETCH(int, level);
        QFETCH(int, expectedValue);
        QFETCH(QList<int>, expectedSignals);

        ViewToolBar toolBar;
        toolBar.SetupToolBar();
        QSlider* slider = tray ? toolBar.GetTrayZoomSlider() : toolBar.GetGridZoomSlider();
        QSlider* other = tray ? toolBar.GetGridZoomSlider() : toolBar.GetTrayZoomSlider();
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 6);
        // Set before the spies exist, so that the signal of this first change is not counted.
        tray ? toolBar.SetTrayZoomLevel(3) : toolBar.SetGridZoomLevel(3);

        QSignalSpy gridSpy(&toolBar, &ViewToolBar::Sig_GridZoomLevelChanged);
        QSignalSpy traySpy(&toolBar, &ViewToolBar::Sig_TrayZoomLevelChanged);
        tray ? toolBar.SetTrayZoomLevel(level) : toolBar.SetGridZoomLevel(level);

        QSignalSpy& spy = tray ? traySpy : gridSpy;
        QCOMPARE(slider->value(), expectedValue);
        QList<int> emitted;
        for (const QList<QVariant>& arguments : spy)
            emitted.append(arguments.at(0).toInt());
        QCOMPARE(emitted, expectedSignals);
        // The two zoom levels are independent: changing one neither emits the other's signal nor
        // moves its slider from 0.
        QCOMPARE((tray ? gridSpy : traySpy).count(), 0);
        QCOMPARE(other->value(), 0);
    }

    void sliderMovesAreReported()
    {
        ViewToolBar toolBar;
        toolBar.SetupToolBar();
        QSignalSpy spy(&toolBar, &ViewToolBar::Sig_GridZoomLevelChanged);
        // triggerAction moves the slider as a key or a click would. From 0 the first step gives 1
        // and the second action gives 6; the last step finds the slider at its maximum, changes
        // nothing and so emits nothing, which leaves two signals.
        toolBar.GetGridZoomSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        toolBar.GetGridZoomSlider()->triggerAction(QAbstractSlider::SliderToMaximum);
        toolBar.GetGridZoomSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(spy.at(1).at(0).toInt(), 6);
    }

    void viewToolBarMinimumWidthCountsButtonsAndPanels()
    {
        // As in the main window: the action is also in a menu, and a separator follows it.
        ViewToolBar toolBar;
        QMenu menu;
        // Declared after the toolbar, its parent, so that it is destroyed first and takes itself
        // off the parent's list. In the reverse order the toolbar would delete an object that
        // lives on the stack.
        QAction compactView("Compact view", &toolBar);
        menu.addAction(&compactView);
        toolBar.addAction(&compactView);
        toolBar.addSeparator();
        // Asks the toolbar for the button it made for the action; the menu entry of the same
        // action has no part in this width.
        const int buttonWidth = toolBar.widgetForAction(&compactView)->sizeHint().width();

        toolBar.SetupToolBar();

        // The sum holds the button once, although its action belongs to two widgets, and has no
        // term for the separator. Each slider's parent is the panel that also holds its captions,
        // so the panel's size hint covers them.
        const int expected = 35 + buttonWidth + toolBar.GetGridZoomSlider()->parentWidget()->sizeHint().width() +
                             toolBar.GetTrayZoomSlider()->parentWidget()->sizeHint().width();
        QCOMPARE(toolBar.minimumWidth(), expected);
        QCOMPARE(toolBar.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        QCOMPARE(toolBar.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

        QStringList captions;
        for (QLabel* label : toolBar.GetGridZoomSlider()->parentWidget()->findChildren<QLabel*>())
            captions.append(label->text());
        QCOMPARE(captions, QStringList({"Grid zoom:", "Small", "Large"}));
    }

    void headerFollowsToolBarOrientation()
    {
        QToolBar toolBar;
        ToolBarHeader* header = new ToolBarHeader("Grid", &toolBar);
        toolBar.addWidget(header);
        QCOMPARE(header->parent(), &toolBar);
        QCOMPARE(header->minimumSize(), QSize(19, 0));
        QCOMPARE(header->maximumSize(), QSize(19, QWIDGETSIZE_MAX));
        // Grabbing renders the header, so its painting runs in this orientation and, further down,
        // in the vertical one.
        QVERIFY(!header->grab().isNull());

        // Only the thickness is fixed: 19 pixels of width in a horizontal bar, 16 of height in a
        // vertical one. The limit of the earlier direction has to be lifted on a change, or the
        // header would be held to 19 by 16.
        toolBar.setOrientation(Qt::Vertical);
        QCOMPARE(header->minimumSize(), QSize(0, 16));
        QCOMPARE(header->maximumSize(), QSize(QWIDGETSIZE_MAX, 16));
        QVERIFY(!header->grab().isNull());

        toolBar.setOrientation(Qt::Horizontal);
        QCOMPARE(header->maximumSize(), QSize(19, QWIDGETSIZE_MAX));
    }

    void statusBarFields()
    {
        MainStatusBar statusBar;
        QVERIFY(statusBar.InitStatusBar());
        // The labels are found by object name, so renaming one in the widget makes findChild
        // return null; the check below stops the test before such a pointer is used.
        QLabel* status = statusBar.findChild<QLabel*>("statusLabel");
        QLabel* gridSize = statusBar.findChild<QLabel*>("gridSizeLabel");
        QLabel* imageCount = statusBar.findChild<QLabel*>("imageCountLabel");
        QVERIFY(status && gridSize && imageCount);
        QCOMPARE(status->text(), QString("Ready"));
        QCOMPARE(gridSize->text(), QString("Grid 0x0"));
        QCOMPARE(imageCount->text(), QString("Images 0 Tray 0"));

        statusBar.SetGridSize(12, 3);
        statusBar.SetImageCount(7, 120);
        QCOMPARE(gridSize->text(), QString("Grid 12x3"));
        QCOMPARE(imageCount->text(), QString("Images 7 Tray 120"));

        // A temporary text gives way to "Ready" when its timer runs out.
        statusBar.SetStatus("New grid created", true);
        QCOMPARE(status->text(), QString("New grid created"));
        // Calls the slot by name, at once and in this thread, so the test need not wait for the
        // real timer. The call returns false if no invokable method has that name.
        QVERIFY(QMetaObject::invokeMethod(&statusBar, "OnTempTimer"));
        QCOMPARE(status->text(), QString("Ready"));
    }

    void colorCaption_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("caption");
        QTest::newRow("white") << QColor(255, 255, 255) << "R255 G255 B255";
        QTest::newRow("no leading zeros") << QColor(18, 114, 26) << "R18 G114 B26";
        QTest::newRow("black") << QColor(0, 0, 0) << "R0 G0 B0";
    }

    void colorCaption()
    {
        QFETCH(QColor, color);
        QFETCH(QString, caption);
        QCOMPARE(ColorSelectButton::GetColorCaption(color), caption);
    }

    void newColorButtonIsOpaqueWhite()
    {
        ColorSelectButton button;
        QCOMPARE(button.GetColor(), QColor(255, 255, 255, 255));
        QVERIFY(button.text().isEmpty());
    }

    void swatchKeepsItsPlace_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("small") << QSize(125, 30) << true;
        QTest::newRow("large") << QSize(300, 60) << true;
        // A disabled button must still show the exact colour, not a greyed one.
        QTest::newRow("disabled") << QSize(125, 30) << false;
    }

    void swatchKeepsItsPlace()
    {
        QFETCH(QSize, size);
        QFETCH(bool, enabled);
        const QColor color(18, 114, 26);
        ColorSelectButton button;
        button.SetColor(color);
        button.setEnabled(enabled);
        button.resize(size);
        const QImage image = button.grab().toImage();
        const int w = size.width(), h = size.height();

        // 21 pixels wide and 5 pixels inside the left, top and bottom edges.
        QCOMPARE(image.pixelColor(5, 5), color);
        // The last pixel inside the swatch: columns 5 to 25 make 21, and at a height of 30 the
        // rows run from 5 to 24. The checks below probe one pixel beyond each edge.
        QCOMPARE(image.pixelColor(25, h - 6), color);
        QVERIFY(image.pixelColor(4, h / 2) != color);
        QVERIFY(image.pixelColor(26, h / 2) != color);
        QVERIFY(image.pixelColor(15, 4) != color);
        QVERIFY(image.pixelColor(15, h - 5) != color);
        // Near the right edge, this would catch a swatch that stretches with the button.
        QVERIFY(image.pixelColor(w - 3, h / 2) != color);
    }

    // The settings panel squeezes the buttons to what they ask for: the widest caption must
    // still fit beside the swatch, also when the button was laid out with a narrow colour.
    void widestCaptionFitsInSqueezedLayout()
    {
        QWidget panel;
        auto* layout = new QHBoxLayout(&panel);
        auto* button = new ColorSelectButton(&panel);
        button->SetColor(QColor(0, 0, 0));
        layout->addWidget(button);
        layout->addStretch(1);
        // Far narrower than the content needs, so the layout holds the panel at its minimum and
        // the button gets no spare width.
        panel.resize(10, 30);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        button->SetColor(QColor(255, 255, 255));
        // Applies a pending layout change now instead of waiting for the event loop, so the width
        // read below is current.
        layout->activate();
        // The swatch ends after 26 pixels, so 30 leaves a gap of 4 before the caption "R255 G255
        // B255".
        const int needed = 30 + button->fontMetrics().horizontalAdvance(ColorSelectButton::GetColorCaption(button->GetColor()));
        QVERIFY2(button->width() > needed, qPrintable(QString("width %1, caption needs %2").arg(button->width()).arg(needed)));
    }

    void clickPicksColorInDialog_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("chosen") << true << true << true << QColor(1, 2, 3);
        QTest::newRow("cancelled") << true << false << true << QColor(40, 50, 60);
        QTest::newRow("disabled") << false << true << false << QColor(40, 50, 60);
    }

    void clickPicksColorInDialog()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, accept);
        QFETCH(bool, dialogShown);
        QFETCH(QColor, expected);

        ColorSelectButton button;
        button.SetColor(QColor(40, 50, 60));
        button.setEnabled(enabled);
        button.resize(125, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        QString title;
        QColor preselected;
        // Queued before the click, because a modal dialog keeps mouseClick from returning until it
        // is closed; the timer then fires inside the dialog's event loop and answers it. With the
        // button disabled there is no dialog, so the function returns early and the title stays
        // empty.
        QTimer::singleShot(0, this, [&] {
            QColorDialog* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            preselected = dialog->currentColor();
            // Chosen in the cancelled case too, which shows that rejecting the dialog discards the
            // selection and keeps 40, 50, 60.
            dialog->setCurrentColor(QColor(1, 2, 3));
            accept ? dialog->accept() : dialog->reject();
        });
        QTest::mouseClick(&button, Qt::LeftButton);
        // Lets the timer fire here when no dialog ran an event loop, while the variables it
        // captures by reference still exist.
        QApplication::processEvents();

        QCOMPARE(!title.isEmpty(), dialogShown);
        if (dialogShown)
        {
            QCOMPARE(title, QString("Select a new color..."));
            QCOMPARE(preselected, QColor(40, 50, 60));
        }
        QCOMPARE(button.GetColor(), expected);
    }
};

// Supplies a main that creates the QApplication these widgets need and runs the slots.
QTEST_MAIN(TestToolBars)
#include "tst_toolbars.moc"
