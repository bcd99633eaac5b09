#pragma once

#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/PrinterSummary.h"

#include <QAbstractListModel>
#include <QHash>

#include <optional>
#include <vector>

// The store's queues as list rows.
class PrinterListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SecondaryLineRole,
        IsDefaultRole,
        DriverWarningRole,
        JobCountRole,
        StateColourRole,
        StateSummaryRole,
    };

    explicit PrinterListModel(PrinterStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const PrinterSummary& printer(int row) const;
    // Rereads the store. Rows of queues no longer listed are removed, those
    // of new queues inserted and moved ones moved, each in place, so that a
    // view keeps its selection and scroll position; then only rows whose
    // content changed are announced. Returns whether anything changed.
    bool reload();
    // The row of a queue, or an invalid index when it has none.
    QModelIndex indexOf(const QString& queue) const;
    // Rereads the driver warning of one queue's row, if it has one.
    void reloadDriverWarning(const QString& queue);

private:
    // The number of rows, without the virtual call (the constructor counts
    // them too).
    int rows() const;
    // A queue with the texts its row shows, worked out once per change rather
    // than on every paint and size query.
    struct Row {
        PrinterSummary printer;
        QString shownName;
        std::optional<QString> secondaryLine;
        QString stateSummary;
        std::optional<QString> driverWarning;
        bool isDefault = false;

        bool operator==(const Row&) const = default;
    };

    // The row of the store's queue at `at`, with the texts the store worked
    // out for it.
    Row makeRow(std::size_t at) const;
    std::optional<QString> driverWarning(const QString& queue) const;
    // The steps of reload(): each returns whether it changed the rows.
    bool fillEmpty();
    bool removeUnlisted();
    bool insertAndMoveListed();
    bool updateChanged();
    void indexRows();

    PrinterStore& store_;
    std::vector<Row> rows_;
    // The row of each queue name.
    QHash<QString, int> rowOf_;
};
