// The colours the views share. Colours taken from a palette follow it: a
// widget painted here is painted again whenever its palette or the style
// changes, as if it had been made under the new one.
#pragma once

#include <QColor>
#include <QPalette>

#include <optional>

class QWidget;

namespace Colours {

// The red of failure symbols (the red cross).
inline const QColor red { 0xd0, 0x2b, 0x2b };

// The state dot of a queue, in the sidebar and the detail header alike.
inline const QColor stateRed { 0xe0, 0x3c, 0x31 };
inline const QColor stateBlue { 0x1f, 0x75, 0xfe };
inline const QColor stateGreen { 0x2f, 0xb3, 0x4a };

// The dot for a queue's printer-state: red for a stopped queue or one that
// rejects jobs, blue while processing, green otherwise.
QColor stateColour(const std::optional<qint64>& printerState, bool accepting);

// Secondary text: the palette's placeholder colour, moved towards its text
// colour as far as it takes to read 4.5:1 against the palette's window and
// base colours alike (the backgrounds it is drawn on).
QColor secondary(const QPalette& palette);

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const QColor& first, const QColor& second);
// The red of failure and destructive texts on `background`: the symbols'
// red, made lighter or darker until it reaches 4.5:1 against it.
QColor failure(const QColor& background);

// The fill of the chosen segment of a segmented control: the palette's
// highlight, made lighter or darker until it stands 3:1 apart from the
// other segments (the palette's button colour).
QColor selectedSegment(const QPalette& palette);
// The ring that marks the control with the keyboard focus: the palette's
// highlight, moved towards its text colour until it stands 3:1 apart from
// the window and button colours around it and the faces styles give a
// focused button.
QColor focusRing(const QPalette& palette);
// White or black, whichever reads better on `background`.
QColor textOn(const QColor& background);

// How a widget's text is drawn.
enum class Tone { primary, secondary, failure };

// Draws the widget's text (labels, fields, buttons) in the tone, taken from
// its palette (failure against its background role), and again whenever
// that palette or the style changes.
void paint(QWidget* widget, Tone tone);
// The same as paint(widget, Tone::secondary).
void paintSecondary(QWidget* widget);

// Fills the widget's background a shade darker than the window, so that the
// sidebar and the status bar stand apart from the detail column; follows the
// palette too.
void shadeApart(QWidget* widget);

// Draws a divider line in the palette's Mid colour; follows the palette.
void paintDivider(QWidget* line);

} // namespace Colours
