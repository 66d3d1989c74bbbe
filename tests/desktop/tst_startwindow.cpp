// The main window at the first start, on a screen of 1280 x 1024 (offscreen, configured below).
#include <QScrollBar>
#include <QStyle>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "core/MosaroCore.h"
#include "ui/MosaroWnd.h"
#include "ui/controls/ImageGrid.h"

class TestStartWindow : public QObject
{
    Q_OBJECT

private slots:
    void startGridShowsWhole()
    {
        QVERIFY(!g_Core->GetOptions().ContainsOptionBranch("Windows.MainWindow"));
        UI::MosaroWnd window;
        QCOMPARE(window.minimumSize(), QSize(986, 650));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const UI::Controls::ImageGrid* grid = window.ui.imageGrid;
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->GetImageSize(), 160);
        // Nothing to scroll: every row and column is in view.
        QTRY_COMPARE(grid->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(grid->verticalScrollBar()->maximum(), 0);
        QVERIFY(window.screen()->availableGeometry().contains(window.geometry()));
        // And hardly larger than that: room for the scroll bars at most.
        QSize content(0, 0);
        for (int i = 0; i < 3; ++i)
            content += QSize(grid->columnWidth(i), grid->rowHeight(i));
        const int scrollBar = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid);
        QVERIFY(window.width() == window.minimumWidth() || grid->viewport()->width() <= content.width() + scrollBar);
        QVERIFY(window.height() == window.minimumHeight() ||
                grid->viewport()->height() <= content.height() + scrollBar);
    }

    void savedSizeIsKept()
    {
        g_Core->GetOptions().SetOption_Size("Windows.MainWindow.Size", QSize(1000, 700));
        g_Core->GetOptions().SetOption_Point("Windows.MainWindow.Position", QPoint(10, 10));
        UI::MosaroWnd window;
        QCOMPARE(window.size(), QSize(1000, 700));
    }
};

int main(int argc, char* argv[])
{
    // A screen as large as the one the window is checked on under Xvfb.
    QTemporaryDir dir;
    const QString config = dir.filePath("screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 1024,
                                    "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})") <= 0)
        return 1;
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());

    Core::MosaroCore::CreateCore(argv);
    if (!g_Core)
        return 1;
    g_Core->CreateAppFolders();
    int result = 0;
    {
        TestStartWindow test;
        result = QTest::qExec(&test, argc, argv);
    }
    Core::MosaroCore::DestroyCore();
    return result;
}

#include "tst_startwindow.moc"
