/*
 * Compares a freshly built main window form with tables of expected values: texts, ranges,
 * shortcuts, menu and toolbar entries, tab order, buddies and the links between controls. init
 * builds a new FormWindow for each test and cleanup deletes it, so each test starts from the state
 * that setupUi leaves. Properties are read by object name through Qt's meta-object system and
 * turned into text, which lets one table cover widgets, menus and actions alike. FormWindow itself
 * only counts and records what reaches its slots and its close event.
 */
#include <QtTest>

#include <QCheckBox>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>

#include "forms/Ui_MosaroWndClass.h"

namespace
{

// A window with slots bound by name, as the main window has them.
class FormWindow : public QMainWindow
{
    Q_OBJECT

public:
    Ui_MosaroWndClass ui;
    // Raised by the slot below; it stays 0 while the form is built, because the slots are bound
    // only at the end.
    int rowChanges = 0;
    // The checked state passed with each trigger, in the order of the triggers.
    QList<bool> compactViewStates;
    int closeEvents = 0;

protected:
    // Counts the event and then hands it to the base class, so the window really closes.
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        QMainWindow::closeEvent(event);
    }

private slots:
    // Nothing here connects these two slots. Qt binds them while the form is built, by matching
    // on_, the object name and the signal name, so renaming a slot or its object breaks the link
    // without a compile error.
    void on_txtGridRows_valueChanged(int) { ++rowChanges; }
    void on_actGridCompactView_triggered(bool bChecked) { compactViewStates.append(bChecked); }
};

// The entries of a menu or toolbar, "|" for a separator and "," between neighbours.
QString Entries(QWidget* container)
{
    // For menFile the result is
    // "actProjectNew|actProjectOpen,menOpenRecent,actProjectSave|actExit".
    QString text;
    for (QAction* action : container->actions())
    {
        if (action->isSeparator())
        {
            text += "|";
            continue;
        }
        // No comma at the start or straight after a separator. A separator at the end stays
        // visible as a closing bar, as in "actGridCompactView|" for the view toolbar.
        if (!text.isEmpty() && !text.endsWith('|'))
            text += ",";
        // An entry that opens a submenu is listed under the name of its menu, such as
        // menOpenRecent.
        text += action->menu() ? action->menu()->objectName() : action->objectName();
    }
    return text;
}

// Turns a property into the text used in the tables. Numbers and flags convert by themselves, to
// "999" or "true", and enums that Qt knows by name become that name, such as "NoFocus".
QString PropertyText(const QVariant& value)
{
    // The portable form reads the same on each platform, while the native one may show other key
    // names.
    if (value.metaType().id() == QMetaType::QKeySequence)
        return value.value<QKeySequence>().toString(QKeySequence::PortableText);
    // A QSize has no text conversion of its own, so without this branch it would come out empty. A
    // size of 24 by 24 becomes "24x24".
    if (value.metaType().id() == QMetaType::QSize)
        return QString("%1x%2").arg(value.toSize().width()).arg(value.toSize().height());
    return value.toString();
}

} // namespace

