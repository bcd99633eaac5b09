// Everything the detail pane shows about one queue apart from its option
// defaults: the printer attributes, the driver filter report, the jobs under
// the current filter with the user's selection and sort order, and the job
// actions (cancel, hold, release, move) with their status lines, failure
// alert, log lines and the reloads that follow. Lives on the GUI thread; all
// cupsd access runs on the worker pools.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Drivers/DriverFilters.h"
#include "DudiVed/Queues/JobActions.h"
#include "DudiVed/Queues/JobSummary.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Detail/JobListing.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(jobsLog)

// The detail pane's tab. The window keeps it under "detailTab" as its raw
// value.
enum class DetailTab { jobs, options };
inline constexpr std::array<DetailTab, 2> allDetailTabs = { DetailTab::jobs, DetailTab::options };
// "jobs", "options".
QString rawValue(DetailTab tab);
// "Jobs", "Options".
QString label(DetailTab tab);
// The tab of a raw value, or nothing for any other text.
std::optional<DetailTab> detailTabFromRawValue(const QString& raw);

// Which of a queue's jobs the jobs table lists.
enum class JobFilter { active, completed, all };
inline constexpr std::array<JobFilter, 3> allJobFilters = { JobFilter::active, JobFilter::completed, JobFilter::all };
// "active", "completed", "all".
QString rawValue(JobFilter filter);
// "Active", "Completed", "All".
QString label(JobFilter filter);
// The which-jobs keyword sent to cupsd: "not-completed", "completed", "all".
std::string whichJobs(JobFilter filter);
// The filter of a raw value, or nothing for any other text.
std::optional<JobFilter> jobFilterFromRawValue(const QString& raw);

class PrinterDetailModel : public QObject, public std::enable_shared_from_this<PrinterDetailModel> {
    Q_OBJECT
public:
    // Loads nothing.
    PrinterDetailModel(QString queue, PrinterStore* store, QObject* parent = nullptr);
    ~PrinterDetailModel() override;

    // A shared model: a running load or action keeps it alive to its end.
    static std::shared_ptr<PrinterDetailModel> create(QString queue, PrinterStore* store);

    // The attributes of the printer read.
    static const std::vector<std::string>& requestedAttributes();

    const QString& queue() const { return queue_; }
    PrinterStore* store() const { return store_; }
    const std::optional<DudiVed::IPPGroup>& printer() const { return printer_; }
    const std::optional<DudiVed::DriverFilterReport>& driverFilters() const { return driverFilters_; }
    // The queue's jobs under the filter, in cupsd's order.
    const std::vector<DudiVed::JobSummary>& jobs() const { return listing_.jobs(); }
    // The same jobs as the table's rows, in the sort order.
    const JobListing& listing() const { return listing_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    bool isWorking() const { return isWorking_; }
    const std::set<int>& selection() const { return selection_; }
    const JobSortOrder& sortOrder() const { return sortOrder_; }
    JobFilter jobFilter() const { return jobFilter_; }

    void setSelection(std::set<int> ids);
    void setSortOrder(JobSortOrder order);
    // A filter other than the current one reloads the jobs.
    void setJobFilter(JobFilter filter);

    // "<server root>/ppd/<queue>.ppd" when that file existed at the last
    // load, which looks it up on a worker beside the attributes.
    const std::optional<QString>& ppdPath() const { return ppdPath_; }
    // Reads the printer attributes, the PPD and its driver filter report, then
    // the jobs. Never throws.
    QCoro::Task<> load();
    // Replaces the jobs with the queue's jobs under the filter. Never throws.
    QCoro::Task<> loadJobs();

    // Whether the action is offered for these jobs.
    bool canPerform(const DudiVed::JobAction& action, const std::set<int>& ids) const;
    // Runs the action on every given job, reports it, then reloads. The jobs
    // are those the pane lists: when the queue shown was deleted and added
    // again since it was read, nothing runs. A move's `destination` is that
    // queue as the list offered it.
    QCoro::Task<> perform(DudiVed::JobAction action, std::set<int> ids,
        std::optional<DudiVed::QueueSnapshot::Opened> destination = std::nullopt);

    // The listed jobs among the ids as tab-separated text with a header line,
    // in the current sort order.
    QString copyText(const std::set<int>& ids) const;
    // The header line of the copy text.
    static QString copyHeader();

    // Called by the window when it drops the model: work still running ends
    // quietly, without status lines or alerts over what the window shows now.
    void silence() { silenced_ = true; }

signals:
    void printerChanged();
    void driverFiltersChanged();
    void jobsChanged();
    void loadErrorChanged();
    void isWorkingChanged();
    void selectionChanged();
    void sortOrderChanged();
    void jobFilterChanged();

private:
    void report(const QString& line);
    // A failed load's line; none while the store's list lacks the queue.
    void reportLoadFailure(const QString& line);
    // The status line and the alert of an action that did not take on the
    // `failed` of `count` jobs; `error` and its kind when the action could not
    // run at all.
    void reportFailedJobs(const DudiVed::JobAction& action, std::size_t count, const std::vector<int>& failed,
        const std::map<int, DudiVed::ActionOutcome>& outcomes, const std::optional<QString>& error,
        DudiVed::ErrorKind errorKind);

    const QString queue_;
    std::optional<DudiVed::IPPGroup> printer_;
    std::optional<QString> ppdPath_;
    std::optional<DudiVed::DriverFilterReport> driverFilters_;
    // Made on a worker with its rows sorted, and taken over whole.
    JobListing listing_;
    std::optional<QString> loadError_;
    bool isWorking_ = false;
    bool silenced_ = false;
    std::set<int> selection_;
    JobSortOrder sortOrder_ { { JobColumn::id, Qt::DescendingOrder } };
    JobFilter jobFilter_ = JobFilter::active;
    const QPointer<PrinterStore> store_;
    // The store's client, kept so that requests outlive a dropped store.
    const std::shared_ptr<DudiVed::CupsClient> client_;
    // Newer loads win: a result arriving after a later load started is dropped.
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t jobsGeneration_ = 0;
};
