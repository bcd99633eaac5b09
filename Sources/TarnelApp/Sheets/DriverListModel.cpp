/*
 * Presents a subset of a DriverCatalogue as rows: row r shows the catalogue entry at places_[r].
 * The model holds the catalogue by shared pointer, so the entries stay valid while the list reads
 * them.
 */
#include "TarnelApp/Sheets/DriverListModel.h"

#include "TarnelApp/Core/Texts.h"

#include <algorithm>

DriverListModel::DriverListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void DriverListModel::show(std::shared_ptr<const DriverCatalogue> catalogue, std::vector<std::size_t> places)
{
    // A reset, because the whole subset changes at once; views drop their indices before
    // catalogue_ and places_ are swapped.
    beginResetModel();
    catalogue_ = std::move(catalogue);
    places_ = std::move(places);
    endResetModel();
}

std::optional<int> DriverListModel::rowOf(const QString& key) const
{
    if (!catalogue_) return std::nullopt;
    const auto place = catalogue_->find(key);
    if (!place) return std::nullopt;
    // Binary search over places_, which works only when places are ascending. For example,
    // catalogue place 7 among places {2,5,7,9} gives row 2.
    const auto found = std::lower_bound(places_.begin(), places_.end(), *place);
    if (found == places_.end() || *found != *place) return std::nullopt;
    return static_cast<int>(found - places_.begin());
}

int DriverListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

QVariant DriverListModel::data(const QModelIndex& index, int role) const
{
    // Rejects indices out of range and answers nothing before the first show call.
    if (!catalogue_ || !index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= places_.size())
        return {};
    const auto& entry = catalogue_->entries()[places_[static_cast<std::size_t>(index.row())]];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.name;
    case keyRole:
        return entry.model;
    case Qt::ToolTipRole:
        // A row cuts a long name or key short: the whole of both.
        return QString(Texts::shown(entry.name) + QLatin1Char('\n') + entry.model);
    default:
        return {};
    }
}
