// The thin horizontal line between the parts of a pane.
#pragma once

class QFrame;
class QWidget;

namespace Divider {

// A one-pixel line in the palette's mid colour.
QFrame* horizontal(QWidget* parent);

} // namespace Divider