class TestForms : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each row of a data-driven test too, so no row sees
    // what another one changed.
    void init()
    {
        window = new FormWindow;
        // The window has no object name yet, so setupUi gives it the name MosaroWndClass, by which
        // the table below refers to the window itself.
        window->ui.setupUi(window);
    }

    void cleanup()
    {
        delete window;
        window = nullptr;
    }

    // Each row names an object, one of its properties and the expected text. The type of the value
    // does not matter here, since PropertyText converts it before the comparison.
    void objectProperties_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("expected");

        struct ActionRow
        {
            const char* name;
            const char* text;
            const char* toolTip;
            // Written in Qt's portable form. An empty string stands for an action without a
            // shortcut, because an empty key sequence converts to empty text.
            const char* shortcut;
        };
        const ActionRow actions[] = {
            {"actExit", "&Exit", "Exit Mosaro", "Alt+X"},
            {"actAbout", "&About Mosaro", "About Mosaro", "Alt+F1"},
            {"actGridCreate", "Create &grid", "Create a new grid from several source files", "Ctrl+G"},
            {"actGridClearImages", "&Clear all images", "Clear all grid images", "Ctrl+Shift+D"},
            {"actGridZoomIn", "Zoom grid &in", "View images on the grid larger", "Ctrl++"},
            {"actGridZoomOut", "Zoom grid &out", "View images on the grid smaller", "Ctrl+-"},
            {"actGridCompound", "Com&bine image", "Combines all images to one large compound image", "Ctrl+B"},
            {"actProjectNew", "&New project", "Creates a new empty project", "Ctrl+N"},
            {"actProjectSave", "&Save project", "Save the current project", "Ctrl+S"},
            {"actProjectOpen", "&Open project", "Open an existing project", "Ctrl+O"},
            {"actTrayAddImages", "&Add images", "Add files to the image tray", "Ctrl+I"},
            {"actTrayClearImages", "&Remove all images", "Clear all tray images", "Ctrl+Alt+D"},
            {"actTrayZoomIn", "Zoom &tray in", "View images in the tray larger", "Ctrl+Alt++"},
            {"actTrayZoomOut", "Zoom tray &out", "View images in the tray smaller", "Ctrl+Alt+-"},
            {"actGridFlipHorz", "Flip &horizontally", "Flip grid horizontally", "Ctrl+Shift+F"},
            {"actGridFlipVert", "Flip &vertically", "Flip grid vertically", "Ctrl+Alt+F"},
            {"actGridCompactView", "Compact view", "Show only the bare images without any information", "Ctrl+Shift+C"},
            {"actHelp", "Mosaro &help", "Open the Mosaro manual", "F1"},
            {"actBrevoltWebsite", "Brevolt Software website", "Visit the Brevolt Software website", ""},
        };
        // Each action yields four rows, 19 x 4 = 76 in all, named after action and property so
        // that a failure points to its entry. The loop expects each action in the array to be
        // enabled.
        for (const ActionRow& row : actions)
        {
            QTest::addRow("%s text", row.name) << row.name << "text" << row.text;
            QTest::addRow("%s toolTip", row.name) << row.name << "toolTip" << row.toolTip;
            QTest::addRow("%s shortcut", row.name) << row.name << "shortcut" << row.shortcut;
            QTest::addRow("%s enabled", row.name) << row.name << "enabled" << "true";
        }
        // Kept out of the array because this entry must be disabled, while the loop above expects
        // "true".
        QTest::newRow("actNoItemsToDisplay text") << "actNoItemsToDisplay" << "text" << "No items to display";
        QTest::newRow("actNoItemsToDisplay enabled") << "actNoItemsToDisplay" << "enabled" << "false";
        QTest::newRow("actGridCompactView checkable") << "actGridCompactView" << "checkable" << "true";
        QTest::newRow("actGridCompactView checked") << "actGridCompactView" << "checked" << "false";

        // Object, property and expected text, in the order of the columns. Sizes are width x
        // height, so "0x21" is a width of 0 and a height of 21, not a hexadecimal number.
        const char* const widgetTexts[][3] = {
            {"lblSettings", "text", "Settings"},
            {"label", "text", "Grid size:"},
            {"label_2", "text", "rows"},
            {"label_3", "text", "cols"},
            {"btnGridResize", "text", "&Apply"},
            {"btnGridResize", "toolTip", "Apply grid size"},
            {"chkUseRegion", "text", "Region:"},
            {"chkUseRegion", "toolTip", "Use a region size"},
            {"label_4", "text", "width"},
            {"label_5", "text", "height"},
            {"chkUseOverlap", "text", "Overlap:"},
            {"chkUseOverlap", "toolTip", "Use an image overlap"},
            {"label_6", "text", "pixels"},
            {"chkUseBgColor", "text", "Background color:"},
            {"chkUseBgColor", "toolTip", "Use a background color"},
            {"btnBgColor", "text", ""},
            {"btnBgColor", "toolTip", "Set the background color"},
            {"chkUseTransparency", "text", "Transparency color:"},
            {"chkUseTransparency", "toolTip", "Use a transparency key color"},
            {"btnTransparency", "text", ""},
            {"btnTransparency", "toolTip", "Set the transparency key color"},
            {"chkStackMode", "text", "Stack images on top of each other"},
            {"btnGridCompound", "text", "&Combine image"},
            {"btnGridCompound", "toolTip", "Combines all images to one large compound image"},
            {"btnClearSettings", "text", "Reset settings"},
            {"btnClearSettings", "toolTip", "Reset all settings to their defaults (except grid size)"},
            {"lblTray", "text", "Image tray"},
            {"menFile", "title", "&File"},
            {"menOpenRecent", "title", "&Recent projects"},
            {"menGrid", "title", "&Grid"},
            {"menTray", "title", "&Tray"},
            {"menView", "title", "&View"},
            {"menHelp", "title", "&Help"},
            {"mainToolBar", "windowTitle", "Main toolbar"},
            {"fileToolBar", "windowTitle", "File toolbar"},
            {"viewToolBar", "windowTitle", "View toolbar"},
            {"MosaroWndClass", "windowTitle", "MosaroWnd"},
            // State right after the form is built.
            {"txtGridRows", "value", "999"},
            {"txtGridRows", "minimum", "1"},
            {"txtGridRows", "maximum", "999"},
            {"txtGridColumns", "value", "999"},
            {"txtGridColumns", "maximum", "999"},
            {"txtRegionWidth", "minimum", "5"},
            {"txtRegionWidth", "maximum", "9999"},
            {"txtRegionWidth", "enabled", "false"},
            {"txtRegionHeight", "value", "5"},
            {"txtRegionHeight", "enabled", "false"},
            {"txtOverlap", "value", "1"},
            {"txtOverlap", "maximum", "9999"},
            {"txtOverlap", "enabled", "false"},
            {"btnBgColor", "enabled", "false"},
            {"btnTransparency", "enabled", "false"},
            {"btnGridResize", "enabled", "true"},
            {"btnGridResize", "iconSize", "24x24"},
            {"btnGridCompound", "focusPolicy", "NoFocus"},
            {"btnClearSettings", "focusPolicy", "NoFocus"},
            {"lblSettings", "MRHeaderLabel", "true"},
            {"lblTray", "MRHeaderLabel", "true"},
            {"lblSettings", "minimumSize", "0x21"},
            {"imageTray", "minimumSize", "0x100"},
            {"line1", "MRApplyColor", "true"},
            {"line2", "MRApplyColor", "true"},
            {"line_2", "MRApplyColor", "true"},
            {"line", "MRApplyColor", "true"},
            {"mainToolBar", "iconSize", "32x32"},
            {"fileToolBar", "floatable", "false"},
            {"viewToolBar", "toolButtonStyle", "ToolButtonTextUnderIcon"},
        };
        for (const auto& row : widgetTexts)
            QTest::addRow("%s %s", row[0], row[1]) << row[0] << row[1] << row[2];
    }

    void objectProperties()
    {
        QFETCH(QString, object);
        QFETCH(QString, property);
        QFETCH(QString, expected);

        // findChild looks only below the window, so the row for the window itself needs its own
        // branch.
        QObject* target = object == window->objectName() ? window : window->findChild<QObject*>(object);
        QVERIFY2(target, qPrintable(object));
        const QVariant value = target->property(property.toUtf8().constData());
        // An unknown property gives an invalid value, which would convert to empty text. Without
        // this check, rows that expect "", such as the text of btnBgColor, would pass even for a
        // misspelt property.
        QVERIFY2(value.isValid(), qPrintable(property));
        QCOMPARE(PropertyText(value), expected);
    }

    void objectsHaveTheirClasses()
    {
        // The cast gives null both for a missing object and for one of another class, so each line
        // checks that the form creates the custom control and not a plain Qt widget.
        QVERIFY(qobject_cast<UI::Controls::ColorSelectButton*>(window->findChild<QObject*>("btnBgColor")));
        QVERIFY(qobject_cast<UI::Controls::ColorSelectButton*>(window->findChild<QObject*>("btnTransparency")));
        QVERIFY(qobject_cast<UI::Controls::ViewToolBar*>(window->findChild<QObject*>("viewToolBar")));
        // QMainWindow creates a status bar or menu bar on demand when it has none. Comparing the
        // pointers shows that the window uses those of the form and not such a substitute.
        QCOMPARE(window->statusBar(), window->ui.statusBar);
        QCOMPARE(window->ui.statusBar->objectName(), QString("statusBar"));
        QCOMPARE(window->menuBar(), window->ui.menu);
        QCOMPARE(window->centralWidget(), window->ui.centralWidget);
        QCOMPARE(window->toolBarArea(window->ui.mainToolBar), Qt::TopToolBarArea);
        QCOMPARE(window->toolBarArea(window->ui.fileToolBar), Qt::LeftToolBarArea);
        QCOMPARE(window->toolBarArea(window->ui.viewToolBar), Qt::TopToolBarArea);
        // Read before the window is ever shown, so it is the size set by the form and not one
        // chosen by the window system.
        QCOMPARE(window->size(), QSize(986, 650));
    }

    // The expected texts are in the notation of Entries, so order, grouping and separators are
    // checked together. Moving an action across a separator changes the text just as removing it
    // would.
    void menuAndToolBarEntries_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("expected");
        QTest::newRow("menu bar") << "menu" << "menFile,menGrid,menTray,menView,menHelp";
        QTest::newRow("File") << "menFile" << "actProjectNew|actProjectOpen,menOpenRecent,actProjectSave|actExit";
        QTest::newRow("Recent projects") << "menOpenRecent" << "actNoItemsToDisplay";
        QTest::newRow("Grid") << "menGrid" << "actGridCompound|actGridCreate|actGridFlipHorz,actGridFlipVert|actGridClearImages";
        QTest::newRow("Tray") << "menTray" << "actTrayAddImages|actTrayClearImages";
        QTest::newRow("View") << "menView" << "actGridCompactView|actGridZoomIn,actGridZoomOut|actTrayZoomIn,actTrayZoomOut";
        QTest::newRow("Help") << "menHelp" << "actHelp|actBrevoltWebsite|actAbout";
        QTest::newRow("main toolbar") << "mainToolBar" << "actProjectNew|actProjectOpen,actProjectSave|actGridCompound|actExit";
        QTest::newRow("file toolbar") << "fileToolBar"
                                      << "actGridCreate|actGridFlipHorz,actGridFlipVert|actGridClearImages,actTrayAddImages|actTrayClearImages";
        // The closing bar is a separator with nothing after it.
        QTest::newRow("view toolbar") << "viewToolBar" << "actGridCompactView|";
    }

    void menuAndToolBarEntries()
    {
        QFETCH(QString, container);
        QFETCH(QString, expected);
        QWidget* widget = window->findChild<QWidget*>(container);
        QVERIFY(widget);
        QCOMPARE(Entries(widget), expected);
    }

    // Follows the focus chain once around the window and keeps only the names from the expected
    // list. Labels and other widgets also sit in that chain and are skipped.
    void tabOrderRunsFromGridThroughSettings()
    {
        const QStringList expected = {"imageGrid",     "imageTray",       "txtGridRows",    "txtGridColumns",
                                      "btnGridResize", "chkUseRegion",    "txtRegionWidth", "txtRegionHeight",
                                      "chkUseOverlap", "txtOverlap",      "chkUseBgColor",  "btnBgColor",
                                      "chkUseTransparency", "btnTransparency", "chkStackMode"};
        QStringList order;
        QWidget* start = window->ui.imageGrid;
        QWidget* widget = start;
        // The chain is a ring, so the walk ends when it is back at the grid. The test comes at the
        // end of the loop because the start widget has to be recorded too.
        do
        {
            // A name is taken only at its first appearance. A listed widget that is missing from
            // the chain leaves the result shorter than expected, and the comparison fails.
            if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != start);
        QCOMPARE(order, expected);
    }

    // The names of these labels tell nothing; their texts in the table above are rows, cols,
    // width, height and pixels, in this order. The buddy is the control that gets the focus
    // through its label.
    void buddiesPointToTheirSpinBoxes()
    {
        QCOMPARE(window->ui.label_2->buddy(), window->ui.txtGridRows);
        QCOMPARE(window->ui.label_3->buddy(), window->ui.txtGridColumns);
        QCOMPARE(window->ui.label_4->buddy(), window->ui.txtRegionWidth);
        QCOMPARE(window->ui.label_5->buddy(), window->ui.txtRegionHeight);
        QCOMPARE(window->ui.label_6->buddy(), window->ui.txtOverlap);
    }

    void checkBoxesEnableTheirControls()
    {
        Ui_MosaroWndClass& ui = window->ui;
        // The region box controls two fields, each of the others controls one.
        const QList<QPair<QCheckBox*, QList<QWidget*>>> links = {
            {ui.chkUseRegion, {ui.txtRegionWidth, ui.txtRegionHeight}},
            {ui.chkUseOverlap, {ui.txtOverlap}},
            {ui.chkUseBgColor, {ui.btnBgColor}},
            {ui.chkUseTransparency, {ui.btnTransparency}},
        };
        for (const auto& link : links)
        {
            // The table above has all five controls disabled at first, so this step shows that
            // checking enables them, and the one below that unchecking disables them again.
            link.first->setChecked(true);
            for (QWidget* widget : link.second)
                QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
            link.first->setChecked(false);
            for (QWidget* widget : link.second)
                QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
        }
        // Region and overlap exclude each other only through the window, not the form.
        ui.chkUseRegion->setChecked(true);
        ui.chkUseOverlap->setChecked(true);
        QVERIFY(ui.txtRegionWidth->isEnabled() && ui.txtOverlap->isEnabled());
    }

    void slotsAreBoundByNameAfterTheFormIsBuilt()
    {
        // The form has already set the field to 999 by now. A count of 0 shows that this did not
        // reach the slot, because the binding came after it.
        QCOMPARE(window->rowChanges, 0);
        // The value has to differ from the current 999, since a spin box sends no signal when its
        // value stays the same.
        window->ui.txtGridRows->setValue(5);
        QCOMPARE(window->rowChanges, 1);

        // The action starts unchecked, so two triggers switch it on and off again and the slot
        // receives true, then false.
        window->ui.actGridCompactView->trigger();
        window->ui.actGridCompactView->trigger();
        QCOMPARE(window->compactViewStates, QList<bool>({true, false}));
    }

    void exitClosesTheWindowThroughItsCloseEvent()
    {
        window->show();
        // Waits until the window is really on the screen, so that the check for invisibility at
        // the end means something.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->ui.actExit->trigger();
        // The action must close the window, not just quit the application, or the close event
        // would not be counted. Closing only hides the window here: the test still reads it
        // afterwards and cleanup deletes it.
        QCOMPARE(window->closeEvents, 1);
        QVERIFY(!window->isVisible());
    }

    void namedWindowKeepsItsName()
    {
        // A second window, named before setupUi runs. The form may name only a window that has no
        // name yet, as the one from init had none.
        QMainWindow named;
        named.setObjectName("MainWindow");
        Ui_MosaroWndClass ui;
        ui.setupUi(&named);
        QCOMPARE(named.objectName(), QString("MainWindow"));
        QCOMPARE(window->objectName(), QString("MosaroWndClass"));
    }

private:
    // Valid only between init and cleanup, which create and delete it.
    FormWindow* window = nullptr;
};

// Supplies main together with the QApplication that widgets need before they can be created.
QTEST_MAIN(TestForms)
#include "tst_forms.moc"
