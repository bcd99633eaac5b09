/*
 * Derives the shared fonts from the application font or the system fixed-pitch font, and never
 * sets a size below 6 points.
 */
#include "TarnelApp/Widgets/Fonts.h"

#include <QApplication>
#include <QFontDatabase>

#include <algorithm>

namespace Fonts {

QFont monospaced(double delta)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (delta != 0) font.setPointSizeF(std::max(6.0, QApplication::font().pointSizeF() + delta));
    return font;
}

QFont callout()
{
    QFont font = QApplication::font();
    font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
    return font;
}

QFont semibold(QFont base)
{
    base.setWeight(QFont::DemiBold);
    return base;
}

QFont sheetTitle(QFont base)
{
    // For example, 13 points become 16.9 before the weight is set to semibold.
    base.setPointSizeF(base.pointSizeF() * 1.3);
    return semibold(base);
}

} // namespace Fonts
