/*
 * Checks that dotted option keys survive the trip through an XML file: what one MosaroOptions
 * object saves is compared byte for byte, then a second object loads it and is asked for the
 * values. Further tests feed the loader documents written by hand, and exercise the recent list
 * and the saving and restoring of window state in memory. Each test builds its own options object
 * and, where it needs files, its own temporary folder, so no state passes from one test to the
 * next.
 */
#include <QtTest>
#include <QMainWindow>
#include <QTemporaryDir>

#include "core/MosaroOptions.h"

namespace
{

// A file that cannot be opened gives the same empty array as an empty file, so the caller sees the
// failure as a mismatch with the bytes it expects.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test runs
// on. The data is flushed when the QFile goes out of scope, so the caller can load the file at
// once.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void saveWritesNestedElementsAndLoadsThemBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Mosaro.cfg");

        Core::MosaroOptions options;
        // K.M.N goes in before K.L, yet the file lists L before M: elements are ordered by name,
        // not by the order of the calls.
        options.SetOption("K.M.N", 2);
        options.SetOption("K.L", 1);
        options.SetOption("Windows.MainWindow.Maximized", false);
        options.SetOption("Windows.MainWindow.State", QByteArray("AAAA/w=="));
        // A point is stored as two child keys, x and y, and a size as Height and Width. The case
        // of these names matters to files already saved.
        options.SetOption_Point("Windows.MainWindow.Position", QPoint(120, 80));
        options.SetOption_Size("Windows.MainWindow.Size", QSize(986, 650));
        options.SetOption("A.Text", QString("a < b & \"c\" \u00e9"));
        // Each added path goes to the front, so adding three, two, one gives File0 = one.
        options.AddRecentProject("/p/three.mosrp");
        options.AddRecentProject("/p/two.mosrp");
        options.AddRecentProject("/p/one.mosrp");
        QVERIFY(options.SaveOptions(path));

        // The file has no XML declaration, indents by four spaces and leaves quotes in text
        // unescaped. The eight recent slots are written even though only three are filled.
        const QByteArray expected =
            "<Options>\n"
            "    <A>\n"
            "        <Text>a &lt; b &amp; \"c\" \xc3\xa9</Text>\n"
            "    </A>\n"
            "    <K>\n"
            "        <L>1</L>\n"
            "        <M>\n"
            "            <N>2</N>\n"
            "        </M>\n"
            "    </K>\n"
            "    <RecentFiles>\n"
            "        <File0>/p/one.mosrp</File0>\n"
            "        <File1>/p/two.mosrp</File1>\n"
            "        <File2>/p/three.mosrp</File2>\n"
            "        <File3></File3>\n"
            "        <File4></File4>\n"
            "        <File5></File5>\n"
            "        <File6></File6>\n"
            "        <File7></File7>\n"
            "    </RecentFiles>\n"
            "    <Windows>\n"
            "        <MainWindow>\n"
            "            <Maximized>false</Maximized>\n"
            "            <Position>\n"
            "                <x>120</x>\n"
            "                <y>80</y>\n"
            "            </Position>\n"
            "            <Size>\n"
            "                <Height>650</Height>\n"
            "                <Width>986</Width>\n"
            "            </Size>\n"
            "            <State>AAAA/w==</State>\n"
            "        </MainWindow>\n"
            "    </Windows>\n"
            "</Options>\n";
        QCOMPARE(ReadFile(path), expected);

