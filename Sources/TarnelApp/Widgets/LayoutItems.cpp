/*
 * Empties a layout one item at a time, starting from the front.
 */
#include "TarnelApp/Widgets/LayoutItems.h"

#include <QLayout>
#include <QWidget>

#include <memory>

namespace LayoutItems {

void dropAll(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        // The unique_ptr deletes the layout item itself, while its widget is only scheduled for
        // deletion.
        const std::unique_ptr<QLayoutItem> owned(item);
        if (QWidget* widget = owned->widget()) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

} // namespace LayoutItems
