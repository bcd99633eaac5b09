#pragma once

#include <QStyledItemDelegate>

// Draws one row: dot, name, star, second line and job badge.
class PrinterRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Where the default star is drawn in a row, or an empty rectangle.
    static QRect starRect(const QStyleOptionViewItem& option, const QModelIndex& index);
};
