/*
 * A proxy style given to a single menu repaints that menu's enabled entries whose "destructive"
 * property is true, in a failure red chosen against the menu's window colour; every other element
 * goes to the base style unchanged.
 */
#include "TarnelApp/Widgets/DestructiveMenuStyle.h"

#include "TarnelApp/Widgets/Colours.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionMenuItem>

void DestructiveMenuStyle::install(QMenu* menu)
{
    auto* style = new DestructiveMenuStyle;
    // Parented to the menu so the style is deleted along with it.
    style->setParent(menu);
    menu->setStyle(style);
}

void DestructiveMenuStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (element == CE_MenuItem && item && menu) {
        // The style option names no action, so the entry is found by the action under the item's
        // centre.
        const QAction* action = menu->actionAt(item->rect.center());
        if (action && action->property("destructive").toBool() && action->isEnabled()) {
            QStyleOptionMenuItem red(*item);
            // The highlighted entry keeps the highlight's text colour.
            if (!(red.state & State_Selected)) {
                const QColor colour = Colours::failure(red.palette.color(QPalette::Window));
                // All three text roles get the red, so the label turns red whichever of them the
                // base style draws it with.
                for (auto role : { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
                    red.palette.setColor(role, colour);
            }
            QProxyStyle::drawControl(element, &red, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
