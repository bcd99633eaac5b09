#pragma once

#include <QStyledItemDelegate>

// The two lines of a driver row: the name, then the model key in a small
// monospaced secondary font.
class DriverRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
