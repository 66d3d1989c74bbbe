// Colours of the style sheet, derived from the desktop's palette.
#include <QGuiApplication>
#include <QPalette>

#include "core/CallStack.h"
#include "core/MosaroCore.h"

namespace
{

// Alpha is dropped here; an invalid colour would come out as #000000.
QString HexName(const QColor& color)
{
    return color.name(QColor::HexRgb).toLower();
}

QString RgbaText(const QColor& color)
{
    return QString("rgba(%1, %2, %3, 255)").arg(color.red()).arg(color.green()).arg(color.blue());
}

} // namespace

// Kinds 0 and 1 stand in for the colour words of the sheet, 2 to 5 for its gradient ends. The
// palette is read anew on each call, so a changed palette shows only once the sheet is built
// again.
QColor GetBaseColor(int kind)
try
{
    const QPalette palette = QGuiApplication::palette();
    switch (kind)
    {
    case 0:
        return palette.color(QPalette::Midlight).darker(123);
    case 1:
        return palette.color(QPalette::Base);
    case 2:
        return palette.color(QPalette::Window);
    case 3:
        return palette.color(QPalette::Window).darker(111);
    case 4:
        // A factor of 230 divides the HSV value by 2.3: a window grey of 240 becomes about 104.
        return palette.color(QPalette::Window).darker(230);
    case 5:
        return palette.color(QPalette::Window).darker(320);
    default:
        return QColor();
    }
}
MR_CALL_STACK("GetBaseColor")

QString ApplyStyleColors(QString styleSheet)
{
    const QColor toolBar1 = GetBaseColor(2);
    const QColor toolBar2 = GetBaseColor(3);
    const QColor dock1 = GetBaseColor(4);
    const QColor dock2 = GetBaseColor(5);

    // Plain text replacement: "white" inside a longer word is replaced as well.
    styleSheet.replace("lightgray", HexName(GetBaseColor(0)));
    // The replacements do not disturb each other: neither a hex name nor an rgba() term contains a
    // text searched for later.
    styleSheet.replace("white", HexName(GetBaseColor(1)));
    styleSheet.replace("$tb_grad1", RgbaText(toolBar1));
    styleSheet.replace("$tb_grad2", RgbaText(toolBar2));
    styleSheet.replace("$dock_grad1", RgbaText(dock1));
    styleSheet.replace("$dock_grad2", RgbaText(dock2));
    return styleSheet;
}
