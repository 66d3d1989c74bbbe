// One load of the desktop program, timed: a project opened through the main window, or a new
// grid created from image files, as File > Open project and Grid > Create grid do. Run by
// bench/desktop_load.py, which also makes the files; one load per process, so that the peak
// memory is that of the load.
//
//     bench_desktop_load tiles FOLDER COUNT SIZE DEPTH   writes COUNT tiles of SIZE² (8 or 16 bits)
//     bench_desktop_load photos FOLDER COUNT WIDTH HEIGHT jpg|png  writes COUNT photographs of WIDTH x HEIGHT
//     bench_desktop_load project FILE TILE COUNT         writes a project of COUNT grid and tray tiles
//     bench_desktop_load grid-project FILE FOLDER COLUMNS  writes a project of the folder's images
//     bench_desktop_load open FILE                       opens the project
//     bench_desktop_load create FOLDER ROWS COLUMNS      creates a grid of the folder's images
//
// open and create print one line: "ms=... grid=... tray=... rss_start_kb=... rss_peak_kb=...":
// the load's wall time, the images in the grid and the tray, the resident memory before the
// load and the peak of the process.
//
// Only what the main window offered before the loads ran on worker threads is used, so that
// the same source builds against an earlier version for a comparison.

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ProjectFixtures.h"
#include "core/MosaroCore.h"
#include "ui/MosaroWnd.h"

namespace
{

// A field of /proc/self/status in kB.
long StatusKb(const char* field)
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file))
    {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
        {
            value = std::atol(line + length + 1);
            break;
        }
    }
    std::fclose(file);
    return value;
}

// A tile that compresses like a photograph: smooth gradients under noise, different per tile.
QImage MakeTile(int index, int size, int depth)
{
    QImage image(size, size, depth == 16 ? QImage::Format_RGBA64 : QImage::Format_ARGB32);
    QRandomGenerator random(quint32(index) * 7919u + 17u);
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const int noise = int(random.bounded(24));
            const int r = (x * 255 / size + index * 13 + noise) % 256;
            const int g = (y * 255 / size + index * 29 + noise) % 256;
            const int b = ((x + y) * 127 / size + index * 7 + noise) % 256;
            if (depth == 16)
                image.setPixelColor(x, y, QColor::fromRgba64(quint16(r * 257 + noise), quint16(g * 257),
                                                             quint16(b * 257), 65535));
            else
                image.setPixel(x, y, qRgba(r, g, b, 255));
        }
    }
    return image;
}

// A camera's picture, roughly: gradients and soft waves under a little sensor noise, different
// per picture, so that a JPEG of it holds as much detail for the decoder as a photograph.
QImage MakePhoto(int index, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(quint32(index) * 104729u + quint32(width));
    std::vector<int> across(width);
    for (int x = 0; x < width; ++x)
        across[x] = int(40 * std::sin((x + index * 97) / 53.0));
    const auto channel = [](int value) { return std::clamp(value, 0, 255); };
    for (int y = 0; y < height; ++y)
    {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double down = std::cos((y + index * 31) / 37.0);
        for (int x = 0; x < width; ++x)
        {
            const int noise = int(random.bounded(16));
            const int wave = int(across[x] * down);
            line[x] = qRgb(channel(x * 200 / width + 20 + noise), channel(y * 180 / height + 40 + wave + noise),
                           channel(128 + wave + noise + index * 5 % 60));
        }
    }
    return image;
}

