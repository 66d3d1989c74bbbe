/*
 * Keeps one job as plain values plus a bit mask that tells which of them count. AddRow and
 * AddTrayFile set their bit themselves, while code that assigns an option directly must set its
 * flag too. VerifySettings judges flagged values only and changes nothing in the record.
 */
#include "core/MosrSettings.h"

#include <QCoreApplication>

#include "core/CallStack.h"

namespace Core
{

MosrSettings::MosrSettings()
{
    ClearSettings();
}

void MosrSettings::ClearSettings()
try
{
    flags = 0;
    rows.clear();
    // These -1 values and the invalid colours below fail VerifySettings, so a flag set without its
    // value is noticed.
    overlap = -1;
    regionWidth = -1;
    regionHeight = -1;
    background = QColor();
    transparency = QColor();
    stackImages = false;
    trayFiles.clear();
}
MR_CALL_STACK("MosrSettings::ClearSettings")

void MosrSettings::AddRow(QStringList row)
{
    rows.append(std::move(row));
    flags |= SettingFlag::Rows;
}

void MosrSettings::AddTrayFile(const QString& fileName)
{
    trayFiles.append(fileName);
    flags |= SettingFlag::Tray;
}

bool MosrSettings::VerifySettings(QString& error) const
try
{
    error.clear();
    // The first match wins: with no rows and an overlap of 0, only the missing rows are reported.
    // Tray and StackImages have no check.
    const char* message = nullptr;
    if (!(flags & SettingFlag::Rows))
        message = QT_TRANSLATE_NOOP("MosrSettings", "No input rows have been specified");
    else if ((flags & SettingFlag::Overlap) && (flags & SettingFlag::Region))
        message = QT_TRANSLATE_NOOP("MosrSettings", "Overlap and region cannot be used at the same time");
    else if ((flags & SettingFlag::Overlap) && overlap < 1)
        message = QT_TRANSLATE_NOOP("MosrSettings", "The overlap is too small");
    else if ((flags & SettingFlag::Region) && (regionWidth < 5 || regionHeight < 5))
        message = QT_TRANSLATE_NOOP("MosrSettings", "The region is too small");
    else if ((flags & SettingFlag::Background) && !background.isValid())
        message = QT_TRANSLATE_NOOP("MosrSettings", "The background color is invalid");
    else if ((flags & SettingFlag::Transparency) && !transparency.isValid())
        message = QT_TRANSLATE_NOOP("MosrSettings", "The transparency key color is invalid");

    if (!message)
        return true;
    error = QCoreApplication::translate("MosrSettings", message);
    return false;
}
MR_CALL_STACK("MosrSettings::VerifySettings")

} // namespace Core
