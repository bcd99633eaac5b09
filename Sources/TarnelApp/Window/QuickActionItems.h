// The quick actions offered for a queue, as the sidebar's row menu and the
// toolbar's menu list them.
#pragma once

#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/PrinterStore.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace QuickActionItems {

// What one quick-action entry shows for a queue.
struct Entry {
    DudiVed::QuickAction action;
    QString title;
    // Why the action cannot be chosen; the entry is disabled while set.
    std::optional<QString> reason;

    bool operator==(const Entry&) const = default;
};

// One entry per quick action for the queue, in catalogue order: its title for
// the queue's driver and the reason it cannot be chosen, if any.
std::vector<Entry> entries(const PrinterStore& store, const QString& queue);

// The width of the reason beside a title, in average characters: a longer
// reason is cut in the middle there and read whole in the tool tip.
inline constexpr int reasonColumnCharacters = 40;

// Fills `menu` with the entries: disabled with the reason beside the title
// (after a tab, in the menu's shortcut column, shortened to the column's
// width) and whole as help text where the action cannot be chosen, else with
// the action's summary as help text.
void fill(
    QMenu* menu, const std::vector<Entry>& entries, const std::function<void(const DudiVed::QuickAction&)>& choose);

} // namespace QuickActionItems
