/*
 * Mirrors the store's queues as list rows, each holding the texts the store worked out plus its
 * driver warning and default flag. reload fills an empty model in one reset, or changes a filled
 * one in place by removing, inserting and moving rows and then announcing changed ones; rowOf_
 * maps each name to its row and is rebuilt once the order settles.
 */
#include "TarnelApp/Window/PrinterListModel.h"

#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Widgets/Colours.h"

#include <QSet>

#include <algorithm>

using Texts::fromUtf8;

PrinterListModel::PrinterListModel(PrinterStore& store, QObject* parent)
    : QAbstractListModel(parent)
    , store_(store)
{
    reload();
}

// A queue with no driver filter entry, or whose filter has no headline, has no warning.
std::optional<QString> PrinterListModel::driverWarning(const QString& queue) const
{
    const auto found = store_.driverFilters().find(queue);
    if (found == store_.driverFilters().end()) return std::nullopt;
    const auto headline = found->second.headline();
    return headline ? std::optional(fromUtf8(*headline)) : std::nullopt;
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
    // rowOf_ is current here because every reload that fills rows ends by rebuilding it.
    Row& row = rows_[static_cast<std::size_t>(*found)];
    auto warning = driverWarning(queue);
    // An unchanged warning announces nothing, so the view does not repaint the row.
    if (warning == row.driverWarning) return;
    row.driverWarning = std::move(warning);
    emit dataChanged(index(*found), index(*found));
}

int PrinterListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows(); }

int PrinterListModel::rows() const { return static_cast<int>(rows_.size()); }

const PrinterSummary& PrinterListModel::printer(int row) const
{
    return rows_.at(static_cast<std::size_t>(row)).printer;
}

PrinterListModel::Row PrinterListModel::makeRow(std::size_t at) const
{
    // Reads the same index of printers() and rowTexts(), so the two lists are taken to be of the
    // same order and length.
    const PrinterSummary& printer = store_.printers()[at];
    const PrinterSummary::RowTexts& texts = store_.rowTexts()[at];
    Row row;
    row.printer = printer;
    row.shownName = texts.shownName;
    row.secondaryLine = texts.secondaryLine;
    row.stateSummary = texts.stateSummary;
    row.driverWarning = driverWarning(printer.name);
    row.isDefault = store_.defaultPrinter() && *store_.defaultPrinter() == printer.name;
    return row;
}

bool PrinterListModel::reload()
{
    // The steps run in this order: removals first, so every row left has a listed name; then
    // rowOf_ is rebuilt; then contents are compared. updateChanged is called before `changed` is
    // tested, so it always runs.
    if (rows_.empty()) return fillEmpty();
    bool changed = removeUnlisted();
    changed = insertAndMoveListed() || changed;
    indexRows();
    return updateChanged() || changed;
}

bool PrinterListModel::fillEmpty()
{
    // Nothing is selected or scrolled yet: the first list arrives in one
    // reset, each row made once (a view takes thousands of rows faster as a
    // reset than as an insertion).
    const std::size_t count = store_.printers().size();
    if (count == 0) return false;
    beginResetModel();
    rows_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows_.push_back(makeRow(i));
    indexRows();
    endResetModel();
    return true;
}

void PrinterListModel::indexRows()
{
    rowOf_.clear();
    rowOf_.reserve(static_cast<qsizetype>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rowOf_.insert(rows_[i].printer.name, static_cast<int>(i));
}

bool PrinterListModel::removeUnlisted()
{
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(store_.printers().size()));
    for (const auto& printer : store_.printers())
        listed.insert(printer.name);
    // From the end, one removal per run of rows, so the rows before a run
    // keep their numbers.
    bool changed = false;
    // Example: rows A B C D with B and C unlisted: end drops from 4 to 3 past D, the run found is
    // first 1 to end 3, rows 1 and 2 go in one removal, and the walk goes on from 1.
    int end = rows();
    while (end > 0) {
        if (listed.contains(rows_[static_cast<std::size_t>(end - 1)].printer.name)) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !listed.contains(rows_[static_cast<std::size_t>(first - 1)].printer.name))
            --first;
        beginRemoveRows({}, first, end - 1);
        rows_.erase(rows_.begin() + first, rows_.begin() + end);
        endRemoveRows();
        changed = true;
        end = first;
    }
    return changed;
}

