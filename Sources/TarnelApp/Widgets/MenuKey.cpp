#include "TarnelApp/Widgets/MenuKey.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>

#include <algorithm>

namespace MenuKey {

namespace {

    class Filter : public QObject {
    public:
        explicit Filter(QAbstractItemView* view)
            : QObject(view)
            , view_(view)
        {
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched != view_) return false;
            if (event->type() == QEvent::KeyPress) {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                    open();
                    return true;
                }
            } else if (event->type() == QEvent::ContextMenu) {
                // The platform turns the Menu key into a request of its own,
                // placed in the middle of the view.
                if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                    open();
                    return true;
                }
            }
            return false;
        }

    private:
        void open() const
        {
            if (view_->contextMenuPolicy() != Qt::CustomContextMenu) return;
            const QModelIndex current = view_->currentIndex();
            QRect row = current.isValid() ? view_->visualRect(current) : QRect();
            if (row.isValid()) {
                view_->scrollTo(current);
                row = view_->visualRect(current);
                // A point inside the row's first shown cell, near its left.
                const QPoint point(row.left() + std::min(row.width() / 2, 12), row.center().y());
                emit view_->customContextMenuRequested(point);
                return;
            }
            // Nowhere on a row: the menu for empty space.
            emit view_->customContextMenuRequested(QPoint(-1, -1));
        }

        QAbstractItemView* view_;
    };

} // namespace

void opensContextMenu(QAbstractItemView* view) { view->installEventFilter(new Filter(view)); }

} // namespace MenuKey
