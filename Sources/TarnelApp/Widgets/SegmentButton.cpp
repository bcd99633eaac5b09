#include "TarnelApp/Widgets/SegmentButton.h"

#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/FocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal radius = 5;

QPainterPath rectangle(const QRectF& area)
{
    QPainterPath path;
    path.addRect(area);
    return path;
}

// The outline of a segment at `position` in its row: rounded only at the
// row's ends, so that a segment in the middle is a plain rectangle and the
// first and last are rounded on their outer side.
QPainterPath segmentShape(const QRectF& area, qreal corner, SegmentButton::Position position)
{
    using Position = SegmentButton::Position;
    QPainterPath shape;
    shape.addRoundedRect(area, corner, corner);
    if (position != Position::first && position != Position::only)
        shape = shape.united(rectangle(area.adjusted(0, 0, -area.width() / 2, 0)));
    if (position != Position::last && position != Position::only)
        shape = shape.united(rectangle(area.adjusted(area.width() / 2, 0, 0, 0)));
    return shape;
}

} // namespace

SegmentButton::SegmentButton(const QString& text, Position position, QWidget* parent)
    : QToolButton(parent)
    , position_(position)
{
    setText(text);
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::TabFocus);
    // At the width its title needs, less when the row has no more room.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { followCut(); });
}

namespace {

// The width of a segment showing `title` in `font`: as wide as the bold
// title of the chosen segment, so that choosing one moves nothing, and room
// beside it (an average character and the border each side).
int widthFor(const QFont& font, const QString& title)
{
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 2 * QFontMetrics(font).averageCharWidth() + 8;
}

} // namespace

QSize SegmentButton::sizeHint() const
{
    return { std::max(widthFor(font(), text()), minimumWidth()), QFontMetrics(font()).height() + 10 };
}

QSize SegmentButton::minimumSizeHint() const
{
    const int least = widthFor(font(), text().left(3) + QStringLiteral("…"));
    return { std::min(std::max(least, minimumWidth()), sizeHint().width()), sizeHint().height() };
}

QColor SegmentButton::fill() const
{
    return isChecked() ? Colours::selectedSegment(palette()) : palette().color(QPalette::Button);
}

QColor SegmentButton::ink() const
{
    if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::ButtonText);
    return isChecked() ? Colours::textOn(fill()) : palette().color(QPalette::ButtonText);
}

QFont SegmentButton::titleFont() const
{
    QFont title = font();
    title.setBold(isChecked());
    return title;
}

QString SegmentButton::shownText() const
{
    // The border's share of the padding stays clear of the title.
    return QFontMetrics(titleFont()).elidedText(text(), Qt::ElideRight, std::max(width() - 8, 0), Qt::TextShowMnemonic);
}

void SegmentButton::followCut()
{
    const bool cut = shownText() != text();
    if (cut) {
        setToolTip(text());
        tipIsTitle_ = true;
    } else if (tipIsTitle_) {
        setToolTip(QString());
        tipIsTitle_ = false;
    }
}

void SegmentButton::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    followCut();
}

void SegmentButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) followCut();
}

void SegmentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = segmentShape(area, radius, position_);
    const QColor background = fill();
    painter.fillPath(shape, isDown() && !isChecked() ? background.darker(110) : background);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(shape);

    painter.setFont(titleFont());
    painter.setPen(ink());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, shownText());

    if (FocusRing::shows(this)) {
        // A ring two pixels wide inside the border, in the title's ink: it
        // reads on the chosen segment's fill as the title does.
        painter.setPen(QPen(ink(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(segmentShape(area.adjusted(2.5, 2.5, -2.5, -2.5), radius - 2, position_));
    }
}
