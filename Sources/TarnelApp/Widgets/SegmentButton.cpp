#include "TarnelApp/Widgets/SegmentButton.h"

#include "TarnelApp/Widgets/Colours.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

namespace {

constexpr qreal radius = 5;

} // namespace

SegmentButton::SegmentButton(const QString& text, Position position, QWidget* parent)
    : QToolButton(parent)
    , position_(position)
{
    setText(text);
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SegmentButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    QFont bold = font();
    bold.setBold(true);
    // As wide as the bold text of the chosen segment, so that choosing one
    // moves nothing.
    const int text = QFontMetrics(bold).horizontalAdvance(this->text());
    return { std::max(text + 2 * metrics.averageCharWidth() + 8, minimumWidth()), metrics.height() + 10 };
}

QColor SegmentButton::fill() const
{
    return isChecked() ? Colours::selectedSegment(palette()) : palette().color(QPalette::Button);
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounded only at the row's ends: a segment in the middle is a plain
    // rectangle, the first and last are rounded on their outer side.
    const bool roundLeft = position_ == Position::first || position_ == Position::only;
    const bool roundRight = position_ == Position::last || position_ == Position::only;
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    if (!roundLeft)
        shape = shape.united([&] {
            QPainterPath p;
            p.addRect(area.adjusted(0, 0, -area.width() / 2, 0));
            return p;
        }());
    if (!roundRight)
        shape = shape.united([&] {
            QPainterPath p;
            p.addRect(area.adjusted(area.width() / 2, 0, 0, 0));
            return p;
        }());
    const QColor background = fill();
    painter.fillPath(shape, isDown() && !isChecked() ? background.darker(110) : background);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(shape);

    QFont font = this->font();
    font.setBold(isChecked());
    painter.setFont(font);
    QColor ink = isChecked() ? Colours::textOn(background) : palette().color(QPalette::ButtonText);
    if (!isEnabled()) ink = palette().color(QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
