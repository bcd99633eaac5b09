// The jobs table's columns, and a queue's jobs made ready for the table on a
// worker so that the GUI thread only takes them over: each job with the texts
// of its cells (a title's secrets masked, names shown safely), the collation
// keys of its name and user, and the order of the rows under a sort order.
// Sorting again later compares the keys made here, never the texts.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"
#include "DudiVed/Queues/JobSummary.h"

#include <QCollatorSortKey>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The jobs table's columns, in their default order.
enum class JobColumn { id, name, user, size, pages, state, reasons, submitted };
inline constexpr std::array<JobColumn, 8> allJobColumns = { JobColumn::id, JobColumn::name, JobColumn::user,
    JobColumn::size, JobColumn::pages, JobColumn::state, JobColumn::reasons, JobColumn::submitted };
// "ID", "Name", ... "Submitted".
QString title(JobColumn column);
// The column's id in the saved layout: "id", "name", ... "submitted".
QString columnID(JobColumn column);
std::optional<JobColumn> jobColumnFromID(const QString& id);

// Display and sort values the app adds to a job row.
// The page count, or -1 without one.
std::int64_t pagesSortKey(const DudiVed::JobSummary& job);
// The reasons joined with ", "; empty without any.
QString reasonsText(const DudiVed::JobSummary& job);
// The submission time, or the earliest representable time without one.
std::chrono::sys_seconds submittedSortKey(const DudiVed::JobSummary& job);
// The job's title (bytes, as cupsd gave it) with the password of every URI
// in it masked, for every place that shows or copies it: browsers name a job
// after the page's address, credentials included.
std::string maskedTitle(const DudiVed::JobSummary& job);

// One key of the jobs' sort order.
struct JobSortKey {
    JobColumn column = JobColumn::id;
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const JobSortKey&) const = default;
};
using JobSortOrder = std::vector<JobSortKey>;

class JobListing {
public:
    JobListing() = default;
    // The jobs in cupsd's order, their rows sorted by `order`: by the first
    // key, ties broken by the next ones; jobs equal under every key keep
    // their order. Safe to run on any thread.
    JobListing(std::vector<DudiVed::JobSummary> jobs, const JobSortOrder& order);
    // One job per job group of a Get-Jobs reply.
    static JobListing make(const std::vector<DudiVed::IPPGroup>& groups, const JobSortOrder& order);

    // The jobs in cupsd's order.
    const std::vector<DudiVed::JobSummary>& jobs() const { return jobs_; }
    int rowCount() const { return static_cast<int>(order_.size()); }
    // The job of a row, the rows in the sort order.
    const DudiVed::JobSummary& job(int row) const { return jobs_[position(row)]; }
    // The text of a row's cell.
    const QString& cell(int row, JobColumn column) const;
    // The row of a job id, or -1.
    int row(int jobID) const;
    const JobSortOrder& sortOrder() const { return sortOrder_; }
    // Puts the rows in another order.
    void sort(const JobSortOrder& order);

    // The text of one cell.
    static QString cellText(const DudiVed::JobSummary& job, JobColumn column);

private:
    std::size_t position(int row) const { return static_cast<std::size_t>(order_[static_cast<std::size_t>(row)]); }
    // -1, 0 or 1 for the jobs at two positions under one column (ascending).
    int compare(std::size_t a, std::size_t b, JobColumn column) const;

    struct Keys {
        QCollatorSortKey name;
        QCollatorSortKey user;
    };
    std::vector<DudiVed::JobSummary> jobs_;
    std::vector<std::array<QString, allJobColumns.size()>> cells_;
    std::vector<Keys> keys_;
    // The position in jobs_ of each row.
    std::vector<int> order_;
    JobSortOrder sortOrder_;
};
