// The fonts the views share beyond the application font.
#pragma once

#include <QFont>

namespace Fonts {

// The system's fixed-pitch font; `delta` points larger or smaller than the
// application font when not 0 (6 points at the least).
QFont monospaced(double delta = 0);

// The application font one point smaller (6 points at the least).
QFont callout();

// The font in semibold weight.
QFont semibold(QFont base);

// A sheet's title: the base font 1.3 times as large, semibold.
QFont sheetTitle(QFont base);

} // namespace Fonts
