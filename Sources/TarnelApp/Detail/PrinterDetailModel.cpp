#include "TarnelApp/Detail/PrinterDetailModel.h"

#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/Drivers/PPD.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/StatusLine.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"

#include <QElapsedTimer>
#include <QStringList>

#include <QCoroFuture>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(jobsLog, "org.tarnel.Tarnel.jobs")

using namespace DudiVed;

namespace {

using Texts::fromUtf8;
using Texts::secondsSince;

// The case of `all` whose name is `wanted`, or nothing.
template <typename Case, std::size_t count, typename Name>
std::optional<Case> caseNamed(const std::array<Case, count>& all, Name name, const QString& wanted)
{
    for (auto candidate : all)
        if (name(candidate) == wanted) return candidate;
    return std::nullopt;
}

// A copied value stays in its own cell and line: tabs and line breaks become
// blanks.
QString cell(QString value)
{
    for (auto& c : value) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028)
            || c == QChar(0x2029) || c == QChar(0x85) || c == QChar(0x0b) || c == QChar(0x0c))
            c = QLatin1Char(' ');
    }
    return value;
}

bool stateAllowed(const JobAction& action, const JobSummary& job)
{
    if (std::holds_alternative<JobAction::Hold>(action.value)) return job.isActive() && !job.isHeld();
    if (std::holds_alternative<JobAction::Release>(action.value)) return job.isHeld();
    // Cancel and move, whatever the destination.
    return job.isActive();
}

// The action with its destination queue as shown, for the texts about it.
JobAction shownAction(const JobAction& action)
{
    if (const auto* move = std::get_if<JobAction::Move>(&action.value))
        return JobAction::move(Texts::shown(move->to).toStdString());
    return action;
}

} // namespace

// --- Tabs, filters, columns ------------------------------------------------------

QString rawValue(DetailTab tab) { return tab == DetailTab::jobs ? QStringLiteral("jobs") : QStringLiteral("options"); }

QString label(DetailTab tab) { return tab == DetailTab::jobs ? QStringLiteral("Jobs") : QStringLiteral("Options"); }

std::optional<DetailTab> detailTabFromRawValue(const QString& raw)
{
    return caseNamed(
        allDetailTabs, [](DetailTab tab) { return rawValue(tab); }, raw);
}

namespace {

// A filter's raw value, its label and the which-jobs value cupsd gets.
struct JobFilterNames {
    JobFilter filter;
    const char* rawValue;
    const char* label;
    const char* whichJobs;
};

constexpr JobFilterNames jobFilterNames[] = {
    { JobFilter::active, "active", "Active", "not-completed" },
    { JobFilter::completed, "completed", "Completed", "completed" },
    { JobFilter::all, "all", "All", "all" },
};

const JobFilterNames& namesOf(JobFilter filter)
{
    for (const auto& names : jobFilterNames)
        if (names.filter == filter) return names;
    return jobFilterNames[0];
}

} // namespace

QString rawValue(JobFilter filter) { return QLatin1String(namesOf(filter).rawValue); }

QString label(JobFilter filter) { return QLatin1String(namesOf(filter).label); }

std::string whichJobs(JobFilter filter) { return namesOf(filter).whichJobs; }

std::optional<JobFilter> jobFilterFromRawValue(const QString& raw)
{
    return caseNamed(
        allJobFilters, [](JobFilter filter) { return rawValue(filter); }, raw);
}

// --- The model -------------------------------------------------------------------

PrinterDetailModel::PrinterDetailModel(QString queue, PrinterStore* store, QObject* parent)
    : QObject(parent)
    , queue_(std::move(queue))
    , store_(store)
    , client_(store ? store->client() : std::make_shared<CupsClient>())
{
}

PrinterDetailModel::~PrinterDetailModel()
{
    // The rows of a queue of thousands of jobs go on a worker.
    Workers::dropElsewhere(std::move(listing_));
}

std::shared_ptr<PrinterDetailModel> PrinterDetailModel::create(QString queue, PrinterStore* store)
{
    return std::make_shared<PrinterDetailModel>(std::move(queue), store);
}

