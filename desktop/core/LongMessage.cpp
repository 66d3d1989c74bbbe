#include "core/LongMessage.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

#include <algorithm>

namespace Core
{

namespace
{

// What a box needs besides its text: title bar, margins, buttons and the opened details.
constexpr int BoxReserve = 280;

int TextHeight(const QString& text, const QFontMetrics& metrics, int width)
{
    return metrics.boundingRect(QRect(0, 0, width, 1 << 24), Qt::TextWordWrap, text).height();
}

QString ShortLine(const QString& line)
{
    if (line.size() <= LongMessage::MaxLineLength)
        return line;
    const int half = LongMessage::MaxLineLength / 2 - 1;
    return line.left(half) + QChar(0x2026) + line.right(half);
}

QString MoreLines(int count)
{
    return QCoreApplication::translate("LongMessage", "... and %1 more lines: the whole text is under \"Show Details...\"")
        .arg(count);
}

} // namespace

QString LongMessage::GetShownText(const QString& text, const QFontMetrics& metrics, int width, int maxHeight)
{
    QStringList lines = text.split('\n');
    const bool longLine = std::any_of(lines.begin(), lines.end(),
                                      [](const QString& line) { return line.size() > MaxLineLength; });
    if (!longLine && TextHeight(text, metrics, width) <= maxHeight)
        return text;

    for (QString& line : lines)
        line = ShortLine(line);
    auto shown = [&](int count) {
        QString result = QStringList(lines.mid(0, count)).join('\n');
        if (count < lines.size())
            result += '\n' + MoreLines(int(lines.size()) - count);
        return result;
    };
    // The most lines that fit, at least one: the height grows with their number.
    int low = 1;
    int high = int(lines.size());
    while (low < high)
    {
        const int middle = (low + high + 1) / 2;
        if (TextHeight(shown(middle), metrics, width) <= maxHeight)
            low = middle;
        else
            high = middle - 1;
    }
    return shown(low);
}

void LongMessage::SetText(QMessageBox& box, const QString& text)
{
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
    {
        box.setText(text);
        return;
    }
    // A message box wraps its text at half the screen's width, at most 500 pixels, beside its icon.
    const QRect available = screen->availableGeometry();
    const int width = std::max(100, std::min(available.width() / 2, 500) - 100);
    // At most half the screen's height for the text, so that the opened details fit as well.
    const int height = std::max(100, std::min(available.height() / 2, available.height() - BoxReserve));
    const QString shown = GetShownText(text, QFontMetrics(box.font()), width, height);
    box.setText(shown);
    if (shown != text)
        box.setDetailedText(text);
}

} // namespace Core
