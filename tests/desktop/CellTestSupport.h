#pragma once

// Shared by the tests of the image cells and tables: a test main that runs
// with the one application object, and small images made on the spot.

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtTest>

#include "core/MosaroCore.h"

namespace CellTest
{

inline QImage FilledImage(const QColor& color, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Writes a PNG of one colour and returns its path.
inline QString WriteImage(const QString& folder, const QString& name, const QColor& color, int width,
                          int height)
{
    const QString path = QDir(folder).filePath(name);
    if (!FilledImage(color, width, height).save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QByteArray PngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QString WriteBytes(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace CellTest

// Runs the test object with the program's application object in g_Core.
#define MOSARO_TEST_MAIN(TestObject)                          \
    int main(int argc, char* argv[])                          \
    {                                                         \
        Core::MosaroCore::CreateCore(argv);                   \
        if (!g_Core)                                          \
            return 1;                                         \
        g_Core->CreateAppFolders();                           \
        int result = 0;                                       \
        {                                                     \
            TestObject test;                                  \
            result = QTest::qExec(&test, argc, argv);         \
        }                                                     \
        Core::MosaroCore::DestroyCore();                      \
        return result;                                        \
    }