bool PrinterListModel::insertAndMoveListed()
{
    const auto& fresh = store_.printers();
    QSet<QString> kept;
    kept.reserve(static_cast<qsizetype>(rows_.size()));
    for (const auto& row : rows_)
        kept.insert(row.printer.name);
    bool changed = false;
    std::size_t i = 0;
    // Walks fresh and rows_ together: once past index i, rows_ up to i holds fresh's names in
    // order. A name of fresh not already in place either sits further down rows_ and moves up, or
    // is new and is inserted.
    while (i < fresh.size()) {
        const int at = static_cast<int>(i);
        if (i < rows_.size() && rows_[i].printer.name == fresh[i].name) {
            ++i;
            continue;
        }
        // A kept name is looked for only from `at` on; one not found there (a second listing of a
        // name) is inserted as a new row.
        const auto later = kept.contains(fresh[i].name) ? std::find_if(rows_.begin() + at, rows_.end(),
                               [&](const Row& row) { return row.printer.name == fresh[i].name; })
                                                        : rows_.end();
        if (later != rows_.end()) {
            // A queue listed further down before: its row moves up here.
            const int from = static_cast<int>(later - rows_.begin());
            // Example: rows A C B and fresh A B C: at 1, B is found at 2; rotate over [1, 3) puts
            // B at 1, giving A B C, and at 2 C already matches.
            beginMoveRows({}, from, from, {}, at);
            std::rotate(rows_.begin() + at, later, later + 1);
            endMoveRows();
        } else {
            // New queues: one insertion per run of them.
            std::size_t end = i + 1;
            // The run ends at the next name that already has a row.
            while (end < fresh.size() && !kept.contains(fresh[end].name))
                ++end;
            std::vector<Row> added;
            added.reserve(end - i);
            for (std::size_t k = i; k < end; ++k)
                added.push_back(makeRow(k));
            beginInsertRows({}, at, static_cast<int>(end) - 1);
            rows_.insert(
                rows_.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
            endInsertRows();
            i = end;
        }
        changed = true;
    }
    // Left over only when the store lists a name twice.
    if (rows_.size() > fresh.size()) {
        beginRemoveRows({}, static_cast<int>(fresh.size()), rows() - 1);
        rows_.resize(fresh.size());
        endRemoveRows();
        changed = true;
    }
    return changed;
}

bool PrinterListModel::updateChanged()
{
    // The view redraws only the rows that changed, one announcement per run
    // of them.
    bool changed = false;
    // first is where the current run of changed rows starts, or -1 while no run is open; announce
    // closes the run just before `end`.
    int first = -1;
    const auto announce = [&](int end) {
        if (first >= 0) emit dataChanged(index(first), index(end - 1));
        first = -1;
    };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Each row is remade from the store and compared whole, texts and flags included, so a
        // change to any field counts.
        Row row = makeRow(i);
        const int at = static_cast<int>(i);
        if (row == rows_[i]) {
            announce(at);
            continue;
        }
        rows_[i] = std::move(row);
        changed = true;
        if (first < 0) first = at;
    }
    announce(rows());
    return changed;
}

Qt::ItemFlags PrinterListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    // A queue without a name can be seen but not chosen: nothing acts on it.
    if (!rows_[static_cast<std::size_t>(index.row())].printer.named) return Qt::ItemIsEnabled;
    return QAbstractListModel::flags(index);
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
        // The dot colour is worked out on each call from the state and whether the queue accepts
        // jobs; the row does not store it.
        return Colours::stateColour(p.state, p.accepting);
    case StateSummaryRole:
        return row.stateSummary;
    case Qt::ToolTipRole:
        // The state summary and the driver warning are joined by a middle dot; without a warning
        // the tip is the summary alone.
        return QString(row.stateSummary + (row.driverWarning ? QStringLiteral(" · ") + *row.driverWarning : QString()));
    case Qt::AccessibleTextRole:
        return row.isDefault ? QString(row.shownName + QStringLiteral(", Default printer")) : row.shownName;
    case Qt::AccessibleDescriptionRole:
        return row.stateSummary;
    default:
        return {};
    }
}
