/*
 * Wraps a sheet's content in a vertically scrolling area whose size hint is the content's whole
 * height at a fixed width. fitSheet sizes the sheet from its layout, so the body grows with its
 * content until the room SheetPlacement reports caps the sheet, and the rest scrolls. The event
 * filter turns the content's layout requests into updateGeometry, so the sheet's layout can fit it
 * again.
 */
#include "TarnelApp/Widgets/SheetBody.h"

#include "TarnelApp/Widgets/SheetPlacement.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>

namespace {

// The height a layout asks for at a width.
int layoutHeight(QLayout* layout, int width)
{
    // Height-for-width layouts, such as those holding wrapped text, are asked at the width; others
    // give their plain hint.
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
        // activate applies pending layout changes first, so content that just changed reports its
        // new height.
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
    // The base filter's result is returned, so the event still reaches the content.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void SheetBody::fitSheet(QWidget* sheet, int width, int atLeast)
{
    // Called first so the sheet is placed again when this resize or its coming show happens.
    SheetPlacement::follow(sheet);
    const QSize room = SheetPlacement::room(sheet);
    const int fittedWidth = std::min(width, room.width());
    QLayout* layout = sheet->layout();
    int wanted = atLeast;
    if (layout) wanted = std::max(wanted, layoutHeight(layout, fittedWidth));
    const QSize fitted(fittedWidth, std::min(wanted, room.height()));
    // Set only when the size differs or the sheet is not pinned, so a repeat call sends no resize;
    // width 600, room 500×700 and a wanted 900 give 500×700.
    if (sheet->size() != fitted || sheet->minimumSize() != sheet->maximumSize()) sheet->setFixedSize(fitted);
}
