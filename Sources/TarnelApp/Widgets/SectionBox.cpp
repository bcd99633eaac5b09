/*
 * Paints a rounded, bordered panel behind its child widgets, and the one-pixel contents margin
 * keeps the children off that border.
 */
#include "TarnelApp/Widgets/SectionBox.h"

#include <QPainter>

namespace {

constexpr qreal cornerRadius = 6;

} // namespace

SectionBox::SectionBox(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("sectionBox"));
    setFrameShape(QFrame::NoFrame);
    // Inside the border.
    setContentsMargins(1, 1, 1, 1);
}

void SectionBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Base));
    // Inset by half a pixel so the one-pixel pen falls on whole pixels rather than blurring across
    // two.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}
