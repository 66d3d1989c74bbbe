#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "MainWndTestSupport.h"
#include "engine/ImageCellEngine.h"

using namespace CellTest;
using namespace MainWndTest;

// The road of a user through the window, with the real mosr: a grid made from image files,
// settings, a combined image, the project saved, started over, opened again from the recent
// projects and combined again, and the same project combined by mosr from the command line.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // A tile whose every pixel differs, so that a tile in the wrong place or cut wrongly shows.
    QString WriteTile(int index)
    {
        QImage image(7, 5, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
        {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(30 * x, 40 * y, 50 * index));
        }
        const QString path = dir.filePath(QString("tile%1.png").arg(index));
        if (!image.save(path, "PNG"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QImage Pixels(const QString& file)
    {
        return QImage(file).convertToFormat(QImage::Format_ARGB32);
    }

private slots:
    void userRoad()
    {
        QStringList tiles;
        for (int i = 0; i < 5; ++i)
            tiles << WriteTile(i);
        const QString project = dir.filePath("road.mosrp");
        const QString first = dir.filePath("first.png");
        const QString second = dir.filePath("second.png");
        const QString third = dir.filePath("third.png");

        TestWnd window;
        DialogWatcher watcher;

        // A grid of 2 x 3 from five images.
        window.openFilesAnswers << tiles;
        watcher.gridSizes << qMakePair(2, 3);
        window.ui.actGridCreate->trigger();
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 5);
        QCOMPARE(window.ui.imageGrid->GetRowFilenames(),
                 QList<QStringList>({{tiles[0], tiles[1], tiles[2]}, {tiles[3], tiles[4], "None"}}));

        // Settings, then the first image.
        window.ui.chkUseOverlap->setChecked(true);
        window.ui.txtOverlap->setValue(2);
        window.ui.chkUseBgColor->setChecked(true);
        window.ui.btnBgColor->SetColor(QColor(40, 50, 60));
        window.saveAnswers << qMakePair(dir.filePath("first"), QString("PNG (*.png)"));
        window.ui.actGridCompound->trigger();
        QCOMPARE(watcher.Last().text, QString("The combined image has been saved to '%1'.").arg(first));
        const QImage expected = Pixels(first);
        QVERIFY(!expected.isNull());
        QCOMPARE(QColor(expected.pixel(expected.width() - 1, expected.height() - 1)), QColor(40, 50, 60));

        // Saved, started over, opened again from the recent projects.
        window.saveAnswers << qMakePair(dir.filePath("road"), QString("Mosaro projects (*.mosrp)"));
        window.ui.actProjectSave->trigger();
        QCOMPARE(watcher.Last().text, QString("The project has been saved to '%1'.").arg(project));
        window.ui.actProjectNew->trigger();
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 0);
        QVERIFY(!window.ui.chkUseOverlap->isChecked());

        QCOMPARE(window.GetRecentProjectActions().size(), 1);
        QCOMPARE(window.GetRecentProjectActions().first()->shortcut(), QKeySequence("Ctrl+1"));
        window.GetRecentProjectActions().first()->trigger();
        QCOMPARE(StatusField(window), QString("Project '%1' loaded").arg(project));
        QCOMPARE(window.ui.imageGrid->GetImageCount(), 5);
        QCOMPARE(window.ui.txtOverlap->value(), 2);

        window.saveAnswers << qMakePair(second, QString("PNG (*.png)"));
        window.ui.actGridCompound->trigger();
        QCOMPARE(watcher.Last().text, QString("The combined image has been saved to '%1'.").arg(second));
        QCOMPARE(Pixels(second), expected);
        QCOMPARE(watcher.seen.size(), 4);

        // mosr alone, from the project file.
        QProcess mosr;
        mosr.start(MOSR_BINARY, {"-project", project, "-out", third});
        QVERIFY(mosr.waitForFinished(-1));
        QCOMPARE(mosr.exitStatus(), QProcess::NormalExit);
        QVERIFY2(mosr.exitCode() == 0, mosr.readAllStandardOutput().constData());
        QCOMPARE(Pixels(third), expected);
    }
};

MOSARO_TEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
