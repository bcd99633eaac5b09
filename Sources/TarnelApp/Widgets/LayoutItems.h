// Emptying a layout that is filled again from its model, and layouts whose
// items lie edge to edge.
#pragma once

class QLayout;

namespace LayoutItems {

// `layout` without margins or spacing: its items lie edge to edge.
template <typename Layout> Layout* edgeToEdge(Layout* layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Takes every item out of `layout`: their widgets are hidden at once and
// deleted once control returns to the event loop (a signal of one of them may
// be what asked for the refill).
void dropAll(QLayout* layout);

} // namespace LayoutItems
