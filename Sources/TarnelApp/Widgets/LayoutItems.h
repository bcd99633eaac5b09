// Emptying a layout that is filled again from its model.
#pragma once

class QLayout;

namespace LayoutItems {

// Takes every item out of `layout`: their widgets are hidden at once and
// deleted once control returns to the event loop (a signal of one of them may
// be what asked for the refill).
void dropAll(QLayout* layout);

} // namespace LayoutItems
