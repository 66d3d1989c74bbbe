#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace Core
{

// Which items of a settings record are given.
namespace SettingFlag
{
enum : int
{
    Rows = 0x01,
    Overlap = 0x02,
    Region = 0x04,
    Background = 0x08,
    Transparency = 0x10,
    StackImages = 0x20,
    Tray = 0x40
};
} // namespace SettingFlag

// One compositing job as the desktop program knows it: the grid rows, the tray and the
// options, each value counting only together with its flag.
class MosrSettings
{
public:
    MosrSettings();
    virtual ~MosrSettings() = default;

    void ClearSettings();
    void AddRow(QStringList row);
    QStringList GetRow(int index) const { return rows.at(index); }
    void AddTrayFile(const QString& fileName);
    QString GetTrayFile(int index) const { return trayFiles.at(index); }

    // Runs the plausibility checks; the first failing one writes its message to error.
    bool VerifySettings(QString& error) const;

    QList<QStringList> rows;
    int overlap;
    int regionWidth;
    int regionHeight;
    QColor background;
    QColor transparency;
    bool stackImages;
    QStringList trayFiles;
    int flags;
};

} // namespace Core