const std::vector<std::string>& PrinterDetailModel::requestedAttributes()
{
    static const std::vector<std::string> names { "printer-name", "printer-state", "printer-state-reasons",
        "printer-state-message", "printer-is-accepting-jobs", "printer-is-shared", "device-uri",
        "printer-make-and-model", "printer-info", "printer-location", "queued-job-count", "printer-uuid" };
    return names;
}

void PrinterDetailModel::report(const QString& line)
{
    if (store_ && !silenced_) store_->report(line);
}

void PrinterDetailModel::reportLoadFailure(const QString& line)
{
    // A queue that the store's list no longer holds was deleted elsewhere:
    // that is no error, and the refresh that found it gone has the word.
    if (!store_ || !store_->hasLoaded()) return report(line);
    const auto& printers = store_->printers();
    if (std::any_of(printers.begin(), printers.end(), [this](const PrinterSummary& p) { return p.name == queue_; }))
        report(line);
}

void PrinterDetailModel::setSelection(std::set<int> ids)
{
    Properties::assign(this, selection_, std::move(ids), &PrinterDetailModel::selectionChanged);
}

void PrinterDetailModel::setSortOrder(JobSortOrder order)
{
    if (order == sortOrder_) return;
    sortOrder_ = std::move(order);
    // Cheap: the rows' sort keys were made with the list.
    listing_.sort(sortOrder_);
    emit sortOrderChanged();
}

void PrinterDetailModel::setJobFilter(JobFilter filter)
{
    if (filter == jobFilter_) return;
    jobFilter_ = filter;
    emit jobFilterChanged();
    loadJobs();
}

QCoro::Task<> PrinterDetailModel::load()
{
    // A shared model stays alive until its load ends; a parented one may go
    // away meanwhile, and then the result is dropped.
    const auto keep = weak_from_this().lock();
    QPointer<PrinterDetailModel> self(this);
    const auto generation = ++loadGeneration_;
    auto client = client_;
    const std::string queue = Texts::bytes(queue_);

    // Whether the queue has a PPD file is looked up beside its attributes, off
    // the GUI thread.
    auto attributesWork = Workers::run(Workers::ipp(), [client, queue, shown = queue_] {
        return std::pair(client->getPrinterAttributes(queue, requestedAttributes()), PrinterStore::hasPPDFile(shown));
    });
    auto attributes = co_await attributesWork;
    if (!self) co_return;
    // A later load has started: it assigns the newer state and the jobs.
    if (generation != loadGeneration_) co_return;

    std::optional<QString> failure;
    if (attributes.ok()) {
        printer_ = std::move(attributes.value->first);
        ppdPath_ = attributes.value->second ? std::optional(PrinterStore::ppdPath(queue_)) : std::nullopt;
        emit printerChanged();
        Properties::assign(this, loadError_, std::optional<QString>(), &PrinterDetailModel::loadErrorChanged);

        // The PPD is fetched, parsed and inspected on the worker, and freed
        // there: the GUI thread gets the small report (none without a PPD),
        // never the text of a PPD that may be megabytes long.
        auto reportWork = Workers::run(Workers::ipp(), [client, queue]() -> std::optional<DriverFilterReport> {
            std::optional<std::string> text = client->getPPD(queue);
            if (!text) return std::nullopt;
            const PPD parsed(*text);
            text.reset();
            return DriverFilterCheck::check(parsed, DriverFilterCheck::filterDirectory);
        });
        auto report = co_await reportWork;
        if (!self) co_return;
        if (generation != loadGeneration_) co_return;
        if (report.ok()) {
            Properties::assign(
                this, driverFilters_, std::move(*report.value), &PrinterDetailModel::driverFiltersChanged);
        } else {
            failure = report.error;
        }
    } else {
        failure = attributes.error;
    }

    if (failure) {
        Properties::assign(this, loadError_, failure, &PrinterDetailModel::loadErrorChanged);
        reportLoadFailure(StatusLine::failed(Texts::shown(queue_), *failure));
    }
    co_await loadJobs();
}

