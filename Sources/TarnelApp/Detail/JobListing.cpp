/*
 * Builds the jobs table's data off the GUI thread and sorts it. The constructor makes each job's
 * cell texts with cellText and the collation keys of its name and user once. compare then reads
 * only those keys, the raw fields or the stored reasons text. sort rebuilds the row order from
 * cupsd's order under a list of keys. title and columnID give each column's header text and the id
 * its saved layout is matched by.
 */
#include "TarnelApp/Detail/JobListing.h"

#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/Format.h"
#include "TarnelApp/Core/Texts.h"

#include <QCollator>
#include <QStringList>

#include <algorithm>
#include <numeric>

using namespace DudiVed;

using Texts::fromUtf8;

namespace {

// Needs only operator<, so it serves integers, QStrings and time points alike.
template <typename T> int threeWay(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

QString title(JobColumn column)
{
    switch (column) {
    case JobColumn::id:
        return QStringLiteral("ID");
    case JobColumn::name:
        return QStringLiteral("Name");
    case JobColumn::user:
        return QStringLiteral("User");
    case JobColumn::size:
        return QStringLiteral("Size");
    case JobColumn::pages:
        return QStringLiteral("Pages");
    case JobColumn::state:
        return QStringLiteral("State");
    case JobColumn::reasons:
        return QStringLiteral("Reasons");
    case JobColumn::submitted:
        return QStringLiteral("Submitted");
    }
    return {};
}

// Derived from the title, so a changed title also changes the id that saved layouts are matched by
// (jobColumnFromID).
QString columnID(JobColumn column) { return title(column).toLower(); }

std::optional<JobColumn> jobColumnFromID(const QString& id)
{
    // A linear scan over the eight columns; an id that no column has gives nullopt.
    for (auto column : allJobColumns)
        if (columnID(column) == id) return column;
    return std::nullopt;
}

// -1 puts jobs without a count before every job with a count of 0 or more when sorting ascending.
std::int64_t pagesSortKey(const JobSummary& job) { return job.pages.value_or(-1); }

QString reasonsText(const JobSummary& job)
{
    QStringList parts;
    for (const auto& reason : job.reasons)
        parts << Texts::fromCupsd(reason);
    return parts.join(QStringLiteral(", "));
}

std::chrono::sys_seconds submittedSortKey(const JobSummary& job)
{
    // The earliest time puts jobs without a submission time first when sorting ascending.
    return job.submitted.value_or(std::chrono::sys_seconds::min());
}

std::string maskedTitle(const JobSummary& job) { return SecretMasking::maskedText(job.name); }

QString JobListing::cellText(const JobSummary& job, JobColumn column)
{
    switch (column) {
    case JobColumn::id:
        return QString::number(job.id);
    case JobColumn::name:
        return Texts::shown(maskedTitle(job));
    case JobColumn::user:
        return Texts::shown(job.user);
    case JobColumn::size:
        return fromUtf8(Format::kilobytes(job.sizeK));
    case JobColumn::pages:
        return job.pages ? QString::number(*job.pages) : QStringLiteral("—");
    case JobColumn::state:
        return Texts::capitalised(fromUtf8(job.stateName()));
    case JobColumn::reasons:
        return reasonsText(job);
    case JobColumn::submitted:
        return job.submitted ? fromUtf8(Format::timestamp(*job.submitted)) : QStringLiteral("—");
    }
    return {};
}

JobListing::JobListing(std::vector<JobSummary> jobs, const JobSortOrder& order)
    : jobs_(std::move(jobs))
{
    // One natural-order collator for the whole listing; its keys are what later sorts compare.
    const QCollator collator = Texts::naturalCollator();
    cells_.reserve(jobs_.size());
    keys_.reserve(jobs_.size());
    for (const auto& job : jobs_) {
        // A default-made array of empty texts, one per column, filled in allJobColumns order so
        // that a column's enum value indexes its cell.
        auto& cells = cells_.emplace_back();
        for (std::size_t i = 0; i < allJobColumns.size(); ++i)
            cells[i] = cellText(job, allJobColumns[i]);
        // The name's key comes from the masked text shown in the cell, so rows sort by what the
        // user sees, not by the hidden password.
        const auto& name = cells[static_cast<std::size_t>(JobColumn::name)];
        // The user's key comes from the raw user bytes decoded as UTF-8, not from the shown text.
        keys_.push_back({ collator.sortKey(name), collator.sortKey(fromUtf8(job.user)) });
    }
    // Sized to one entry per job; sort refills it from 0 upward before sorting.
    order_.resize(jobs_.size());
    std::iota(order_.begin(), order_.end(), 0);
    sort(order);
}

JobListing JobListing::make(const std::vector<IPPGroup>& groups, const JobSortOrder& order)
{
    std::vector<JobSummary> jobs;
    jobs.reserve(groups.size());
    for (const auto& group : groups)
        jobs.emplace_back(group);
    return JobListing(std::move(jobs), order);
}

const QString& JobListing::cell(int row, JobColumn column) const
{
    // The row is mapped through order_ to the job's position in jobs_; neither index is
    // range-checked.
    return cells_[position(row)][static_cast<std::size_t>(column)];
}

int JobListing::row(int jobID) const
{
    // A linear scan in row order, so the result is the job's row under the current sort, not its
    // position in jobs_.
    for (int row = 0; row < rowCount(); ++row)
        if (jobs_[position(row)].id == jobID) return row;
    return -1;
}

int JobListing::compare(std::size_t a, std::size_t b, JobColumn column) const
{
    const JobSummary& x = jobs_[a];
    const JobSummary& y = jobs_[b];
    switch (column) {
    case JobColumn::id:
        return threeWay(x.id, y.id);
    case JobColumn::name:
        // QCollatorSortKey::compare may give any negative or positive number; clamping keeps the
        // -1, 0 or 1 that compare promises.
        return std::clamp(keys_[a].name.compare(keys_[b].name), -1, 1);
    case JobColumn::user:
        return std::clamp(keys_[a].user.compare(keys_[b].user), -1, 1);
    case JobColumn::size:
        return threeWay(x.sizeK, y.sizeK);
    case JobColumn::pages:
        return threeWay(pagesSortKey(x), pagesSortKey(y));
    case JobColumn::state:
        // States compare by their numeric value, not by their shown names.
        return threeWay(x.state, y.state);
    case JobColumn::reasons: {
        const auto at = static_cast<std::size_t>(JobColumn::reasons);
        // Reasons compare by their joined text, code point by code point, not by collation.
        return threeWay(cells_[a][at], cells_[b][at]);
    }
    case JobColumn::submitted:
        return threeWay(submittedSortKey(x), submittedSortKey(y));
    }
    return 0;
}

void JobListing::sort(const JobSortOrder& order)
{
    // Kept, so that sortOrder() reports the order the rows are in.
    sortOrder_ = order;
    // From cupsd's order each time, so that jobs equal under every key keep
    // it whatever order came before.
    std::iota(order_.begin(), order_.end(), 0);
    // Each key is tried in turn and the first one that differs decides; descending keys swap the
    // outcome. An empty order leaves cupsd's order.
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
        for (const auto& key : sortOrder_) {
            const int c = compare(static_cast<std::size_t>(a), static_cast<std::size_t>(b), key.column);
            if (c != 0) return key.order == Qt::AscendingOrder ? c < 0 : c > 0;
        }
        // Equal under every key: not less, so stable_sort keeps their order.
        return false;
    });
}
