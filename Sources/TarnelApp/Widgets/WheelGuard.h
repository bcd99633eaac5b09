// Keeps the mouse wheel from changing a value by accident. A picker or a
// number field in a scrolling form takes the wheel only once the user has
// given it focus; until then the wheel scrolls the form around it.
#pragma once

#include <QObject>

class QWidget;

class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Guards `control`; the guard lives as long as the control.
    static void guard(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
