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
    const PrinterSummary& printer(int row) const;
    // Rereads the store. The same queues in the same order keep their rows,
    // and only rows whose content changed are announced; returns whether
    // anything changed.
    bool reload();
    // The row of a queue, or an invalid index when it has none.
    QModelIndex indexOf(const QString& queue) const;
    // Rereads the driver warning of one queue's row, if it has one.
    void reloadDriverWarning(const QString& queue);

private:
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
    // out for it; `previous` is reused where the store has none and its queue
    // is unchanged.
    Row makeRow(std::size_t at, const Row* previous) const;
    std::optional<QString> driverWarning(const QString& queue) const;
    // Makes a row for each of the store's queues, and indexes them by name.
    void fillRows();

    PrinterStore& store_;
    std::vector<Row> rows_;
    // The row of each queue name.
    QHash<QString, int> rowOf_;
};