QCoro::Task<> PrinterDetailModel::loadJobs()
{
    const auto keep = weak_from_this().lock();
    QPointer<PrinterDetailModel> self(this);
    const auto generation = ++jobsGeneration_;
    auto client = client_;
    const std::string queue = Texts::bytes(queue_);
    const std::string which = whichJobs(jobFilter_);

    // The rows are made and sorted on the worker; the GUI thread only takes
    // them over (the shared pointer keeps the future's copy of the result to
    // a pointer).
    auto listedWork = Workers::run(Workers::ipp(), [client, queue, which, order = sortOrder_] {
        return std::make_shared<JobListing>(
            JobListing::make(client->getJobs(queue, which, JobSummary::requestedAttributes()), order));
    });
    auto listed = co_await listedWork;
    if (!self) co_return;
    // Superseded: a later load (perhaps under another filter) assigns the list.
    if (generation != jobsGeneration_) co_return;

    if (!listed.ok()) {
        reportLoadFailure(StatusLine::failed(QStringLiteral("jobs on ") + Texts::shown(queue_), listed.error));
        co_return;
    }
    // The same jobs again leave the table as it is, scrolled where it was.
    JobListing& fresh = **listed.value;
    if (fresh.jobs() != listing_.jobs()) {
        listing_ = std::move(fresh);
        // The order changed while the list was on its way.
        if (listing_.sortOrder() != sortOrder_) listing_.sort(sortOrder_);
        emit jobsChanged();
    }
    std::set<int> kept;
    for (const auto& job : listing_.jobs())
        if (selection_.count(job.id) != 0) kept.insert(job.id);
    setSelection(std::move(kept));
}

bool PrinterDetailModel::canPerform(const JobAction& action, const std::set<int>& ids) const
{
    if (isWorking_) return false;
    bool any = false;
    for (const auto& job : listing_.jobs()) {
        if (ids.count(job.id) == 0) continue;
        any = true;
        if (!stateAllowed(action, job)) return false;
    }
    return any;
}

QCoro::Task<> PrinterDetailModel::perform(
    JobAction action, std::set<int> ids, std::optional<QueueSnapshot::Opened> destination)
{
    const std::vector<int> sorted(ids.begin(), ids.end());
    if (sorted.empty()) co_return;
    const auto keep = weak_from_this().lock();
    QPointer<PrinterDetailModel> self(this);
    Properties::assign(this, isWorking_, true, &PrinterDetailModel::isWorkingChanged);
    QElapsedTimer timer;
    timer.start();

    const QString actionTitle = fromUtf8(title(shownAction(action)));
    QStringList idTexts;
    for (int id : sorted)
        idTexts << QString::number(id);
    qCInfo(jobsLog, "%s jobs %s on %s", qUtf8Printable(actionTitle), qUtf8Printable(idTexts.join(QLatin1Char(','))),
        qUtf8Printable(Texts::shown(queue_)));

    // The jobs act on the queue the pane shows, and a move on the
    // destination as the list offered it: a queue of either name added
    // meanwhile is left alone.
    JobQueues seen { Texts::bytes(queue_), std::nullopt, std::move(destination) };
    if (printer_) {
        seen.listed
            = QueueSnapshot::Opened::of(*printer_, "its jobs were listed", "The jobs shown now are the new queue's.");
    }
    auto client = client_;
    auto outcomesWork = Workers::run(Workers::tools(), [client, action, sorted, seen = std::move(seen)] {
        return QueueActions::perform(action, sorted, *client, seen);
    });
    auto outcomes = co_await outcomesWork;
    if (!self) co_return;

    const std::map<int, ActionOutcome> none;
    const auto& byID = outcomes.ok() ? *outcomes.value : none;
    std::vector<int> failed;
    for (int id : sorted) {
        const auto found = byID.find(id);
        if (found == byID.end() || !found->second.succeeded) failed.push_back(id);
    }
    const double elapsed = secondsSince(timer);
    if (failed.empty()) {
        const QString subject = sorted.size() == 1 ? QStringLiteral("job ") + QString::number(sorted.front())
                                                   : QString::number(sorted.size()) + QStringLiteral(" jobs");
        report(StatusLine::done(fromUtf8(pastTense(shownAction(action))) + QLatin1Char(' ') + subject, elapsed));
    } else {
        reportFailedJobs(action, sorted.size(), failed, byID,
            outcomes.ok() ? std::nullopt : std::optional(outcomes.error), outcomes.errorKind());
    }
    qCInfo(jobsLog, "%s: %ld ok, %ld failed in %.*f s", qUtf8Printable(actionTitle),
        static_cast<long>(sorted.size() - failed.size()), static_cast<long>(failed.size()), 3, elapsed);

    QPointer<PrinterStore> store = store_.data();
    const QString reported = store ? store->takeLineAndNoteChange(std::nullopt) : QString();
    co_await loadJobs();
    if (!self) co_return;

    // A pane dropped meanwhile leaves the line to what is shown now.
    if (store) {
        auto refreshing = store->refreshKeepingStatusLine(reported, [self] { return self && !self->silenced_; });
        co_await refreshing;
    }
    if (self) Properties::assign(this, isWorking_, false, &PrinterDetailModel::isWorkingChanged);
}

