/*
 * Presents the detail model's job listing as a flat Qt table model, one column per JobColumn in
 * allJobColumns order. The listing is read afresh from the detail model on each query and never
 * copied, so a change to the jobs or to the sort order is announced only as a full reset. Sorting
 * from a header click rebuilds the detail model's key list, which the detail model holds.
 * widestTexts gives JobsView the texts its column floors are measured from.
 */
#include "TarnelApp/Detail/JobsTableModel.h"
#include "TarnelApp/Widgets/Fonts.h"

#include <algorithm>
#include <set>

using namespace DudiVed;

JobsTableModel::JobsTableModel(std::shared_ptr<PrinterDetailModel> model, QObject* parent)
    : QAbstractTableModel(parent)
    , model_(std::move(model))
{
    // Both a new job list and a new sort order move every row, so both reset the whole model.
    connect(model_.get(), &PrinterDetailModel::jobsChanged, this, &JobsTableModel::reload);
    connect(model_.get(), &PrinterDetailModel::sortOrderChanged, this, &JobsTableModel::reload);
}

void JobsTableModel::reload()
{
    // Nothing is changed in between: the data lives in the detail model, and the reset only makes
    // attached views query it again.
    beginResetModel();
    endResetModel();
}

// A flat table: any valid parent has no children.
int JobsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows().rowCount(); }

int JobsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(allJobColumns.size());
}

QStringList JobsTableModel::widestTexts(JobColumn column) const
{
    // A default-made job serves as the sample whose one field is set before each cellText call.
    DudiVed::JobSummary sample;
    QStringList texts;
    switch (column) {
    case JobColumn::id:
        for (const auto& job : rows().jobs())
            sample.id = std::max(sample.id, job.id);
        return { JobListing::cellText(sample, column) };
    case JobColumn::pages:
        // The text for a job without a count is always among the candidates, since it may be wider
        // than any number.
        texts << JobListing::cellText(sample, column);
        for (const auto& job : rows().jobs())
            if (job.pages && (!sample.pages || *job.pages > *sample.pages)) sample.pages = job.pages;
        if (sample.pages) texts << JobListing::cellText(sample, column);
        return texts;
    case JobColumn::size: {
        // The set keeps each size once, so equal sizes are formatted only once.
        std::set<std::int64_t> sizes;
        for (const auto& job : rows().jobs())
            sizes.insert(job.sizeK);
        // Digits are of equal width: the longest texts are the widest.
        qsizetype longest = 0;
        for (auto size : sizes) {
            sample.sizeK = size;
            const QString text = JobListing::cellText(sample, column);
            // A longer text drops the ones kept so far: with texts of lengths 4, 5 and 5, the list
            // is cleared at the first 5 and ends with both texts of length 5.
            if (text.size() > longest) texts.clear();
            longest = std::max(longest, text.size());
            if (text.size() == longest) texts << text;
        }
        return texts;
    }
    case JobColumn::state: {
        // Every state a job can pass through, so that the column does not
        // change width as jobs move on.
        std::set<int> states;
        // Every state from pending up to completed, plus any other state a listed job is in.
        for (int state = JobState::pending; state <= JobState::completed; ++state)
            states.insert(state);
        for (const auto& job : rows().jobs())
            states.insert(job.state);
        for (int state : states) {
            sample.state = state;
            texts << JobListing::cellText(sample, column);
        }
        return texts;
    }
    case JobColumn::name:
    case JobColumn::user:
    case JobColumn::reasons:
    case JobColumn::submitted:
        // Name, User, Reasons and Submitted give an empty list, so their floor is left to
        // JobsView's own bounds.
        break;
    }
    return texts;
}

QVariant JobsTableModel::data(const QModelIndex& index, int role) const
{
    // Views may ask for indexes outside the current listing after a reset; those get no data.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0
        || index.column() >= columnCount())
        return {};
    // The model column is a column's position in allJobColumns, whatever order the header shows
    // them in.
    const auto column = allJobColumns[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return rows().cell(index.row(), column);
    case Qt::ToolTipRole:
        // Long names and reasons are cut off in their cells.
        if (column == JobColumn::name || column == JobColumn::reasons) {
            const QString& cell = rows().cell(index.row(), column);
            if (!cell.isEmpty()) return cell;
        }
        return {};
    case Qt::FontRole:
        if (column == JobColumn::reasons) return Fonts::monospaced();
        return {};
    case Qt::TextAlignmentRole:
        // Numeric columns are right-aligned so their digits line up.
        if (column == JobColumn::id || column == JobColumn::size || column == JobColumn::pages)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case jobIDRole:
        // The job is read through the sort order, so the id matches the row that is shown.
        return job(index.row()).id;
    default:
        return {};
    }
}

QVariant JobsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const auto column = allJobColumns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return title(column);
    // UserRole gives the id that the saved layout uses for this column.
    if (role == Qt::UserRole) return columnID(column);
    // A newly chosen column sorts ascending first.
    if (role == Qt::InitialSortOrderRole) return QVariant::fromValue(Qt::AscendingOrder);
    if (role == Qt::TextAlignmentRole) {
        const bool number = column == JobColumn::id || column == JobColumn::size || column == JobColumn::pages;
        return QVariant::fromValue((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

void JobsTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount()) return;
    // The clicked column becomes the first key in the order the header asks for.
    const JobSortKey first { allJobColumns[static_cast<std::size_t>(column)], order };
    JobSortOrder sortOrder { first };
    // The earlier keys follow in their order without the clicked column, so earlier choices still
    // break ties: with user ascending then id descending, a click on ID ascending gives ID
    // ascending then user ascending.
    for (const auto& key : model_->sortOrder())
        if (key.column != first.column) sortOrder.push_back(key);
    // The detail model holds the order; this model only reads it back when the detail model
    // reports the change.
    model_->setSortOrder(std::move(sortOrder));
}
