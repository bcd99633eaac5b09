// The rows of the add sheet's driver list: the entries of a DriverCatalogue
// that the search keeps. Taking a new catalogue or a new search swaps the
// rows at once; the list asks only for the rows it shows.
#pragma once

#include "TarnelApp/Sheets/DriverCatalogue.h"

#include <QAbstractListModel>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class DriverListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The role of a row's model key (the display role holds its name).
    static constexpr int keyRole = Qt::UserRole;

    explicit DriverListModel(QObject* parent = nullptr);

    // Shows the entries of `catalogue` at `places` (ascending).
    void show(std::shared_ptr<const DriverCatalogue> catalogue, std::vector<std::size_t> places);

    // The row of the entry with that key; nothing when it is not shown.
    std::optional<int> rowOf(const QString& key) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const DriverCatalogue> catalogue_;
    std::vector<std::size_t> places_;
};
