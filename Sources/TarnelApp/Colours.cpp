#include "TarnelApp/Colours.h"

#include <QWidget>

namespace Colours {

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

void shadeApart(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    QPalette shaded = widget->palette();
    shaded.setColor(QPalette::Window, shaded.color(QPalette::Window).darker(104));
    widget->setPalette(shaded);
}

} // namespace Colours
