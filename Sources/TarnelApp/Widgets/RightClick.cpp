/*
 * Swallows right-button mouse events on an item view's viewport before the view handles them,
 * while context menu events pass the filter untouched.
 */
#include "TarnelApp/Widgets/RightClick.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMouseEvent>

namespace RightClick {

namespace {

    class Filter : public QObject {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // Returning true keeps the press, release or double click from the view, so its
                // current row and selection stay as they were.
                if (mouse->button() == Qt::RightButton) return true;
                break;
            }
            case QEvent::MouseMove:
                // A drag with the right button held would extend the selection.
                if (static_cast<QMouseEvent*>(event)->buttons() == Qt::RightButton) return true;
                break;
            default:
                break;
            }
            // Every other event, left and middle clicks included, goes on to the viewport as
            // usual.
            return QObject::eventFilter(watched, event);
        }
    };

} // namespace

void keepsSelection(QAbstractItemView* view) { view->viewport()->installEventFilter(new Filter(view)); }

} // namespace RightClick
