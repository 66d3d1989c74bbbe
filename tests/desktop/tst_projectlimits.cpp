#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "MainWndTestSupport.h"
#include "ProjectFixtures.h"
#include "core/MosrProject.h"
#include "engine/ImageCellEngine.h"

using namespace CellTest;
using namespace MainWndTest;
using ProjectFixtures::Verdict;

namespace
{

// Catches a loop or a quadratic reader only: far above the processor time that any of these
// files takes (the slowest, 10,000 tiles through the window, takes seconds), far below the hours
// that a quadratic reader would take. Processor time, unlike wall time, does not grow when the
// machine is busy; a read that blocks is caught apart (see FifoRescuer).
constexpr double ProcessorBoundSeconds = 120.0;

// Tiles of the large project opened through the window, where every tile becomes a cell with
// a thumbnail; the reader alone is given the full size of a very large real project.
constexpr int LargeWindowTiles = 10000;
constexpr int LargeReaderTiles = 100000;

const QString LoadError = QStringLiteral("An error occurred while loading the project:\n\n");

using Encoding = QStringConverter::Encoding;

// The text with the encoding named in its declaration, in that encoding without a byte order
// mark. UTF-32 is written unit by unit, so that an unpaired surrogate stays one (the text holds
// no surrogate pairs).
QByteArray Encode(QString text, const QString& name, Encoding encoding)
{
    if (!name.isEmpty())
        text.replace("encoding=\"UTF-8\"", QString("encoding=\"%1\"").arg(name));
    if (encoding != Encoding::Utf32LE && encoding != Encoding::Utf32BE)
        return QStringEncoder(encoding)(text);
    QByteArray bytes;
    for (const QChar unit : text)
    {
        const char32_t value = unit.unicode();
        const char little[4] = {char(value & 0xff), char(value >> 8), 0, 0};
        const char big[4] = {0, 0, char(value >> 8), char(value & 0xff)};
        bytes.append(encoding == Encoding::Utf32LE ? little : big, 4);
    }
    return bytes;
}

QString ExpectedMessage(Verdict verdict, const QString& path)
{
    return QString::fromStdString(ProjectFixtures::Message(verdict, QFileInfo(path).size(), "Unable to read the project file"));
}

// Processor time of the whole test program, the loader's threads included, in seconds.
double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Frees a reader that opened the FIFO and waits there for a writer, and remembers that it had
// to: a sound reader looks at the file and never opens it. Only a reader that holds the FIFO
// open lets a writer open it without waiting, so the rescue never touches a sound run, however
// slow the machine is.
class FifoRescuer
{
public:
    explicit FifoRescuer(const std::string& path)
        : thread([this, path] {
              std::unique_lock<std::mutex> lock(mutex);
              while (!condition.wait_for(lock, std::chrono::milliseconds(100), [this] { return done; }))
              {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                  {
                      rescued = true;
                      ::close(fd);
                  }
              }
          })
    {
    }
    ~FifoRescuer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        condition.notify_all();
        thread.join();
    }

    bool Rescued() const { return rescued; }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::atomic<bool> rescued{false};
    std::thread thread;
};

// Runs the command as a user would and fails when it takes more processor time than the bound.
void TriggerWithinBound(QAction* action)
{
    const double start = ProcessorSeconds();
    action->trigger();
    const double seconds = ProcessorSeconds() - start;
    QVERIFY2(seconds < ProcessorBoundSeconds, qPrintable(QString("took %1 s of processor time").arg(seconds)));
}

void RemoveFixture(const QString& path)
{
    if (path.startsWith("/dev/"))
        return;
    if (QFileInfo(path).isDir())
        QDir().rmdir(path);
    else
        QFile::remove(path);
}

} // namespace

