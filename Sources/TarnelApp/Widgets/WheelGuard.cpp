#include "TarnelApp/Widgets/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

void WheelGuard::guard(QWidget* control)
{
    // A click or Tab gives focus; the wheel alone does not.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel) return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->hasFocus()) return false;
    // Hand the notch to the scroll area around the control.
    for (QWidget* ancestor = control->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const bool horizontal = wheel->angleDelta().y() == 0 && wheel->angleDelta().x() != 0;
            QCoreApplication::sendEvent(horizontal ? area->horizontalScrollBar() : area->verticalScrollBar(), event);
            break;
        }
    }
    return true;
}
