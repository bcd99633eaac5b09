#include "TarnelApp/Widgets/SheetBody.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

// The height a layout asks for at a width.
int layoutHeight(QLayout* layout, int width)
{
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
}

} // namespace

SheetBody::SheetBody(QWidget* content, int contentWidth, QWidget* parent)
    : QScrollArea(parent)
    , contentWidth_(contentWidth)
{
    setObjectName(QStringLiteral("sheetBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    setWidget(content);
    // A content whose height changes asks the sheet to fit again.
    content->installEventFilter(this);
}

int SheetBody::contentHeight() const
{
    const QWidget* content = widget();
    if (!content) return 0;
    if (QLayout* layout = content->layout()) {
        layout->activate();
        // Measured beside a scroll bar, so that content that fits shows none.
        return layoutHeight(layout, contentWidth_ - verticalScrollBar()->sizeHint().width());
    }
    return content->sizeHint().height();
}

QSize SheetBody::sizeHint() const { return { QScrollArea::sizeHint().width(), contentHeight() }; }

QSize SheetBody::minimumSizeHint() const
{
    // Some lines of content at least; the rest scrolls.
    return { QScrollArea::minimumSizeHint().width(), std::min(contentHeight(), 4 * fontMetrics().height()) };
}

bool SheetBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

int SheetBody::maximumSheetHeight(const QWidget* widget)
{
    const QScreen* screen = widget ? widget->screen() : nullptr;
    if (const QWidget* parent = widget ? widget->parentWidget() : nullptr; parent && !widget->isVisible()) {
        screen = parent->screen();
    }
    if (!screen) return QWIDGETSIZE_MAX;
    return std::max(1, screen->availableGeometry().height());
}

void SheetBody::fitSheet(QWidget* sheet, int width, int atLeast)
{
    QLayout* layout = sheet->layout();
    int wanted = atLeast;
    if (layout) wanted = std::max(wanted, layoutHeight(layout, width));
    // A window frame, where there is one, takes its share of the screen too.
    const int frame = sheet->isVisible() ? sheet->frameGeometry().height() - sheet->height() : 0;
    const int height = std::min(wanted, maximumSheetHeight(sheet) - frame);
    if (sheet->size() != QSize(width, height) || sheet->minimumSize() != sheet->maximumSize()) {
        sheet->setFixedSize(width, height);
    }
}
