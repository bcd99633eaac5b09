#include "TarnelApp/Window/QuickActionItems.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Mnemonics.h"
#include "TarnelApp/Widgets/Symbols.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

using DudiVed::QuickAction;

namespace {

using Texts::fromUtf8;

QAction* addEntry(QMenu* menu, const QString& objectName, const QString& title, const QString& symbol)
{
    auto* action = menu->addAction(title);
    action->setObjectName(objectName);
    Symbols::apply(action, symbol);
    return action;
}

} // namespace

std::vector<QuickActionItems::Entry> QuickActionItems::entries(const PrinterStore& store, const QString& queue)
{
    // The driver context is read where the store keeps it: a copy would copy
    // the whole parsed PPD.
    const auto found = store.drivers().find(queue);
    const DudiVed::DriverContext* context = found == store.drivers().end() ? nullptr : &found->second;
    std::vector<Entry> items;
    for (const auto& action : QuickAction::all()) {
        const std::string title = context ? action.titleIn(*context) : action.title;
        items.push_back({ action, fromUtf8(title), store.unavailableReason(action, queue) });
    }
    return items;
}

void QuickActionItems::fill(
    QMenu* menu, const std::vector<Entry>& entries, const std::function<void(const QuickAction&)>& choose)
{
    menu->setToolTipsVisible(true);
    // A reason names the driver and what it lacks; beside the title it is
    // cut in the middle to a width that keeps the menu well within a small
    // screen, with the driver's name shortened and what it lacks still read.
    const QFontMetrics metrics(menu->font());
    const int reasonWidth = reasonColumnCharacters * metrics.averageCharWidth();
    for (const auto& item : entries) {
        const QuickAction& action = item.action;
        // An entry that cannot be chosen says why beside its title, where
        // menus show a shortcut: keyboard users never see its tool tip.
        const QString title = Mnemonics::literal(item.title)
            + (item.reason ? QStringLiteral("\t")
                        + Mnemonics::literal(metrics.elidedText(*item.reason, Qt::ElideMiddle, reasonWidth))
                           : QString());
        auto* entry
            = addEntry(menu, QStringLiteral("quick.") + fromUtf8(action.id), title, fromUtf8(action.systemImage));
        entry->setEnabled(!item.reason);
        entry->setToolTip(item.reason.value_or(fromUtf8(action.summary)));
        QObject::connect(entry, &QAction::triggered, menu, [choose, action] { choose(action); });
    }
}
