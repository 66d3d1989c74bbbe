/*
 * Checks which settings MosrSettings accepts, which message it gives for a refusal, and that
 * clearing restores the unset state. A data table feeds flags and values to one test body, which
 * builds the settings and compares both the result and the message of VerifySettings. Several rows
 * break more than one rule at once to fix the order of the checks. A separate test fills the
 * settings, confirms that they took hold and then clears them.
 */
#include <QtTest>

#include "core/MosrSettings.h"

using Core::MosrSettings;
namespace SettingFlag = Core::SettingFlag;

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // An empty message means that the settings must pass. Values are streamed in column order and
    // their types must match the columns, so a new column needs a value in every row.
    void verifySettings_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("overlap");
        QTest::addColumn<QSize>("region");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("transparency");
        QTest::addColumn<QString>("message");

        // Kept as a plain int so that the values streamed into the flags column have the type it
        // declares.
        const int rows = SettingFlag::Rows;
        // These are the width and height that ClearSettings leaves behind for an unset region.
        const QSize noRegion(-1, -1);
        // A default-constructed QColor is invalid, which stands for a colour not given.
        const QColor invalid;
        const QColor red(Qt::red);

        QTest::newRow("nothing given") << 0 << -1 << noRegion << invalid << invalid
                                       << "No input rows have been specified";
        // A row without entries still counts as input for this check.
        QTest::newRow("one empty row") << rows << -1 << noRegion << invalid << invalid << "";
        // Overlap 0 and region 1 x 1 would each be refused on their own, so this message shows
        // that the conflict is found first.
        QTest::newRow("overlap and region, checked before their values")
            << (rows | SettingFlag::Overlap | SettingFlag::Region) << 0 << QSize(1, 1) << invalid << invalid
            << "Overlap and region cannot be used at the same time";
        QTest::newRow("overlap 0") << (rows | SettingFlag::Overlap) << 0 << noRegion << invalid << invalid
                                   << "The overlap is too small";
        QTest::newRow("overlap 1") << (rows | SettingFlag::Overlap) << 1 << noRegion << invalid << invalid << "";
        // The value -1 is below the minimum of 1, but without its flag it is not checked.
        QTest::newRow("overlap -1 without flag") << rows << -1 << noRegion << invalid << invalid << "";
        // 5 is the smallest side accepted. The next two rows put a 4 on one side each, so both
        // width and height must be tested.
        QTest::newRow("region 5 x 5") << (rows | SettingFlag::Region) << -1 << QSize(5, 5) << invalid << invalid
                                      << "";
        QTest::newRow("region 4 x 100") << (rows | SettingFlag::Region) << -1 << QSize(4, 100) << invalid
                                        << invalid << "The region is too small";
        QTest::newRow("region 100 x 4") << (rows | SettingFlag::Region) << -1 << QSize(100, 4) << invalid
                                        << invalid << "The region is too small";
        QTest::newRow("invalid background without flag") << rows << -1 << noRegion << invalid << invalid << "";
        QTest::newRow("invalid background") << (rows | SettingFlag::Background) << -1 << noRegion << invalid
                                            << invalid << "The background color is invalid";
        QTest::newRow("valid background") << (rows | SettingFlag::Background) << -1 << noRegion << red << invalid
                                          << "";
        // The background is valid here so that the check gets as far as the transparency colour.
        QTest::newRow("invalid transparency") << (rows | SettingFlag::Background | SettingFlag::Transparency)
                                              << -1 << noRegion << red << invalid
                                              << "The transparency key color is invalid";
        // Both colours are invalid, and the background must be the one reported.
        QTest::newRow("background before transparency")
            << (rows | SettingFlag::Background | SettingFlag::Transparency) << -1 << noRegion << invalid << invalid
            << "The background color is invalid";
        // The region is too small and the background invalid; the region is reported.
        QTest::newRow("region before colours") << (rows | SettingFlag::Region | SettingFlag::Background) << -1
                                               << QSize(2, 2) << invalid << invalid << "The region is too small";
    }

    void verifySettings()
    {
        QFETCH(int, flags);
        QFETCH(int, overlap);
        QFETCH(QSize, region);
        QFETCH(QColor, background);
        QFETCH(QColor, transparency);
        QFETCH(QString, message);

        MosrSettings settings;
        // The Rows bit is set through AddRow rather than by hand, so that the flag and the row
        // list agree. The other bits are merged in below.
        if (flags & SettingFlag::Rows)
            settings.AddRow({});
        settings.flags |= flags & ~SettingFlag::Rows;
        settings.overlap = overlap;
        settings.regionWidth = region.width();
        settings.regionHeight = region.height();
        settings.background = background;
        settings.transparency = transparency;

        // A passing check clears an older message.
        QString error = "older message";
        // The expected result follows from the message column, so a row cannot ask for success and
        // an error text at once.
        QCOMPARE(settings.VerifySettings(error), message.isEmpty());
        QCOMPARE(error, message);
    }

    void clearSettingsResetsEverything()
    {
        MosrSettings settings;
        settings.AddRow({"/a.png", "None"});
        settings.AddTrayFile("/t.png");
        settings.overlap = 4;
        settings.regionWidth = settings.regionHeight = 10;
        settings.background = Qt::black;
        settings.transparency = Qt::white;
        settings.stackImages = true;
        settings.flags |= SettingFlag::Overlap | SettingFlag::StackImages;
        // Rows and Tray were not set by hand: AddRow and AddTrayFile add them. Checking this
        // before the clearing makes sure that there is something to reset.
        QCOMPARE(settings.flags, SettingFlag::Rows | SettingFlag::Tray | SettingFlag::Overlap |
                                     SettingFlag::StackImages);
        QCOMPARE(settings.GetRow(0), QStringList({"/a.png", "None"}));
        QCOMPARE(settings.GetTrayFile(0), QString("/t.png"));

        settings.ClearSettings();
        QCOMPARE(settings.flags, 0);
        QVERIFY(settings.rows.isEmpty() && settings.trayFiles.isEmpty());
        // Unset numbers go back to -1, not 0, which keeps them apart from a given value of 0.
        QCOMPARE(settings.overlap, -1);
        QCOMPARE(settings.regionWidth, -1);
        QCOMPARE(settings.regionHeight, -1);
        QVERIFY(!settings.background.isValid() && !settings.transparency.isValid());
        QVERIFY(!settings.stackImages);
    }
};

// QColor and QSize are plain values and need no GUI application, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
