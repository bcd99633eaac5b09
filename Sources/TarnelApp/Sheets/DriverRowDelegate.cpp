/*
 * Paints each driver row by hand. The style draws the background and selection with the text
 * removed. Then the name and the model key are drawn on two lines inside an inset, each cut at the
 * right to the row's width. sizeHint reserves the same two line heights and gaps, so painting and
 * layout agree.
 */
#include "TarnelApp/Sheets/DriverRowDelegate.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Widgets/Fonts.h"

#include <QApplication>
#include <QPainter>

using Fonts::monospaced;

void DriverRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Without clearing the text, the style would draw the name a second time under the two custom
    // lines.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    // Inset by 6 left and right and 3 top and bottom; the 3+3 is the 6 that sizeHint adds.
    const QRect area = option.rect.adjusted(6, 3, -6, -3);
    const QFont nameFont = option.font;
    const QFont keyFont = monospaced(-2);
    const QFontMetrics nameMetrics(nameFont);
    painter->save();
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(area.left(), area.top(), area.width(), nameMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        // The name comes from the driver's PPD: shown as names are.
        nameMetrics.elidedText(Texts::shown(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, area.width()));
    painter->setFont(keyFont);
    // On a selected row both lines take the highlighted text colour, so the key stays readable on
    // the highlight.
    painter->setPen(selected ? option.palette.color(QPalette::HighlightedText) : Colours::secondary(option.palette));
    const QFontMetrics keyMetrics(keyFont);
    // The key line starts one pixel below the name line, the same 1 counted in sizeHint.
    // Qt::UserRole is DriverListModel's keyRole.
    painter->drawText(QRect(area.left(), area.top() + nameMetrics.height() + 1, area.width(), keyMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        keyMetrics.elidedText(index.data(Qt::UserRole).toString(), Qt::ElideRight, area.width()));
    painter->restore();
}

QSize DriverRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // As wide as the list makes it: never wider than the list.
    return { 0, QFontMetrics(option.font).height() + 1 + QFontMetrics(monospaced(-2)).height() + 6 };
}