        // A fresh object, so the values below can only come from the file.
        Core::MosaroOptions loaded;
        QVERIFY(loaded.LoadOptions(path));
        QCOMPARE(loaded.GetRecentProjects(),
                 QStringList({"/p/one.mosrp", "/p/two.mosrp", "/p/three.mosrp"}));
        // The file holds no types: the number 1 comes back as the string "1", and callers convert
        // it themselves.
        QCOMPARE(loaded.GetOption("K.L"), QVariant(QString("1")));
        QCOMPARE(loaded.GetOption("K.M.N"), QVariant(QString("2")));
        QCOMPARE(loaded.GetOption("A.Text").toString(), QString("a < b & \"c\" \u00e9"));
        QCOMPARE(loaded.GetOption_Point("Windows.MainWindow.Position"), QPoint(120, 80));
        QCOMPARE(loaded.GetOption("Windows.MainWindow.Maximized").toBool(), false);
        // Empty slots are not read back as keys.
        QVERIFY(!loaded.GetOptionMap().contains("RecentFiles.File3"));
        QVERIFY(loaded.GetOptionMap().contains("RecentFiles.File2"));
    }

    void loadRefusesOtherFilesAndKeepsTheMap()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Mosaro.cfg");
        Core::MosaroOptions options;
        options.SetOption("Keep.Me", "yes");
        const auto before = options.GetOptionMap();

        // Well-formed XML with a valid recent file inside, but under another root element.
        WriteFile(path, "<Settings><RecentFiles><File0>/x.mosrp</File0></RecentFiles></Settings>");
        QVERIFY(!options.LoadOptions(path));
        // The root is right, but Broken is never closed, so the parser fails part of the way in.
        WriteFile(path, "<Options><Broken></Options>");
        QVERIFY(!options.LoadOptions(path));
        QVERIFY(!options.LoadOptions(dir.filePath("missing.cfg")));
        // Compared after all three refusals: a failed load must neither clear the map nor leave
        // part of a document in it.
        QCOMPARE(options.GetOptionMap(), before);
        QVERIFY(options.GetRecentProjects().isEmpty());
    }

    void loadReadsTextsAsTheyStand()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Mosaro.cfg");
        // One document for several cases: a coordinate that is no number, one with a leading
        // blank, an empty File0, a missing File2, and an attribute and a comment in an unknown
        // element.
        WriteFile(path, "<Options><Windows><X><Position><x>abc</x><y> 7</y></Position></X></Windows>"
                        "<RecentFiles><File0></File0><File1>/b.mosrp</File1><File3>/d.mosrp</File3>"
                        "</RecentFiles><Unknown a=\"1\"><!-- note --><Deep>v</Deep></Unknown></Options>");
        Core::MosaroOptions options;
        QVERIFY(options.LoadOptions(path));
        // Not a whole number: 0, not the default.
        QCOMPARE(options.GetOption_Point("Windows.X.Position", QPoint(5, 5)), QPoint(0, 7));
        // The stored text keeps its blank, although reading it as a coordinate gave 7.
        QCOMPARE(options.GetOption("Windows.X.Position.y").toString(), QString(" 7"));
        // Gaps in the recent files close up.
        QCOMPARE(options.GetRecentProjects(), QStringList({"/b.mosrp", "/d.mosrp"}));
        // Unknown keys are kept for the next save.
        QCOMPARE(options.GetOption("Unknown.Deep").toString(), QString("v"));
    }

    void setOptionIgnoresEmptyKeysAndBranchesMatchPrefixes()
    {
        Core::MosaroOptions options;
        options.SetOption("", 5);
        QVERIFY(options.GetOptionMap().isEmpty());
        options.SetOption("Windows.MainWindow.Size.Width", 10);
        // A branch is matched as a plain, case-sensitive text prefix, not by whole elements, so
        // "Windows.Main" is found in "Windows.MainWindow.Size.Width".
        QVERIFY(options.ContainsOptionBranch("Windows.Main"));
        QVERIFY(options.ContainsOptionBranch("Windows.MainWindow"));
        QVERIFY(!options.ContainsOptionBranch("Windows.TextViewerDlg"));
        QVERIFY(!options.ContainsOptionBranch("windows"));
        QCOMPARE(options.GetOption("Missing", 42).toInt(), 42);
    }

    void recentProjectsKeepEightMostRecentFirst()
    {
        Core::MosaroOptions options;
        for (int i = 1; i <= 8; ++i)
            options.AddRecentProject(QString("/p/%1.mosrp").arg(i));
        // The ninth path pushes out the oldest, /p/1, which leaves 9 down to 2.
        options.AddRecentProject("/p/9.mosrp");
        QStringList expected;
        for (int i = 9; i >= 2; --i)
            expected << QString("/p/%1.mosrp").arg(i);
        QCOMPARE(options.GetRecentProjects(), expected);

        // A path already listed moves to the front; the comparison is exact.
        options.AddRecentProject("/p/5.mosrp");
        // The list was 5, 9, 8, 7, 6, 4, 3, 2. This path differs from /p/9 only in case, so it
        // counts as new and 2 drops off the end.
        options.AddRecentProject("/P/9.mosrp");
        QCOMPARE(options.GetRecentProjects().size(), 8);
        QCOMPARE(options.GetRecentProjects().mid(0, 3),
                 QStringList({"/P/9.mosrp", "/p/5.mosrp", "/p/9.mosrp"}));
        QCOMPARE(options.GetRecentProjects().count("/p/5.mosrp"), 1);
    }

    void saveFailureIsReported()
    {
        QTemporaryDir dir;
        Core::MosaroOptions options;
        options.SetOption("A", 1);
        // The save does not create the missing folder.
        QVERIFY(!options.SaveOptions(dir.filePath("NoSuchFolder/Mosaro.cfg")));
        // The save hook has run all the same.
        QVERIFY(options.GetOptionMap().contains("RecentFiles.File0"));
    }

    void windowStateRestoresWhatIsStored()
    {
        // Windows restore their state while they are set up, before they are shown.
        QMainWindow window;
        window.setGeometry(50, 60, 300, 200);
        // pos() includes any window frame while setGeometry() does not, so the reference is read
        // back instead of assuming 50, 60.
        const QPoint position = window.pos();

        Core::MosaroOptions options;
        // No branch: nothing changes.
        options.SetOption("Windows.TextViewer.Size.Width", 999);
        // The stored key belongs to the shorter name TextViewer, which must not count as a branch
        // of TextViewerDlg.
        options.LoadWindowState(&window, "TextViewerDlg");
        QCOMPARE(window.size(), QSize(300, 200));

        // Only the width: the rest keeps the window's values.
        options.SetOption("Windows.TextViewerDlg.Size.Width", 420);
        options.LoadWindowState(&window, "TextViewerDlg");
        QCOMPARE(window.size(), QSize(420, 200));
        QCOMPARE(window.pos(), position);
        QVERIFY(!(window.windowState() & Qt::WindowMaximized));

        // A stored maximised flag wins over position and size.
        options.SetOption("Windows.TextViewerDlg.Size.Height", 100);
        options.SetOption("Windows.TextViewerDlg.Maximized", "true");
        options.LoadWindowState(&window, "TextViewerDlg");
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        // The height of 100 is already stored but not applied while the flag says maximised.
        QCOMPARE(window.size(), QSize(420, 200));

        // A stored "false" removes the maximised state and applies the geometry.
        options.SetOption("Windows.TextViewerDlg.Maximized", "false");
        options.SetOption_Point("Windows.TextViewerDlg.Position", QPoint(70, 90));
        options.LoadWindowState(&window, "TextViewerDlg");
        QVERIFY(!(window.windowState() & Qt::WindowMaximized));
        QCOMPARE(window.pos(), QPoint(70, 90));

        // Saving stores position, size and flag under the name.
        QMainWindow other;
        // The window is never shown; saving has to work from the size set here.
        other.resize(321, 123);
        options.SaveWindowState(&other, "Other");
        QCOMPARE(options.GetOption_Size("Windows.Other.Size"), QSize(321, 123));
        QCOMPARE(options.GetOption("Windows.Other.Maximized").toString(), QString("false"));
        QVERIFY(options.GetOptionMap().contains("Windows.Other.Position.x"));
    }

    void configFileLiesInConfigBelowTheProgramFolder()
    {
        QCOMPARE(Core::MosaroOptions::GetConfigFile(), QCoreApplication::applicationDirPath() + "/Config/Mosaro.cfg");
    }
};

// The window test needs a QApplication, which this macro creates. As the class is defined in a
// .cpp file, its moc output has to be included below it.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