// Writes count images, made by make(index), as folder/PREFIX_000000.SUFFIX and on, on every core.
template <typename Make>
int WriteImages(const QString& folder, int count, const QString& prefix, const QString& suffix, Make make)
{
    if (!QDir().mkpath(folder))
        return 2;
    const QByteArray format = suffix == "jpg" ? "JPEG" : "PNG";
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
    {
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
            {
                const QString path =
                    QDir(folder).filePath(QString("%1_%2.%3").arg(prefix).arg(i, 6, 10, QChar('0')).arg(suffix));
                if (!make(i).save(path, format.constData(), format == "JPEG" ? 85 : -1))
                    failed = true;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    return failed ? 2 : 0;
}

int WriteTiles(const QString& folder, int count, int size, int depth)
{
    return WriteImages(folder, count, "tile", "png", [=](int i) { return MakeTile(i, size, depth); });
}

int WritePhotos(const QString& folder, int count, int width, int height, const QString& suffix)
{
    if (suffix != "jpg" && suffix != "png")
        return 2;
    // The PNG pictures of a folder differ from its JPEG ones of the same number.
    const int first = suffix == "png" ? 1000 : 0;
    return WriteImages(folder, count, "photo", suffix, [=](int i) { return MakePhoto(first + i, width, height); });
}

// The folder's PNG and JPEG files in name order.
QStringList TileFiles(const QString& folderName)
{
    const QDir folder(folderName);
    QStringList files;
    for (const QString& name : folder.entryList({"*.png", "*.jpg"}, QDir::Files, QDir::Name))
        files << folder.absoluteFilePath(name);
    return files;
}

// A project whose grid holds the files row by row, without a tray.
int WriteGridProject(const QString& path, const QStringList& files, int columns)
{
    using ProjectFixtures::Detail::Escape;
    std::string text = "<Project type=\"MosaroProject\" version=\"1\">\n  <Rows>\n";
    for (int i = 0; i < files.size(); i += columns)
    {
        text += "    <Row>";
        for (int j = i; j < files.size() && j < i + columns; ++j)
            text += "<File>" + Escape(files[j].toStdString()) + "</File>";
        text += "</Row>\n";
    }
    text += "  </Rows>\n  <Tray/>\n  <Settings/>\n</Project>\n";
    return ProjectFixtures::Detail::WriteFile(path.toStdString(), text) ? 0 : 2;
}

void Report(qint64 ms, UI::MosaroWnd& window, long rssStart)
{
    std::printf("ms=%lld grid=%d tray=%d rss_start_kb=%ld rss_peak_kb=%ld\n", static_cast<long long>(ms),
                window.ui.imageGrid->GetImageCount(), window.ui.imageTray->GetImageCount(), rssStart,
                StatusKb("VmHWM"));
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_desktop_load tiles FOLDER COUNT SIZE DEPTH |"
                         " photos FOLDER COUNT WIDTH HEIGHT jpg|png | project FILE TILE COUNT |"
                         " grid-project FILE FOLDER COLUMNS | open FILE | create FOLDER ROWS COLUMNS\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "project" && argc == 5)
        return ProjectFixtures::MakeLargeProject(argv[2], argv[3], std::atoi(argv[4])) ? 0 : 2;
    if (command == "grid-project" && argc == 5)
        return WriteGridProject(QString::fromLocal8Bit(argv[2]), TileFiles(QString::fromLocal8Bit(argv[3])),
                                std::max(1, std::atoi(argv[4])));
    // Writing needs no application object: the image plug-ins are found without one.
    if (command == "tiles" && argc == 6)
        return WriteTiles(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                          std::atoi(argv[5]));
    if (command == "photos" && argc == 7)
        return WritePhotos(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]), QString::fromLocal8Bit(argv[6]));

    Core::MosaroCore::CreateCore(argv);
    if (!g_Core)
        return 2;
    g_Core->CreateAppFolders();
    int result = 2;
    {
        UI::MosaroWnd window;
        const long rssStart = StatusKb("VmRSS");
        QElapsedTimer timer;
        QString error;
        if (command == "open" && argc == 3)
        {
            timer.start();
            const bool loaded = window.LoadProjectFrom(QString::fromLocal8Bit(argv[2]), &error);
            const qint64 ms = timer.elapsed();
            if (loaded)
            {
                Report(ms, window, rssStart);
                result = 0;
            }
        }
        else if (command == "create" && argc == 5)
        {
            const QStringList files = TileFiles(QString::fromLocal8Bit(argv[2]));
            timer.start();
            const bool created = window.CreateNewGrid(files, std::atoi(argv[3]), std::atoi(argv[4]), &error);
            const qint64 ms = timer.elapsed();
            if (created)
            {
                Report(ms, window, rssStart);
                result = 0;
            }
        }
        else
        {
            Usage();
            error = "unknown command";
        }
        if (result != 0)
            std::fprintf(stderr, "failed: %s\n", qPrintable(error));
    }
    Core::MosaroCore::DestroyCore();
    return result;
}
