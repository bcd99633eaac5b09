/*
 * Palette helpers that recolour a widget's text roles or shade its window background.
 */
#include "TarnelApp/Colours.h"

#include <QWidget>

namespace Colours {

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

void paint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Setting all three text roles recolours labels, editable text and button captions alike.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void paintSecondary(QWidget* widget) { paint(widget, secondary(widget->palette())); }

void shadeApart(QWidget* widget)
{
    // Without autofill the shaded Window role is never painted; darker(104) divides brightness by
    // 1.04.
    widget->setAutoFillBackground(true);
    QPalette shaded = widget->palette();
    shaded.setColor(QPalette::Window, shaded.color(QPalette::Window).darker(104));
    widget->setPalette(shaded);
}

} // namespace Colours
