/*
 * A Ring, parented to its control and installed as its event filter, repaints the control when
 * focus comes or goes. While shows() holds, it paints the control and then strokes a rounded ring
 * in Colours::focusRing over it. follow() gives each control at most one Ring.
 */
#include "TarnelApp/Widgets/FocusRing.h"

#include "TarnelApp/Widgets/Colours.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace FocusRing {

namespace {

    const QLatin1String ringName("focusRing");

    class Ring : public QObject {
    public:
        explicit Ring(QWidget* control)
            : QObject(control)
            , control_(control)
        {
            setObjectName(ringName);
            control->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched != control_) return false;
            switch (event->type()) {
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                // The repaint makes the ring appear or vanish; the event still goes on to the
                // control.
                control_->update();
                return false;
            case QEvent::Paint: {
                if (!shows(control_)) return false;
                // The control draws itself first, the ring over it.
                static_cast<QObject*>(control_.data())->event(event);
                QPainter painter(control_);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(Colours::focusRing(control_->palette()), 2));
                painter.setBrush(Qt::NoBrush);
                // Inset by one pixel so that the 2-pixel pen stays inside the widget's rect.
                painter.drawRoundedRect(QRectF(control_->rect()).adjusted(1, 1, -1, -1), 4, 4);
                return true;
            }
            default:
                return false;
            }
        }

    private:
        QPointer<QWidget> control_;
    };

} // namespace

bool shows(const QWidget* control)
{
    // As the style marks focus: once the keyboard has moved it in the window.
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void follow(QWidget* control)
{
    // The name check stops a second call from installing a second filter that would draw the ring
    // twice.
    if (!control->findChild<QObject*>(ringName, Qt::FindDirectChildrenOnly)) new Ring(control);
}

} // namespace FocusRing
