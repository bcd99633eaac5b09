/*
 * Draws a three-quarter arc that a timer, running only while the widget is shown, turns 30 degrees
 * every 60 ms.
 */
#include "TarnelApp/Widgets/Spinner.h"

#include "TarnelApp/Widgets/Colours.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>

Spinner::Spinner(int size, QWidget* parent)
    : QWidget(parent)
    , timer_(new QTimer(this))
{
    setFixedSize(size, size);
    timer_->setInterval(60);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps per turn; the modulo keeps the angle between 0 and 330.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    setAccessibleName(QStringLiteral("Progress"));
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen scales with the size but stays at least 1.5 pixels; the bounds are inset by it so
    // the round caps stay inside.
    const qreal pen = std::max(1.5, width() / 8.0);
    QPen arcPen(Colours::secondary(palette()), pen, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arcPen);
    const QRectF bounds = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt arc angles are in sixteenths of a degree, and a negative start turns the arc clockwise as
    // angle_ grows.
    painter.drawArc(bounds, -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_->stop();
}