class TestProjectLimits : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString tile;
    QString startProject;

    Engine::ImageCellEngine& engine() { return g_Core->GetCellEngine(); }

    QStringList Recent() const { return g_Core->GetOptions().GetRecentProjects(); }

    // What a load may change, one line per part, for a comparison that shows the difference.
    QStringList State(TestWnd& window)
    {
        Core::MosrSettings settings;
        window.FillMosrSettings(settings);
        QStringList menu;
        for (QAction* action : window.ui.menOpenRecent->actions())
            menu << action->text() + " " + action->shortcut().toString() + (action->isVisible() ? "" : " hidden");
        QStringList gridRows, trayRows;
        for (const QStringList& row : window.ui.imageGrid->GetRowFilenames())
            gridRows << row.join(",");
        for (const QStringList& row : window.ui.imageTray->GetRowFilenames())
            trayRows << row.join(",");
        return {"title " + window.windowTitle(),
                "grid " + gridRows.join(" | "),
                "tray " + trayRows.join(" | "),
                QString("settings flags %1 overlap %2 region %3x%4 background %5 transparency %6 stack %7")
                    .arg(settings.flags)
                    .arg(settings.overlap)
                    .arg(settings.regionWidth)
                    .arg(settings.regionHeight)
                    .arg(settings.background.name(), settings.transparency.name())
                    .arg(settings.stackImages),
                "recent " + Recent().join(", "),
                "menu " + menu.join(", ")};
    }

    // A window as a user has it after opening a project: grid, tray, settings and recent list.
    void OpenStartProject(TestWnd& window, DialogWatcher& watcher)
    {
        window.openFileAnswers << startProject;
        window.ui.actProjectOpen->trigger();
        QVERIFY(watcher.seen.isEmpty());
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 2);
        QCOMPARE(Recent(), QStringList({startProject}));
    }

    // Opens path with File > Open project and checks the failed load: its message, the time
    // it took, and a window as it was before.
    void VerifyRefusedOpen(TestWnd& window, DialogWatcher& watcher, const QString& path, const QString& message)
    {
        const QStringList before = State(window);
        window.openFileAnswers << path;
        TriggerWithinBound(window.ui.actProjectOpen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(watcher.seen.size(), 1);
        QCOMPARE(watcher.Last().icon, int(QMessageBox::Critical));
        QCOMPARE(watcher.Last().text, LoadError + message);
        QCOMPARE(StatusField(window), "An error occurred while loading the project: " + message);
        QCOMPARE(State(window), before);
        QVERIFY(window.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        tile = WriteImage(dir.path(), "tile.png", QColor(40, 120, 200), 8, 6);
        const QByteArray file = "<File>" + tile.toUtf8() + "</File>";
        startProject = WriteBytes(dir.path(), "start.mosrp",
                                  "<Project type=\"MosaroProject\" version=\"1\"><Rows><Row>" + file +
                                      "<File>None</File></Row><Row><File>KeepEmpty</File>" + file +
                                      "</Row></Rows><Tray>" + file +
                                      "</Tray><Settings><Region><Width>10</Width><Height>12</Height></Region>"
                                      "<Background>#102030</Background><StackImages>true</StackImages>"
                                      "</Settings></Project>");
    }

    void init()
    {
        engine().ClearBasket();
        engine().ClearTray();
        g_Core->GetOptions() = Core::MosaroOptions();
    }

    void openProjectFiles_data()
    {
        QTest::addColumn<int>("index");
        const auto& cases = ProjectFixtures::Cases();
        for (int i = 0; i < int(cases.size()); ++i)
            QTest::newRow(cases[size_t(i)].name.c_str()) << i;
    }

    // Every file of the table opened as a user would: the refused ones fail at once with their
    // reason and leave the window as it was, the others load.
    void openProjectFiles()
    {
        QFETCH(int, index);
        const ProjectFixtures::Case& fixture = ProjectFixtures::Cases()[size_t(index)];
        const QString path = QString::fromStdString(ProjectFixtures::PathOf(fixture, dir.path().toStdString()));
        QVERIFY(fixture.make(path.toStdString(), tile.toStdString()));
        const auto cleanup = qScopeGuard([&path] { RemoveFixture(path); });
        std::unique_ptr<FifoRescuer> fifoRescuer;
        if (fixture.kind == ProjectFixtures::Kind::Fifo)
            fifoRescuer = std::make_unique<FifoRescuer>(path.toStdString());

        TestWnd window;
        DialogWatcher watcher;
        OpenStartProject(window, watcher);

        if (fixture.verdict != Verdict::Accepted)
        {
            VerifyRefusedOpen(window, watcher, path, ExpectedMessage(fixture.verdict, path));
            QVERIFY2(!fifoRescuer || !fifoRescuer->Rescued(), "the reader waited on the FIFO for a writer");
            return;
        }

        window.openFileAnswers << path;
        TriggerWithinBound(window.ui.actProjectOpen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(watcher.seen.size(), 0);
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(), QList<QStringList>({{tile, tile}}));
        QVERIFY(window.ui.chkUseOverlap->isChecked());
        QCOMPARE(window.ui.txtOverlap->value(), 2);
        QCOMPARE(Recent(), QStringList({path, startProject}));
    }

    // The recent list names a file that has become a FIFO since, and then a device: opening
    // the entry fails at once and changes nothing.
    void recentEntryThatIsNoLongerARegularFile()
    {
        TestWnd window;
        DialogWatcher watcher;
        const QString copy = dir.filePath("recent.mosrp");
        const QString device = dir.filePath("recent-device.mosrp");
        QVERIFY(QFile::copy(startProject, copy));
        QVERIFY(QFile::link("/dev/zero", device));
        QString error;
        QVERIFY2(window.LoadProjectFrom(copy, &error), qPrintable(error));
        QVERIFY2(window.LoadProjectFrom(startProject, &error), qPrintable(error));
        g_Core->GetOptions().AddRecentProject(device);
        window.CreateOpenRecentActions();
        QCOMPARE(window.GetRecentProjectActions().size(), 3);

        QVERIFY(QFile::remove(copy));
        QCOMPARE(mkfifo(copy.toLocal8Bit().constData(), 0600), 0);
        FifoRescuer fifoRescuer(copy.toStdString());
        for (const QString& entry : {copy, device})
        {
            watcher.seen.clear();
            const QStringList before = State(window);
            QAction* action = nullptr;
            for (QAction* candidate : window.GetRecentProjectActions())
                if (candidate->data().toString() == entry)
                    action = candidate;
            QVERIFY(action);

            TriggerWithinBound(action);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(watcher.seen.size(), 1);
            QCOMPARE(watcher.Last().text, LoadError + "The project file is not a regular file");
            QCOMPARE(State(window), before);
        }
        QVERIFY2(!fifoRescuer.Rescued(), "the reader waited on the FIFO for a writer");
    }

    void markupCountsWhereAParserSeesIt_data()
    {
        using ProjectFixtures::Detail::Attributes;
        using ProjectFixtures::Detail::Project;
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // empty when the project loads

        const std::string file = tile.toStdString();
        const QString tooMany = "The project file has an element with more than 64 attributes";
        const QString doctype = "The project file contains a document type declaration";
        // Markup inside comments, processing instructions and CDATA sections is text.
        const std::string hidden = "<!DOCTYPE Project><Note" + Attributes(100) + "/>";
        const std::string hiders = "<!-- " + hidden + " --><?note " + hidden + " ?><Note><![CDATA[" + hidden +
                                   "]]></Note>";
        std::string inProlog = Project(file);
        inProlog.insert(inProlog.find('\n') + 1, "<!-- <!DOCTYPE Project> -->\n<?note <!DOCTYPE Project>?>\n");
        std::string doctypeAfterComment = Project(file);
        doctypeAfterComment.insert(doctypeAfterComment.find('\n') + 1, "<!-- a comment -->\n<!DOCTYPE Project>\n");
        // Quoted values that hold "=", ">" and the other quote: one attribute each.
        std::string quoted;
        for (int i = 0; i < 31; ++i)
            quoted += " q" + std::to_string(i) + "=\"a='b'>\" r" + std::to_string(i) + "='c=\"d\">'";

        QTest::newRow("markup in comments, instructions and CDATA")
            << QByteArray::fromStdString(Project(file, "", "", hiders)) << QString();
        QTest::newRow("markup in comments and instructions of the prolog")
            << QByteArray::fromStdString(inProlog) << QString();
        QTest::newRow("doctype after a comment") << QByteArray::fromStdString(doctypeAfterComment) << doctype;
        QTest::newRow("quoted values at the limit")
            << QByteArray::fromStdString(Project(file, quoted)) << QString();
        QTest::newRow("quoted values over the limit")
            << QByteArray::fromStdString(Project(file, quoted + " x=''")) << tooMany;
        QTest::newRow("inner element at the limit")
            << QByteArray::fromStdString(Project(file, "", "", "<Note" + Attributes(64) + "/>")) << QString();
        QTest::newRow("inner element over the limit")
            << QByteArray::fromStdString(Project(file, "", "", "<Note" + Attributes(65) + "/>")) << tooMany;

        // Files in UTF-16, with a byte order mark or without, are counted by their characters:
        // each of "\u3d3c" is the bytes of "<=" in UTF-16.
        std::string lookalikes = "<Note>";
        for (int i = 0; i < 100; ++i)
            lookalikes += "\u3d3c";
        lookalikes += "</Note>";
        const auto utf16 = [](std::string text, const std::string& name, QStringConverter::Encoding encoding,
                              QStringConverter::Flags flags) {
            text.replace(text.find("UTF-8"), 5, name);
            return QByteArray(QStringEncoder(encoding, flags)(QString::fromStdString(text)));
        };
        QTest::newRow("UTF-16 at the limit") << utf16(Project(file, Attributes(62), "", lookalikes), "UTF-16",
                                                      QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                                             << QString();
        QTest::newRow("UTF-16 over the limit") << utf16(Project(file, Attributes(63)), "UTF-16BE",
                                                        QStringConverter::Utf16BE, QStringConverter::Flag::Default)
                                               << tooMany;

        // An unpaired surrogate stays one character for Qt's reader, in UTF-16 and in UTF-32: the
        // "?>" that it would make in UTF-8 ends no instruction. Before the root, such an
        // instruction opens a quote that would hide the root's attributes from a scan that reads
        // "?>"; in the tray, it holds a document type that would refuse a good project.
        const auto withInstruction = [](std::string text, const QString& instruction, bool inProlog) {
            QString result = QString::fromStdString(text);
            const qsizetype at = inProlog ? result.indexOf('\n') + 1 : result.indexOf("<Tray>") + 6;
            return result.insert(at, instruction);
        };
        const QString lone = QString("<?pi ") + QChar(0xD800) + "><X a=\"?>\n";
        const QString loneLow = QString("<?pi ") + QChar(0xDC00) + "><!DOCTYPE X>?>";
        const QString hiding = withInstruction(Project(file, Attributes(63)), lone, true);
        const QString shown = withInstruction(Project(file), loneLow, false);
        for (const auto& [name, encoding] : {std::pair("UTF-16LE", Encoding::Utf16LE), std::pair("UTF-16BE", Encoding::Utf16BE),
                                             std::pair("UTF-32LE", Encoding::Utf32LE), std::pair("UTF-32BE", Encoding::Utf32BE)})
        {
            QTest::newRow(qPrintable(QString("%1 unpaired surrogate hiding attributes").arg(name)))
                << Encode(hiding, name, encoding) << tooMany;
            QTest::newRow(qPrintable(QString("%1 unpaired surrogate in an instruction").arg(name)))
                << Encode(shown, name, encoding) << QString();
        }

        // The encoding that the declaration names decodes the whole file again, and the reader goes
        // on at the same character after it: here the body is in the other byte order.
        std::string body = Project(file, Attributes(63));
        const std::string declaration = body.substr(0, body.find('\n'));
        body.erase(0, declaration.size());
        QTest::newRow("UTF-16LE declaring UTF-16BE over the limit")
            << Encode(QString::fromStdString(declaration), "UTF-16BE", Encoding::Utf16LE) +
                   Encode(QString::fromStdString(body), "", Encoding::Utf16BE)
            << tooMany;
        // A declaration of n bytes in UTF-8 ends at the n-th character, which is at byte 2n in UTF-16.
        const QByteArray utf8Declaration = QByteArray::fromStdString(declaration).replace("UTF-8", "UTF-16LE");
        QTest::newRow("UTF-8 declaring UTF-16LE over the limit")
            << utf8Declaration + QByteArray(utf8Declaration.size(), ' ') +
                   Encode(QString::fromStdString(body), "", Encoding::Utf16LE)
            << tooMany;
    }

    // What the reader looks for before Qt's XML reader sees the file is found where a parser
    // finds it: markup in comments, instructions, CDATA sections and quoted values counts for
    // nothing, attributes of inner elements and of files in UTF-16 count exactly.
    void markupCountsWhereAParserSeesIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = WriteBytes(dir.path(), "markup.mosrp", content);
        const auto cleanup = qScopeGuard([&path] { QFile::remove(path); });

        Core::MosrProject project;
        const bool loaded = project.LoadProject(path);
        QCOMPARE(project.GetLastError(), message);
        QCOMPARE(loaded, message.isEmpty());
        if (loaded)
        {
            QCOMPARE(project.settings.rows, QList<QStringList>({{tile, tile}}));
            QCOMPARE(project.settings.overlap, 2);
        }
    }

    // A very large project loads through the window, every tile in place.
    void largeProjectLoadsThroughTheWindow()
    {
        const QString path = dir.filePath("large.mosrp");
        QVERIFY(ProjectFixtures::MakeLargeProject(path.toStdString(), tile.toStdString(), LargeWindowTiles));
        const auto cleanup = qScopeGuard([&path] { QFile::remove(path); });
        TestWnd window;
        DialogWatcher watcher;

        window.openFileAnswers << path;
        TriggerWithinBound(window.ui.actProjectOpen);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(watcher.seen.size(), 0);
        QCOMPARE(window.ui.imageGrid->rowCount(), LargeWindowTiles / 100);
        QCOMPARE(window.ui.imageGrid->columnCount(), 100);
        QCOMPARE(window.ui.imageGrid->GetImageCount(), LargeWindowTiles);
        QCOMPARE(window.ui.imageTray->GetImageCount(), LargeWindowTiles);
    }

    // The reader takes a project of the size of a very large real one.
    void largeProjectLoadsInTheReader()
    {
        const QString path = dir.filePath("larger.mosrp");
        QVERIFY(ProjectFixtures::MakeLargeProject(path.toStdString(), tile.toStdString(), LargeReaderTiles));
        const auto cleanup = qScopeGuard([&path] { QFile::remove(path); });

        Core::MosrProject project;
        const double start = ProcessorSeconds();
        QVERIFY2(project.LoadProject(path), qPrintable(project.GetLastError()));
        const double seconds = ProcessorSeconds() - start;
        QVERIFY2(seconds < ProcessorBoundSeconds, qPrintable(QString("took %1 s of processor time").arg(seconds)));
        QCOMPARE(project.GetGridSize(), QSize(100, LargeReaderTiles / 100));
        QCOMPARE(project.settings.rows.last(), QStringList(QList<QString>(100, tile)));
        QCOMPARE(project.settings.trayFiles.size(), LargeReaderTiles);
        QCOMPARE(project.settings.overlap, 1);
    }
};

MOSARO_TEST_MAIN(TestProjectLimits)
#include "tst_projectlimits.moc"
