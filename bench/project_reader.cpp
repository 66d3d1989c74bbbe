// The time that the desktop program's project reader takes, on project files that double in
// size from one row to the next: where the time doubles too, loading is linear.
//
//     build/tests/bench_project_reader [--quick]
//
// Prints one Markdown table: the series, the size that doubles, the file size, the median of
// three loads and its ratio to the row before, and what the reader said.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ProjectFixtures.h"
#include "core/MosrProject.h"

namespace
{

using ProjectFixtures::Detail::Attributes;
using ProjectFixtures::Detail::Nested;
using ProjectFixtures::Detail::Project;
using ProjectFixtures::Detail::WriteFile;

// One table series. The ratio column means something only while each entry of sizes is double the
// one before it. make writes the project file for one size and returns false when it could not,
// which ends the whole run.
struct Series
{
    const char* name;
    const char* unit;
    std::vector<long> sizes;
    std::function<bool(const std::string& path, const std::string& tile, long size)> make;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The option is recognised only as the first argument; anywhere else it is ignored and the
    // full sizes run.
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    // The directory and the project file in it are removed when dir goes out of scope, so the
    // early returns below need no cleanup of their own.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    // Every series writes to this one path, so a file has to be loaded before the next one is
    // made.
    const std::string path = dir.filePath("bench.mosrp").toStdString();
    // The reader does not open the tiles: the name is enough.
    const std::string tile = dir.filePath("tile.png").toStdString();
    constexpr long MiB = 1L << 20;

    const std::vector<Series> series = {
        {"text of one element", "MiB", {6, 12, 24, 48},
         [](const std::string& file, const std::string& name, long size) {
             return WriteFile(file, Project(name, "", "", "<Note>" + std::string(size * MiB, 'a') + "</Note>"));
         }},
        {"attribute value", "MiB", {6, 12, 24, 48},
         [](const std::string& file, const std::string& name, long size) {
             return WriteFile(file, Project(name, " note=\"" + std::string(size * MiB, 'a') + "\""));
         }},
        {"tiles", "tiles", {12500, 25000, 50000, 100000},
         [](const std::string& file, const std::string& name, long size) {
             return ProjectFixtures::MakeLargeProject(file, name, int(size));
         }},
        {"nesting, refused", "MiB", {6, 12, 24, 48},
         [](const std::string& file, const std::string& name, long size) {
             // Nested takes a count and not a byte size: size 6 becomes 6 * 1048576 / 7 = 898779.
             return WriteFile(file, Project(name, "", "", Nested(size * MiB / 7)));
         }},
        {"attributes of one element, refused", "attributes", {2500, 5000, 10000, 20000},
         [](const std::string& file, const std::string& name, long size) {
             return WriteFile(file, Project(name, Attributes(int(size))));
         }},
        {"attributes of one element, refused", "attributes", {500000, 1000000, 2000000, 4000000},
         [](const std::string& file, const std::string& name, long size) {
             return WriteFile(file, Project(name, Attributes(int(size))));
         }},
        {"elements of 64 attributes each", "MiB", {6, 12, 24, 48},
         [](const std::string& file, const std::string& name, long size) {
             const std::string element = "<Note" + Attributes(ProjectFixtures::MaxAttributes) + "/>";
             std::string notes;
             // The loop stops at the first length that reaches the target, so it overshoots by
             // less than one element. Reserving one element more than the target avoids
             // reallocation while the text grows.
             notes.reserve(size_t(size * MiB + long(element.size())));
             while (long(notes.size()) < size * MiB)
                 notes += element;
             return WriteFile(file, Project(name, "", "", notes));
         }},
        {"attribute declarations, refused", "declarations", {10000, 20000, 40000, 80000},
         [](const std::string& file, const std::string& name, long size) {
             std::string declarations = "<!DOCTYPE Project [\n";
             for (long i = 0; i < size; ++i)
                 declarations += "<!ATTLIST Project a" + std::to_string(i) + " CDATA #IMPLIED>\n";
             std::string project = Project(name);
             // A DOCTYPE has to stand before the root element, so the block goes in at the start
             // of the second line. If the text had no line break, npos + 1 would wrap to 0 and the
             // block would go to the very front.
             project.insert(project.find('\n') + 1, declarations + "]>\n");
             return WriteFile(file, project);
         }},
    };

    std::printf("| series | size | file (MiB) | load (ms) | ratio | result |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | --- |\n");
    for (const Series& one : series)
    {
        // Zero stands for "no row before", so the first row of each series gets an empty ratio and
        // is not compared with the last row of another series.
        double previous = 0;
        // Two sizes are the fewest that still give one ratio.
        const size_t count = quick ? 2 : one.sizes.size();
        for (size_t i = 0; i < count; ++i)
        {
            const long size = one.sizes[i];
            if (!one.make(path, tile, size))
            {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 2;
            }
            std::vector<double> times;
            QString result;
            for (int run = 0; run < 3; ++run)
            {
                // A new project for each run keeps the state of one load out of the next, and its
                // construction stays outside the timed span.
                Core::MosrProject project;
                QElapsedTimer timer;
                timer.start();
                // A refused file is a result and not a failure of the benchmark: its time counts
                // like that of a successful load, and the reader's message goes into the table.
                // The result of the last run is the one printed.
                const bool loaded = project.LoadProject(QString::fromStdString(path));
                times.push_back(timer.nsecsElapsed() / 1e6);
                result = loaded ? QStringLiteral("loaded") : project.GetLastError();
            }
            std::sort(times.begin(), times.end());
            // After sorting, the middle of the three runs is at index 1: 40, 31 and 33 ms give 33,
            // so one slow run does not shift the row.
            const double median = times[1];
            const double fileMiB = double(QFileInfo(QString::fromStdString(path)).size()) / MiB;
            // The text is cut to four characters and not rounded: 2.034512 becomes "2.03",
            // 1.999000 becomes "1.99" and 12.345678 becomes "12.3".
            const std::string ratio = previous > 0 ? std::to_string(median / previous).substr(0, 4) : "";
            std::printf("| %s | %ld %s | %.1f | %.2f | %s | %s |\n", one.name, size, one.unit, fileMiB, median,
                        ratio.c_str(), qPrintable(result));
            // Large sizes take long; flushing shows each row once it is measured, even when the
            // output goes to a pipe or a file.
            std::fflush(stdout);
            previous = median;
        }
    }
    return 0;
}
