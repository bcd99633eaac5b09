#pragma once

#include "TarnelApp/Core/PrinterSummary.h"

#include <QSortFilterProxyModel>

// Keeps the rows whose name, location, description or device URI contains
// the search text, case-insensitively. The text is never a pattern.
class PrinterFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setSearch(const QString& text);
    const QString& search() const { return search_; }
    static bool matches(const PrinterSummary& printer, const QString& search);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString search_;
};
