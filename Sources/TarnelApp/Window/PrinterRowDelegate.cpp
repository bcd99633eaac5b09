/*
 * Paints each queue row as a state dot, the name with a star when it is the default, an optional
 * smaller second line and a job count badge at the right. geometry works out every rectangle from
 * the row's rect, its font and the model's roles; paint, starRect and helpEvent share it, and
 * sizeHint uses the same font measures, so drawing, the star's tooltip and the row height agree.
 */
#include "TarnelApp/Window/PrinterRowDelegate.h"

#include "TarnelApp/Widgets/Colours.h"
#include "TarnelApp/Window/PrinterListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int dotSize = 8;
constexpr int leftPadding = 10;

QFont secondaryFont(const QFont& base)
{
    QFont font = base;
    // The second line, the star and the badge use this font, at 88 per cent of the row font's
    // size.
    font.setPointSizeF(base.pointSizeF() * 0.88);
    return font;
}

struct RowGeometry {
    QRect dot;
    QRect name;
    QRect star;
    QRect secondary;
    QRect badge;
};

RowGeometry geometry(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    RowGeometry g;
    const QRect r = option.rect;
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics smallMetrics(secondaryFont(option.font));
    // A row with no second line centres the name alone; with one, both lines and a one-pixel gap
    // are centred together.
    const bool twoLines = index.data(PrinterListModel::SecondaryLineRole).isValid();
    const int textHeight = nameMetrics.height() + (twoLines ? 1 + smallMetrics.height() : 0);
    const int top = r.top() + (r.height() - textHeight) / 2;
    // The dot is centred vertically, leftPadding in from the row's left edge; the text starts 8
    // pixels after it.
    g.dot = QRect(r.left() + leftPadding, r.top() + (r.height() - dotSize) / 2, dotSize, dotSize);
    const int textLeft = g.dot.right() + 1 + 8;

    const qint64 jobs = index.data(PrinterListModel::JobCountRole).toLongLong();
    int right = r.right() - 8;
    // The badge is placed first, from the right edge, so the name gets the width left over.
    // Example: a count of 12 whose text is 14 pixels wide in a 16-pixel-high font gets max(14 +
    // 12, 16 + 4) = 26 pixels.
    if (jobs != 0) {
        const QString count = QString::number(jobs);
        const int width = std::max(smallMetrics.horizontalAdvance(count) + 12, smallMetrics.height() + 4);
        const int height = smallMetrics.height() + 2;
        g.badge = QRect(right - width + 1, r.top() + (r.height() - height) / 2, width, height);
        right = g.badge.left() - 6;
    }
    const QString name = index.data(Qt::DisplayRole).toString();
    const bool isDefault = index.data(PrinterListModel::IsDefaultRole).toBool();
    const int starWidth = isDefault ? smallMetrics.horizontalAdvance(QStringLiteral("★")) + 2 : 0;
    // The star and a 4-pixel gap come off the name's room; a narrow row clamps that room at 0
    // rather than going negative.
    const int available = std::max(0, right - textLeft - (isDefault ? starWidth + 4 : 0));
    // A little slack: advances are rounded, and a name that just fits must not be elided.
    const int nameWidth = std::min(nameMetrics.horizontalAdvance(name) + 3, available);
    // The name's rect is only as wide as its text, so the star follows the name instead of sitting
    // at the far edge.
    g.name = QRect(textLeft, top, nameWidth, nameMetrics.height());
    // Rows that are not the default leave star a null rect, which paint and helpEvent test to skip
    // it.
    if (isDefault) g.star = QRect(g.name.right() + 1 + 4, top, starWidth, nameMetrics.height());
    if (twoLines)
        g.secondary = QRect(textLeft, top + nameMetrics.height() + 1, right - textLeft, smallMetrics.height());
    return g;
}

} // namespace

QRect PrinterRowDelegate::starRect(const QStyleOptionViewItem& option, const QModelIndex& index)
{
    return geometry(option, index).star;
}

void PrinterRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& base, const QModelIndex& index) const
{
    QStyleOptionViewItem option = base;
    initStyleOption(&option, index);
    // Text and icon are cleared so the style draws only the background and selection, and the rest
    // is drawn below.
    option.text.clear();
    option.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const RowGeometry g = geometry(option, index);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // On a selected row all text takes the highlighted text colour, so it stays readable on the
    // selection.
    const QColor secondary = selected ? palette.color(QPalette::HighlightedText) : Colours::secondary(palette);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(PrinterListModel::StateColourRole).value<QColor>());
    painter->drawEllipse(QRectF(g.dot));

    painter->setFont(option.font);
    painter->setPen(primary);
    const QString name = index.data(Qt::DisplayRole).toString();
    painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(option.font).elidedText(name, Qt::ElideRight, g.name.width()));

    const QFont small = secondaryFont(option.font);
    if (!g.star.isNull()) {
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(g.star, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("★"));
    }
    if (!g.secondary.isNull()) {
        painter->setFont(small);
        painter->setPen(secondary);
        const QString line = index.data(PrinterListModel::SecondaryLineRole).toString();
        painter->drawText(g.secondary, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(small).elidedText(line, Qt::ElideRight, g.secondary.width()));
    }
    if (!g.badge.isNull()) {
        QColor fill = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Mid);
        // The badge fill is translucent, lighter on a selected row.
        fill.setAlpha(selected ? 70 : 110);
        painter->setBrush(fill);
        painter->setPen(Qt::NoPen);
        painter->drawRoundedRect(QRectF(g.badge), g.badge.height() / 2.0, g.badge.height() / 2.0);
        painter->setFont(small);
        painter->setPen(primary);
        painter->drawText(g.badge, Qt::AlignCenter, index.data(PrinterListModel::JobCountRole).toString());
    }
    // The row the keyboard is on, once the keyboard has moved the focus.
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Highlight), 2));
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 2, -2, -2), 3, 3);
    }
    painter->restore();
}

QSize PrinterRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics smallMetrics(secondaryFont(option.font));
    const bool twoLines = index.data(PrinterListModel::SecondaryLineRole).isValid();
    // Example: a 16-pixel name and a 14-pixel second line give 16 + 1 + 14 + 12 = 43; a one-line
    // row gives 16 + 12 = 28, just the floor.
    const int height = nameMetrics.height() + (twoLines ? 1 + smallMetrics.height() : 0) + 12;
    return { 200, std::max(height, 28) };
}

bool PrinterRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const QRect star = starRect(option, index);
        // The star's rect is grown by 2 pixels each way so the small glyph is easier to hover; the
        // tip hides once the pointer leaves the star's rect.
        if (!star.isNull() && star.adjusted(-2, -2, 2, 2).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("Server default printer"), view, star);
            return true;
        }
    }
    // Elsewhere in the row the tooltip comes from the model's ToolTipRole.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
