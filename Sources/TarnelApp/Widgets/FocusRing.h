// A ring around a control while it has the keyboard focus, in a colour that
// stands 3:1 apart from what lies around it: the style's own mark on a flat
// tool button is too faint to find.
#pragma once

class QWidget;

namespace FocusRing {

// Draws the ring around `control` from now on, over what it draws itself.
void follow(QWidget* control);
// Whether a control shows its focus now: it has the focus, and the keyboard
// has moved the focus in its window (a click or the window's first focus
// shows none, as the style's own marks do).
bool shows(const QWidget* control);

} // namespace FocusRing
