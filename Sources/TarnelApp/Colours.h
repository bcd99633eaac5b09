// The colours the views share.
#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace Colours {

// Failures, errors and the red cross.
inline const QColor red { 0xd0, 0x2b, 0x2b };

// Secondary text: the palette's placeholder colour.
QColor secondary(const QPalette& palette);

// Fills the widget's background a shade darker than the window, so that the
// sidebar and the status bar stand apart from the detail column.
void shadeApart(QWidget* widget);

} // namespace Colours
