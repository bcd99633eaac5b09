// Where every sheet and dialog of the window goes: the add and modify sheet,
// the quick actions, the apply confirmation and the confirmations and alerts
// over the window. Each takes at most the room the screen's available area
// leaves once its frame (the title bar above all) is counted, and is placed
// over the window with the whole frame inside that area, each time it opens,
// each time its size changes, and again once the desktop has framed it.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace SheetPlacement {

// The frame around the sheet's content: its own once the desktop has framed
// it, else that of the window it opens over (the desktop frames both alike).
QMargins frame(const QWidget* sheet);

// The available area of the screen the sheet opens on: that of the window
// it opens over.
QRect available(const QWidget* sheet);

// The largest content a sheet may have: the available area less its frame.
QSize room(const QWidget* sheet);

// The frame's rectangle for content of `size` with `frame` around it, over
// the window whose frame is `over`: centred on it, then moved as little as
// takes the whole frame into `available`; when the frame is larger than the
// area, its top left corner (the title bar and its buttons) stays in it.
QRect place(const QRect& available, const QRect& over, const QSize& size, const QMargins& frame);

// Sizes and places the sheet as above from now on: when it shows, when its
// size changes and when the desktop has moved or framed it.
void follow(QWidget* sheet);

} // namespace SheetPlacement
