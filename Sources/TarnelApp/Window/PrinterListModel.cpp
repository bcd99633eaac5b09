#include "TarnelApp/Window/PrinterListModel.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Colours.h"

#include <algorithm>

using Texts::text;

PrinterListModel::PrinterListModel(PrinterStore& store, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
{
    fillRows();
}

void PrinterListModel::fillRows()
{
    const std::size_t count = store_.printers().size();
    rows_.clear();
    rows_.reserve(count);
    rowOf_.clear();
    rowOf_.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        rows_.push_back(makeRow(i, nullptr));
        rowOf_.insert(rows_.back().printer.name, static_cast<int>(i));
    }
}

std::optional<QString> PrinterListModel::driverWarning(const QString& queue) const
{
    const auto found = store_.driverFilters().find(queue);
    if (found == store_.driverFilters().end()) return std::nullopt;
    const auto headline = found->second.headline();
    return headline ? std::optional(text(*headline)) : std::nullopt;
}

QModelIndex PrinterListModel::indexOf(const QString& queue) const
{
    const auto found = rowOf_.constFind(queue);
    return found == rowOf_.constEnd() ? QModelIndex() : index(*found);
}

void PrinterListModel::reloadDriverWarning(const QString& queue)
{
    const auto found = rowOf_.constFind(queue);
    if (found == rowOf_.constEnd()) return;
    Row& row = rows_[static_cast<std::size_t>(*found)];
    auto warning = driverWarning(queue);
    if (warning == row.driverWarning) return;
    row.driverWarning = std::move(warning);
    emit dataChanged(index(*found), index(*found));
}

int PrinterListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const PrinterSummary& PrinterListModel::printer(int row) const
{
    return rows_.at(static_cast<std::size_t>(row)).printer;
}

PrinterListModel::Row PrinterListModel::makeRow(std::size_t at, const Row* previous) const
{
    const PrinterSummary& printer = store_.printers()[at];
    const auto& texts = store_.rowTexts();
    Row row;
    if (texts.size() == store_.printers().size()) {
        // The store worked them out with the list.
        row.printer = printer;
        row.shownName = texts[at].shownName;
        row.secondaryLine = texts[at].secondaryLine;
        row.stateSummary = texts[at].stateSummary;
    } else if (previous && previous->printer == printer) {
        row.printer = previous->printer;
        row.shownName = previous->shownName;
        row.secondaryLine = previous->secondaryLine;
        row.stateSummary = previous->stateSummary;
    } else {
        const auto computed = printer.rowTexts();
        row.printer = printer;
        row.shownName = computed.shownName;
        row.secondaryLine = computed.secondaryLine;
        row.stateSummary = computed.stateSummary;
    }
    row.driverWarning = driverWarning(printer.name);
    row.isDefault = store_.defaultPrinter() && *store_.defaultPrinter() == printer.name;
    return row;
}

bool PrinterListModel::reload()
{
    const auto& fresh = store_.printers();
    const bool sameQueues = std::equal(rows_.begin(), rows_.end(), fresh.begin(), fresh.end(),
        [](const Row& a, const PrinterSummary& b) { return a.printer.name == b.name; });
    if (!sameQueues) {
        beginResetModel();
        fillRows();
        endResetModel();
        return true;
    }
    // The same rows: the view keeps its scroll position and selection, and
    // redraws only the rows that changed, one announcement per run of them.
    bool changed = false;
    int first = -1;
    const auto announce = [&](int end) {
        if (first >= 0) emit dataChanged(index(first), index(end - 1));
        first = -1;
    };
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        Row row = makeRow(i, &rows_[i]);
        const int at = static_cast<int>(i);
        if (row == rows_[i]) {
            announce(at);
            continue;
        }
        rows_[i] = std::move(row);
        changed = true;
        if (first < 0) first = at;
    }
    announce(rowCount());
    return changed;
}

QVariant PrinterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const PrinterSummary& p = row.printer;
    switch (role) {
    case Qt::DisplayRole:
        return row.shownName;
    case NameRole:
        return p.name;
    case SecondaryLineRole:
        return row.secondaryLine ? QVariant(*row.secondaryLine) : QVariant();
    case IsDefaultRole:
        return row.isDefault;
    case DriverWarningRole:
        return row.driverWarning ? QVariant(*row.driverWarning) : QVariant();
    case JobCountRole:
        return p.jobCount;
    case StateColourRole:
        return Colours::stateColour(p.state, p.accepting);
    case StateSummaryRole:
        return row.stateSummary;
    case Qt::ToolTipRole:
        return row.stateSummary + (row.driverWarning ? QStringLiteral(" · ") + *row.driverWarning : QString());
    case Qt::AccessibleTextRole:
        return row.isDefault ? row.shownName + QStringLiteral(", Default printer") : row.shownName;
    case Qt::AccessibleDescriptionRole:
        return row.stateSummary;
    default:
        return {};
    }
}
