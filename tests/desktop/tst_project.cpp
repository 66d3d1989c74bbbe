/*
 * Fixes the project file format in both directions. Saving is compared byte for byte with complete
 * documents, while loading is fed XML written by hand and judged by a one-line summary of the
 * settings or by the exact error message. Values such as overlap, region and colours count only
 * when their bit is set in the flags, for the writer as well as for the summary. The tests share
 * one temporary folder but build their own MosrProject objects, so nothing but files could pass
 * between them.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "core/MosrProject.h"

using Core::MosrProject;
using Core::MosrSettings;
namespace SettingFlag = Core::SettingFlag;

namespace
{

// Returns an empty array when the file cannot be opened, which no expected document equals.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates, so a name can be used again without remains of a longer earlier
// document. QVERIFY returns from this helper only, not from the test that called it.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// An invalid QColor would give "#000000" as its name, the same as black, so it is told apart here.
// name() leaves out alpha.
QString ColorText(const QColor& color)
{
    return color.isValid() ? color.name() : "invalid";
}

// What a load produced, in one line: rows, tray, then every flagged value.
QString Summary(const MosrSettings& settings)
{
    // Each row gets its own brackets, so an empty row stays visible: the rows {/a, /b} and {}
    // become "[/a,/b][]".
    QStringList rows;
    for (const QStringList& row : settings.rows)
        rows << "[" + row.join(",") + "]";
    QStringList parts{"rows " + rows.join(""), "tray [" + settings.trayFiles.join(",") + "]"};
    // The flags decide what is printed, not the values. A setting that the file left out is
    // therefore missing from the line instead of showing its default.
    if (settings.flags & SettingFlag::Overlap)
        parts << QString("overlap %1").arg(settings.overlap);
    if (settings.flags & SettingFlag::Region)
        parts << QString("region %1x%2").arg(settings.regionWidth).arg(settings.regionHeight);
    if (settings.flags & SettingFlag::Background)
        parts << "background " + ColorText(settings.background);
    if (settings.flags & SettingFlag::Transparency)
        parts << "transparency " + ColorText(settings.transparency);
    // Tested by flag as well, so a file that says false differs from one that says nothing.
    if (settings.flags & SettingFlag::StackImages)
        parts << QString("stack ") + (settings.stackImages ? "true" : "false");
    return parts.join("; ");
}

// Supplies the root element with the accepted type and version. Cases that are about the root
// itself write out the whole document instead.
QByteArray Project(const QByteArray& body, const QByteArray& settings = "<Settings/>")
{
    return "<Project type=\"MosaroProject\" version=\"1\">" + body + settings + "</Project>";
}

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data: the latter fills a
// table, and the former runs once for each of its rows.
class TestProject : public QObject
{
    Q_OBJECT

private:
    // Created with the test object and removed with it, so files of one test are still there when
    // the next one runs. File names are the only thing that keeps the tests apart.
    QTemporaryDir dir;

private slots:
    void saveWritesTheFileByteForByte_data()
    {
        // The number selects the settings that the test function builds; the table itself carries
        // only the bytes expected for them.
        QTest::addColumn<int>("variant");
        QTest::addColumn<QByteArray>("expected");

        // Covers the text rules: None and KeepEmpty are written as ordinary entries, a row without
        // entries becomes a bare Row element, &, < and > are escaped, and the accented letter is
        // stored as UTF-8. Colours come out as lower-case #rrggbb.
        QTest::newRow("rows, tray, region and colours")
            << 0
            << QByteArray("<Project type=\"MosaroProject\" version=\"1\">\n"
                          "    <Rows>\n"
                          "        <Row>\n"
                          "            <File>/img/a.png</File>\n"
                          "            <File>None</File>\n"
                          "        </Row>\n"
                          "        <Row/>\n"
                          "        <Row>\n"
                          "            <File>KeepEmpty</File>\n"
                          "            <File>/img/b &amp; &lt;c&gt; \xc3\xa9.png</File>\n"
                          "        </Row>\n"
                          "    </Rows>\n"
                          "    <Tray>\n"
                          "        <File>/img/t.png</File>\n"
                          "    </Tray>\n"
                          "    <Settings>\n"
                          "        <Region>\n"
                          "            <Width>100</Width>\n"
                          "            <Height>50</Height>\n"
                          "        </Region>\n"
                          "        <Background>#0a0b0c</Background>\n"
                          "        <Transparency>#ff00ff</Transparency>\n"
                          "        <StackImages>false</StackImages>\n"
                          "    </Settings>\n"
                          "</Project>\n");
        // A negative overlap is written as it is. The tray element stays even though the tray is
        // empty.
        QTest::newRow("overlap, empty tray") << 1
                                             << QByteArray("<Project type=\"MosaroProject\" version=\"1\">\n"
                                                           "    <Rows>\n"
                                                           "        <Row>\n"
                                                           "            <File>/a.png</File>\n"
                                                           "        </Row>\n"
                                                           "    </Rows>\n"
                                                           "    <Tray/>\n"
                                                           "    <Settings>\n"
                                                           "        <Overlap>-3</Overlap>\n"
                                                           "        <StackImages>true</StackImages>\n"
                                                           "    </Settings>\n"
                                                           "</Project>\n");
        // Variant 2 matches neither branch of the test function, so an untouched project is saved.
        // The three sections are still written, and saving does not insist on rows, whereas
        // loading refuses a file without them.
        QTest::newRow("nothing given") << 2
                                       << QByteArray("<Project type=\"MosaroProject\" version=\"1\">\n"
                                                     "    <Rows/>\n"
                                                     "    <Tray/>\n"
                                                     "    <Settings/>\n"
                                                     "</Project>\n");
    }

    void saveWritesTheFileByteForByte()
    {
        QFETCH(int, variant);
        QFETCH(QByteArray, expected);

        MosrProject project;
        // A reference, so the changes below go into the project that is saved.
        MosrSettings& settings = project.settings;
        if (variant == 0)
        {
            settings.AddRow({"/img/a.png", "None"});
            settings.AddRow({});
            settings.AddRow({"KeepEmpty", QString::fromUtf8("/img/b & <c> \xc3\xa9.png")});
            settings.AddTrayFile("/img/t.png");
            settings.regionWidth = 100;
            settings.regionHeight = 50;
            settings.background = QColor(10, 11, 12, 128); // alpha is not stored
            settings.transparency = QColor("#FF00FF");
            settings.overlap = 7; // not flagged: not written
            // Values are written only for the bits set here. Setting a field without its bit, like
            // the overlap of 7 above, leaves no trace in the file.
            settings.flags |= SettingFlag::Region | SettingFlag::Background | SettingFlag::Transparency |
                              SettingFlag::StackImages;
        }
        else if (variant == 1)
        {
            settings.AddRow({"/a.png"});
            settings.overlap = -3;
            settings.stackImages = true;
            settings.flags |= SettingFlag::Overlap | SettingFlag::StackImages;
        }

        // One file per variant, so a save that wrote nothing could not be hidden by the file of an
        // earlier row.
        const QString path = dir.filePath(QString("save%1.mosrp").arg(variant));
        QVERIFY(project.SaveProject(path));
        QCOMPARE(ReadFile(path), expected);
    }

    void saveFailureKeepsTheOldFile()
    {
        // The message names the file and the reason.
        MosrProject project;
        // The parent folder does not exist, and the save is expected to fail rather than create
        // it.
        const QString missing = dir.filePath("NoSuchFolder/p.mosrp");
        QVERIFY(!project.SaveProject(missing));
        QCOMPARE(project.GetLastError(),
                 QString("Unable to write the project file %1 (No such file or directory)").arg(missing));

        // A path that cannot be replaced (a folder) is reported and left alone.
        const QString folder = dir.filePath("folder.mosrp");
        QVERIFY(QDir().mkdir(folder));
        // A new object, so the message checked below cannot be left over from the first failure.
        MosrProject second;
        QVERIFY(!second.SaveProject(folder));
        QCOMPARE(second.GetLastError(),
                 QString("Unable to write the project file %1 (Filename refers to a directory)").arg(folder));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void saveAndLoadGiveTheSameRecord()
    {
        MosrProject saved;
        // The markers None and KeepEmpty must come back as they are, in their positions; a
        // position lost here would shift the images after it.
        saved.settings.AddRow({"/x/1.png", "None", "KeepEmpty"});
        saved.settings.AddRow({"/x/2.png"});
        saved.settings.AddTrayFile("/x/t1.png");
        saved.settings.AddTrayFile("/x/t2.png");
        saved.settings.overlap = 12;
        saved.settings.background = QColor(1, 2, 3);
        saved.settings.flags |= SettingFlag::Overlap | SettingFlag::Background;
        const QString path = dir.filePath("roundtrip.mosrp");
        QVERIFY(saved.SaveProject(path));

        MosrProject loaded;
        // On failure the loader's own message is printed with the test result.
        QVERIFY2(loaded.LoadProject(path), qPrintable(loaded.GetLastError()));
        QCOMPARE(loaded.settings.rows, saved.settings.rows);
        QCOMPARE(loaded.settings.trayFiles, saved.settings.trayFiles);
        QCOMPARE(loaded.settings.flags, saved.settings.flags);
        QCOMPARE(loaded.settings.overlap, 12);
        QCOMPARE(loaded.settings.background, QColor(1, 2, 3));
        // Settings that are not in the file keep their initial values: -1 for the region and an
        // invalid colour.
        QCOMPARE(loaded.settings.regionWidth, -1);
        QVERIFY(!loaded.settings.transparency.isValid());
        // The width is the length of the longest row and the height the number of rows: rows of 3
        // and 1 entries give 3 x 2.
        QCOMPARE(loaded.GetGridSize(), QSize(3, 2));
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("result"); // the summary of the settings, or the message

        const QString appDir = QCoreApplication::applicationDirPath();
        // The smallest body that loads, for the cases that are about settings or the tray.
        const QByteArray oneRow = "<Rows><Row><File>/a.png</File></Row></Rows>";

        // Accepted files.
        QTest::newRow("rows without settings") << QByteArray("<Project type=\"MosaroProject\" version=\"01\">"
                                                             "<Rows><Row><File>/a.png</File></Row></Rows></Project>")
                                               << "rows [/a.png]; tray []";
        // The order of the attributes and an XML declaration make no difference.
        QTest::newRow("attributes in the other order")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project version=\"1\" type=\"MosaroProject\">" +
                          oneRow + "</Project>")
            << "rows [/a.png]; tray []";
        // An empty row is kept as a row of its own, so the rows after it keep their position in
        // the grid.
        QTest::newRow("empty row counts") << Project("<Rows><Row/><Row><File>None</File></Row></Rows>")
                                          << "rows [][None]; tray []";
        // An element holding only a comment is not treated like an empty one, which is refused
        // further down. In a row it vanishes and KeepEmpty becomes the first entry; in the tray it
        // yields an empty name.
        QTest::newRow("comment in a row entry is skipped, in the tray it is empty")
            << Project("<Rows><Row><File><!--c--></File><File>KeepEmpty</File></Row></Rows>"
                       "<Tray><File><!--c--></File><File>/t.png</File></Tray>")
            << "rows [KeepEmpty]; tray [,/t.png]";
        // The token is replaced by the program folder for grid rows; in the tray it stays as plain
        // text.
        QTest::newRow("program folder token in rows only")
            << Project("<Rows><Row><File>@MR_DIR/img/a.png</File></Row></Rows>"
                       "<Tray><File>@MR_DIR/t.png</File></Tray>")
            << "rows [" + appDir + "/img/a.png]; tray [@MR_DIR/t.png]";
        QTest::newRow("CDATA entry") << Project("<Rows><Row><File><![CDATA[/a&b.png]]></File></Row></Rows>")
                                     << "rows [/a&b.png]; tray []";
        // Twelve hex digits are four per channel: 0000, FFff, 0000 is pure green, shortened to
        // #00ff00. StackImages is true for "no", since this text is not "false".
        QTest::newRow("all settings")
            << Project(oneRow, "<Settings><Region><Width>6</Width><Height>7</Height></Region>"
                               "<Background>red</Background><Transparency>#0000FFff0000</Transparency>"
                               "<StackImages>no</StackImages></Settings>")
            << "rows [/a.png]; tray []; region 6x7; background #ff0000; transparency #00ff00; stack true";
        // "false" is recognised in any case. With three digits each one is doubled, so #abc
        // becomes #aabbcc. The summary has its own fixed order, whatever the order in the file.
        QTest::newRow("stack false in capitals, short colour")
            << Project(oneRow, "<Settings><StackImages>FALSE</StackImages><Background>#abc</Background>"
                               "</Settings>")
            << "rows [/a.png]; tray []; background #aabbcc; stack false";
        // A region needs both sides. As the incomplete one is dropped, it does not clash with the
        // overlap next to it.
        QTest::newRow("region without height stays unset")
            << Project(oneRow, "<Settings><Region><Width>6</Width></Region><Overlap>3</Overlap></Settings>")
            << "rows [/a.png]; tray []; overlap 3";
        // Without text the setting is skipped, where unusable text such as "abc" would make the
        // load fail.
        QTest::newRow("empty setting element counts as absent")
            << Project(oneRow, "<Settings><Overlap/><Background><!--x--></Background></Settings>")
            << "rows [/a.png]; tray []";
        // The reader keeps each row at its own length and does not fill up the short ones.
        QTest::newRow("rows of different lengths")
            << Project("<Rows><Row><File>/a</File><File>/b</File><File>/c</File></Row><Row><File>/d</File></Row>"
                       "<Row><File>/e</File><File>/f</File><File>/g</File><File>/h</File></Row></Rows>")
            << "rows [/a,/b,/c][/d][/e,/f,/g,/h]; tray []";

        // Refused files.
        QTest::newRow("not XML") << QByteArray("<Project type=\"MosaroProject\" version=\"1\">")
                                 << "Unable to read the project file";
        // The names of the root element and of the type are compared with case.
        QTest::newRow("root in other case") << QByteArray("<project type=\"MosaroProject\" version=\"1\"/>")
                                            << "The selected file is not a valid Mosaro project";
        QTest::newRow("type in other case") << QByteArray("<Project type=\"mosaroProject\" version=\"1\"/>")
                                            << "The selected file is not a valid Mosaro project";
        QTest::newRow("type missing") << QByteArray("<Project version=\"1\"/>")
                                      << "The selected file is not a valid Mosaro project";
        // These documents have no rows either, yet the version is what gets reported, so it is
        // checked before the rows.
        QTest::newRow("version 2") << QByteArray("<Project type=\"MosaroProject\" version=\"2\"/>")
                                   << "The project file version doesn't match the current version";
        // Refused although "01" is accepted above: the version is read as a whole number, and 1.0
        // is not one.
        QTest::newRow("version 1.0") << QByteArray("<Project type=\"MosaroProject\" version=\"1.0\"/>")
                                     << "The project file version doesn't match the current version";
        QTest::newRow("version missing") << QByteArray("<Project type=\"MosaroProject\"/>")
                                         << "The project file version doesn't match the current version";
        QTest::newRow("no rows") << Project("") << "No input rows have been specified";
        QTest::newRow("rows without row") << Project("<Rows/>") << "No input rows have been specified";
        QTest::newRow("empty file in a row") << Project("<Rows><Row><File/></Row></Rows>")
                                             << "Unable to read an input row";
        // Blanks alone count as empty.
        QTest::newRow("blank file in a row") << Project("<Rows><Row><File>   </File></Row></Rows>")
                                             << "Unable to read an input row";
        // The tray shares the message of the rows.
        QTest::newRow("empty file in the tray") << Project(oneRow + "<Tray><File></File></Tray>")
                                                << "Unable to read an input row";
        // Text that is no number is reported as an overlap that is too small, not as a syntax
        // error.
        QTest::newRow("overlap not a number")
            << Project(oneRow, "<Settings><Overlap>abc</Overlap></Settings>") << "The overlap is too small";
        // Both settings are complete and valid by themselves; only their combination is refused.
        QTest::newRow("overlap and region")
            << Project(oneRow, "<Settings><Overlap>3</Overlap><Region><Width>9</Width><Height>9</Height>"
                               "</Region></Settings>")
            << "Overlap and region cannot be used at the same time";
        QTest::newRow("five hex digits") << Project(oneRow, "<Settings><Background>#12345</Background></Settings>")
                                         << "The background color is invalid";
        // QColor itself would accept eight digits as a colour with alpha, so the project reader is
        // stricter than Qt here, as it is with "transparent" below.
        QTest::newRow("alpha colour") << Project(oneRow, "<Settings><Background>#ff112233</Background></Settings>")
                                      << "The background color is invalid";
        QTest::newRow("transparent keyword")
            << Project(oneRow, "<Settings><Background>transparent</Background></Settings>")
            << "The background color is invalid";
        // Colour text is not trimmed, so a blank in front of a known name makes it invalid.
        QTest::newRow("leading blank")
            << Project(oneRow, "<Settings><Transparency> red</Transparency></Settings>")
            << "The transparency key color is invalid";
    }

    void load()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, result);

        // The same name for each row of the table; every run overwrites the file.
        const QString path = dir.filePath("load.mosrp");
        WriteFile(path, xml);
        MosrProject project;
        // One column serves both outcomes. If a file that should load is refused, or the reverse,
        // the summary and the message differ and the comparison shows what came instead.
        if (project.LoadProject(path))
            QCOMPARE(Summary(project.settings), result);
        else
            QCOMPARE(project.GetLastError(), result);
    }

    void loadOfAMissingFileFails()
    {
        MosrProject project;
        QVERIFY(!project.LoadProject(dir.filePath("missing.mosrp")));
        // A file that cannot be opened has its own message, different from the one for a file that
        // is no valid XML.
        QCOMPARE(project.GetLastError(), QString("Unable to open the project file"));
    }
};

// No widget is used, so a QCoreApplication is enough; the application object is needed for
// applicationDirPath().
QTEST_GUILESS_MAIN(TestProject)
#include "tst_project.moc"
