// The colours the views share.
#pragma once

#include <QColor>
#include <QPalette>

#include <optional>

class QWidget;

namespace Colours {

// Failures, errors and the red cross.
inline const QColor red { 0xd0, 0x2b, 0x2b };

// The state dot of a queue, in the sidebar and the detail header alike.
inline const QColor stateRed { 0xe0, 0x3c, 0x31 };
inline const QColor stateBlue { 0x1f, 0x75, 0xfe };
inline const QColor stateGreen { 0x2f, 0xb3, 0x4a };

// The dot for a queue's printer-state: red for a stopped queue or one that
// rejects jobs, blue while processing, green otherwise.
QColor stateColour(const std::optional<qint64>& printerState, bool accepting);

// Secondary text: the palette's placeholder colour.
QColor secondary(const QPalette& palette);

// Draws the widget's text (labels, fields, buttons) in that colour.
void paint(QWidget* widget, const QColor& colour);
// Draws the widget's text in the secondary colour.
void paintSecondary(QWidget* widget);

// Fills the widget's background a shade darker than the window, so that the
// sidebar and the status bar stand apart from the detail column.
void shadeApart(QWidget* widget);

} // namespace Colours
