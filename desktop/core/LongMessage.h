#pragma once

#include <QString>

class QFontMetrics;
class QMessageBox;

namespace Core
{

// Keeps a message box within the screen: a message too long for it shows its first lines and
// how many more there are, and the box's details hold the whole text.
class LongMessage
{
public:
    // Longer lines are shortened in the middle in the box (never in the details).
    static constexpr int MaxLineLength = 200;

    // Gives the box its text, shortened when the whole text would not fit on its screen.
    static void SetText(QMessageBox& box, const QString& text);

    // The part of the text that fits into maxHeight pixels when wrapped at width pixels:
    // the text itself when it fits.
    static QString GetShownText(const QString& text, const QFontMetrics& metrics, int width, int maxHeight);
};

} // namespace Core