void PrinterDetailModel::reportFailedJobs(const JobAction& action, std::size_t count, const std::vector<int>& failed,
    const std::map<int, ActionOutcome>& outcomes, const std::optional<QString>& error, ErrorKind errorKind)
{
    QStringList lines;
    std::optional<QString> command;
    // The alert's hint is for a permission problem of any of the jobs.
    ErrorKind kind = ErrorKind::failed;
    for (int id : failed) {
        const auto found = outcomes.find(id);
        QString message = QStringLiteral("failed");
        if (found != outcomes.end()) {
            if (found->second.message) message = fromUtf8(*found->second.message);
            if (!command) command = fromUtf8(found->second.command);
            if (found->second.kind == ErrorKind::permission) kind = ErrorKind::permission;
        } else if (error) {
            message = *error;
            if (errorKind == ErrorKind::permission) kind = ErrorKind::permission;
        }
        lines << QStringLiteral("job ") + QString::number(id) + QStringLiteral(": ") + message;
    }
    report(StatusLine::failed(QString::number(failed.size()) + QStringLiteral(" of ") + QString::number(count)
        + QStringLiteral(" not applied — ") + lines.front()));
    QStringList message = lines;
    // A tool that could not be started has no command to show.
    if (command && !command->isEmpty()) message << *command;
    if (store_ && !silenced_) {
        store_->fail(fromUtf8(title(shownAction(action))) + QStringLiteral(" didn’t apply to ")
                + StatusLine::counted(static_cast<qint64>(failed.size()), QStringLiteral("job")),
            message.join(QLatin1Char('\n')), kind);
    }
}

QString PrinterDetailModel::copyHeader()
{
    QStringList names;
    for (auto column : allJobColumns)
        names << title(column);
    return names.join(QLatin1Char('\t'));
}

QString PrinterDetailModel::copyText(const std::set<int>& ids) const
{
    QStringList lines { copyHeader() };
    for (int row = 0; row < listing_.rowCount(); ++row) {
        const JobSummary& job = listing_.job(row);
        if (ids.count(job.id) == 0) continue;
        QStringList reasons;
        for (const auto& reason : job.reasons)
            reasons << Texts::fromCupsd(reason);
        const QStringList fields { QString::number(job.id), cell(fromUtf8(maskedTitle(job))), cell(fromUtf8(job.user)),
            fromUtf8(Format::kilobytes(job.sizeK)), job.pages ? QString::number(*job.pages) : QString(),
            fromUtf8(job.stateName()), cell(reasons.join(QLatin1Char(','))),
            job.submitted ? fromUtf8(Format::timestamp(*job.submitted)) : QString() };
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}
