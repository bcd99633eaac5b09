#include "TarnelApp/Widgets/Colours.h"

#include "DudiVed/CupsAccess/IPPTypes.h"

#include <QWidget>

namespace Colours {

QColor stateColour(const std::optional<qint64>& printerState, bool accepting)
{
    if (printerState == DudiVed::PrinterState::stopped || !accepting) return stateRed;
    if (printerState == DudiVed::PrinterState::processing) return stateBlue;
    return stateGreen;
}

QColor secondary(const QPalette& palette) { return palette.color(QPalette::PlaceholderText); }

void paint(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

void paintSecondary(QWidget* widget) { paint(widget, secondary(widget->palette())); }

void shadeApart(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    QPalette shaded = widget->palette();
    shaded.setColor(QPalette::Window, shaded.color(QPalette::Window).darker(104));
    widget->setPalette(shaded);
}

} // namespace Colours
