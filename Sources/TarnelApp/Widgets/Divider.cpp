/*
 * Builds a plain one-pixel horizontal frame and leaves its colour to Colours::paintDivider, which
 * keeps it following the palette.
 */
#include "TarnelApp/Widgets/Divider.h"

#include "TarnelApp/Widgets/Colours.h"

#include <QFrame>
#include <QPalette>

namespace Divider {

QFrame* horizontal(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    Colours::paintDivider(line);
    return line;
}

} // namespace Divider
