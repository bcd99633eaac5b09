#include "TarnelApp/Widgets/SheetPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace SheetPlacement {

namespace {

    const QLatin1String followerName("sheetPlacement");

    // The window a sheet opens over, or none.
    const QWidget* owner(const QWidget* sheet)
    {
        const QWidget* parent = sheet->parentWidget();
        return parent ? parent->window() : nullptr;
    }

    QMargins marginsOf(const QWidget* window)
    {
        if (!window || !window->isVisible()) return {};
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        return { inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom() };
    }

    // Places the sheet whenever it shows, changes size or is moved by the
    // desktop.
    class Follower : public QObject {
    public:
        explicit Follower(QWidget* sheet)
            : QObject(sheet)
            , sheet_(sheet)
        {
            setObjectName(followerName);
            sheet->installEventFilter(this);
        }

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched != sheet_ || placing_) return false;
            switch (event->type()) {
            case QEvent::Show:
                // Before the sheet reaches the screen: the desktop frames it
                // where it was put.
                if (!event->spontaneous()) placeSheet();
                break;
            case QEvent::Resize:
                if (sheet_->isVisible()) placeSheet();
                break;
            case QEvent::Move:
                // The desktop framed or moved it: where the frame now leaves
                // the area, it is put back.
                if (sheet_->isVisible() && !available(sheet_).contains(sheet_->frameGeometry())) placeSheet();
                break;
            default:
                break;
            }
            return false;
        }

    private:
        void placeSheet()
        {
            const QWidget* over = owner(sheet_);
            if (!over) return;
            placing_ = true;
            const QRect spot = place(available(sheet_), over->frameGeometry(), sheet_->size(), frame(sheet_));
            // A window's position is that of its frame.
            if (sheet_->frameGeometry().topLeft() != spot.topLeft()) sheet_->move(spot.topLeft());
            placing_ = false;
        }

        QPointer<QWidget> sheet_;
        bool placing_ = false;
    };

} // namespace

QMargins frame(const QWidget* sheet)
{
    const QMargins own = marginsOf(sheet);
    if (!own.isNull()) return own;
    return marginsOf(owner(sheet));
}

QRect available(const QWidget* sheet)
{
    const QWidget* over = owner(sheet);
    const QScreen* screen = over ? over->screen() : sheet->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize room(const QWidget* sheet)
{
    const QRect area = available(sheet);
    if (area.isEmpty()) return { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };
    const QMargins margins = frame(sheet);
    return { std::max(1, area.width() - margins.left() - margins.right()),
        std::max(1, area.height() - margins.top() - margins.bottom()) };
}

QRect place(const QRect& available, const QRect& over, const QSize& size, const QMargins& frame)
{
    const QSize outer(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
    QPoint topLeft(over.left() + (over.width() - outer.width()) / 2, over.top() + (over.height() - outer.height()) / 2);
    if (available.isEmpty()) return { topLeft, outer };
    // The far edges first, so that a frame too large for the area keeps its
    // top left corner in it.
    topLeft.setX(std::min(topLeft.x(), available.left() + available.width() - outer.width()));
    topLeft.setY(std::min(topLeft.y(), available.top() + available.height() - outer.height()));
    topLeft.setX(std::max(topLeft.x(), available.left()));
    topLeft.setY(std::max(topLeft.y(), available.top()));
    return { topLeft, outer };
}

void follow(QWidget* sheet)
{
    if (!sheet->findChild<QObject*>(followerName, Qt::FindDirectChildrenOnly)) new Follower(sheet);
}

} // namespace SheetPlacement
