#include "TarnelApp/Window/DetailScroller.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

DetailScroller::DetailScroller(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("detailScroller"));
    setFrameShape(QFrame::NoFrame);
    // The pane is sized by fitContent, never by its height for a width.
    setWidgetResizable(false);
    // Up and down only: the pane always takes the column's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown by fitContent when the pane is taller than the column.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the pane's controls, never to the column itself.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
    // A pane whose minimum changes (another queue, another tab) asks the
    // window to lay out again.
    content->installEventFilter(this);
}

QSize DetailScroller::windowRoom(const QScreen* screen) { return screen->availableGeometry().size() * 9 / 10; }

QSize DetailScroller::room() const
{
    const QWidget* top = window();
    const QScreen* screen = top->screen();
    if (!screen || !top->isVisible() || !isVisible()) return { QWIDGETSIZE_MAX, QWIDGETSIZE_MAX };
    // The toolbar, the status bar, the sidebar and the window's frame keep
    // their share; the column has the rest.
    const QSize rest = top->frameGeometry().size() - size();
    return windowRoom(screen) - rest;
}

QSize DetailScroller::minimumSizeHint() const
{
    const QWidget* content = widget();
    if (!content) return QScrollArea::minimumSizeHint();
    QSize wanted = content->minimumSizeHint().expandedTo(content->minimumSize());
    // The pane keeps its least width beside the scroll bar it may need.
    wanted.rwidth() += verticalScrollBar()->sizeHint().width();
    // Never below what the scroll bars themselves need.
    return wanted.boundedTo(room()).expandedTo(QScrollArea::minimumSizeHint());
}

bool DetailScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        fitContent();
    }
    return QScrollArea::eventFilter(watched, event);
}

void DetailScroller::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitContent();
}

void DetailScroller::fitContent()
{
    QWidget* content = widget();
    if (!content) return;
    const QSize minimum = content->minimumSizeHint().expandedTo(content->minimumSize());
    const QSize area = maximumViewportSize();
    QSize size(area.width(), std::max(area.height(), minimum.height()));
    // The vertical scroll bar takes its room from the pane's width. Whether
    // it shows is decided here with the pane's size, not left to the scroll
    // area, which can keep a bar from a taller pane a moment before once the
    // pane is exactly as tall as the column.
    const bool scrolls = size.height() > area.height();
    if (scrolls) size.setWidth(area.width() - verticalScrollBar()->sizeHint().width());
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
    if (content->size() != size) content->resize(size);
}
