/*
 * Checks the helpers that put palette colours into the application's style sheet, and the images
 * and sheet built in as resources. GetBaseColor turns an index into a colour, ApplyStyleColors
 * swaps colour names and placeholders in a text for such colours, and LoadStyleSheet sets the
 * finished sheet on the application. The palette and the sheet are application-wide state, so the
 * tests that change them put them back at their end.
 */
#include <QtTest>
#include <QDirIterator>

#include "core/MosaroCore.h"

class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    void baseColorsFollowThePalette()
    {
        const QPalette original = QGuiApplication::palette();
        QPalette palette;
        palette.setColor(QPalette::Midlight, QColor(200, 200, 200));
        palette.setColor(QPalette::Base, QColor(255, 255, 255));
        palette.setColor(QPalette::Window, QColor(240, 240, 240));
        QGuiApplication::setPalette(palette);

        // Indexes 1 and 2 give Base and Window unchanged. The others are darker greys: 0 gives 163
        // (a3) and 3 gives 216 (d8), darker than the Window grey of 240.
        QCOMPARE(GetBaseColor(0).name(), QString("#a3a3a3"));
        QCOMPARE(GetBaseColor(1).name(), QString("#ffffff"));
        QCOMPARE(GetBaseColor(2).name(), QString("#f0f0f0"));
        QCOMPARE(GetBaseColor(3).name(), QString("#d8d8d8"));
        QCOMPARE(GetBaseColor(4).name(), QString("#686868"));
        QCOMPARE(GetBaseColor(5).name(), QString("#4b4b4b"));
        // An index outside 0 to 5 gives an invalid QColor rather than a fallback colour.
        QVERIFY(!GetBaseColor(6).isValid());
        QVERIFY(!GetBaseColor(-1).isValid());

        QCOMPARE(ApplyStyleColors("QFrame { border: 1px solid lightgray; color: white; }"),
                 QString("QFrame { border: 1px solid #a3a3a3; color: #ffffff; }"));
        // The four placeholders stand for base colours 2 to 5 in that order: f0 is 240, d8 is 216,
        // 68 is 104 and 4b is 75.
        QCOMPARE(ApplyStyleColors("stop:0 $tb_grad1, stop:1 $tb_grad2, $dock_grad1 $dock_grad2"),
                 QString("stop:0 rgba(240, 240, 240, 255), stop:1 rgba(216, 216, 216, 255), "
                         "rgba(104, 104, 104, 255) rgba(75, 75, 75, 255)"));
        // Plain replacement, also inside longer words; case-sensitive.
        QCOMPARE(ApplyStyleColors("whitesmoke White"), QString("#ffffffsmoke White"));
        QCOMPARE(ApplyStyleColors("QLabel { color: red; }"), QString("QLabel { color: red; }"));

        QGuiApplication::setPalette(original);
    }


    void resourcesAreCompiledIn()
    {
        int icons = 0;
        QDirIterator it(":/res", {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString path = it.next();
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            ++icons;
        }
        // Without this, a missing resource folder would pass, since the loop would check nothing.
        QVERIFY(icons > 0);
        QCOMPARE(QImage(":/res/Elements/BrevoltLogo.png").size(), QSize(58, 200));
        QVERIFY(!QImage(":/res/Icons/MosaroIcon.png").isNull());
        QVERIFY(!QImage(":/res/Icons/Hourglass.png").isNull());
        QVERIFY(!QImage(":/res/Elements/ToolbarHandle.png").isNull());
        QVERIFY(QFile::exists(":/res/StyleSheets/Global.css"));
    }


    void styleSheetIsAppliedWithPaletteColours()
    {
        g_Core->LoadStyleSheet();
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.startsWith("/* StatusBar */\nQStatusBar"));
        QVERIFY(sheet.contains("url(:/res/Elements/ToolbarHandle.png)"));
        QVERIFY(sheet.contains("QFrame[MRFrameType=\"infoFrame\"]"));
        // The expected text is built from the current palette, which differs between desktops, so
        // no fixed numbers can stand here.
        QVERIFY(sheet.contains("stop:0 " + QString("rgba(%1, %2, %3, 255)")
                                               .arg(GetBaseColor(2).red())
                                               .arg(GetBaseColor(2).green())
                                               .arg(GetBaseColor(2).blue())));
        QVERIFY(!sheet.contains("lightgray") && !sheet.contains("white") && !sheet.contains("$tb_grad") &&
                !sheet.contains("$dock_grad"));
        qApp->setStyleSheet(QString());
    }
};

int main(int argc, char* argv[])
{
    // The core must exist before the tests run, because the style sheet test goes through g_Core.
    if (!Core::MosaroCore::CreateCore(argv))
        return 1;
    TestStyle test;
    const int result = QTest::qExec(&test, argc, argv);
    Core::MosaroCore::DestroyCore();
    return result;
}

#include "tst_style.moc"
