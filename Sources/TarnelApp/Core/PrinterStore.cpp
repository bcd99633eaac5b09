/*
 * Holds the printer list and what hangs off it (job counts, the default printer, per-queue driver
 * contexts and filter reports, the status line and the current failure alert). It keeps them
 * current by running each CUPS or tool call on a worker and applying the result on the calling
 * thread after the await. A refresh lists the queues, then fetches the default printer, then
 * counts active jobs, and lists again while changes keep arriving. Actions go through runAction,
 * which reports a line, raises an alert on failure, notes the change and refreshes while keeping
 * the action's line. noteChange drops a queue's driver context and increments the revision that
 * driver loading follows.
 */
#include "TarnelApp/Core/PrinterStore.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Queues/QueueActions.h"
#include "TarnelApp/Core/PrinterListing.h"
#include "TarnelApp/Core/Properties.h"
#include "TarnelApp/Core/Texts.h"
#include "TarnelApp/Core/Workers.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <QCoroFuture>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(storeLog, "org.tarnel.Tarnel.store")

using namespace DudiVed;

namespace {

using Texts::fromUtf8;
using Texts::secondsSince;

// Texts from a tool or from cupsd may repeat a device URI with its password.
QString maskedText(const QString& text)
{
    // Round-trips through UTF-8 bytes because the masking works on std::string.
    return Texts::fromUtf8(DudiVed::SecretMasking::maskedText(text.toStdString()));
}

// Used mid-sentence in alert titles ("Couldn’t " followed by this), hence the lower case.
QString lowerCaseTitle(PrinterAction action) { return fromUtf8(DudiVed::title(action)).toLower(); }

} // namespace

// Without a client given, the store makes its own CupsClient.
PrinterStore::PrinterStore(QObject* parent)
    : PrinterStore(std::make_shared<CupsClient>(), parent)
{
}

// Workers capture copies of this shared pointer, so the client stays alive while a call on it runs
// even if the store is gone.
PrinterStore::PrinterStore(std::shared_ptr<DudiVed::CupsClient> client, QObject* parent)
    : QObject(parent)
    , client_(std::move(client))
{
    // A tool's messages show the head and tail of a long output; the log
    // keeps the rest.
    static const bool logging = [] {
        // Installed once per process, by the first store constructed, because the enclosing static
        // initialiser runs only once.
        CupsTools::setLeftOutLog([](const std::string& tool, const std::string& text) {
            qCInfo(storeLog, "%s output left out of its message: %s", tool.c_str(), text.c_str());
        });
        return true;
    }();
    (void)logging;
}

PrinterStore::~PrinterStore() = default;

QString PrinterStore::summaryLine() const
{
    // Empty before the first refresh has finished and while the last listing failed; otherwise 1
    // printer with 3 jobs gives "1 printer · 3 active jobs", and 2 printers with 1 job gives "2
    // printers · 1 active job".
    if (!hasLoaded_ || errorMessage_) return QString();
    const auto n = static_cast<qint64>(printers_.size());
    // The sum of the rows' counts, which may still be those carried over from the previous listing
    // until countJobs applies new ones.
    qint64 jobs = 0;
    for (const auto& p : printers_)
        jobs += p.jobCount;
    return QString::number(n) + QStringLiteral(" printer") + (n == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" · ") + QString::number(jobs) + QStringLiteral(" active job")
        + (jobs == 1 ? QString() : QStringLiteral("s"));
}

const std::optional<QSet<QString>>& PrinterStore::onlyQueues()
{
    // Read from the command line on the first call only; the static keeps that answer for the rest
    // of the process.
    static const std::optional<QSet<QString>> restriction = onlyQueues(QCoreApplication::arguments());
    return restriction;
}

std::optional<QSet<QString>> PrinterStore::onlyQueues(const QStringList& arguments)
{
    // Only the first "--only-queues" counts; absent, or given as the last argument, it means no
    // restriction (nullopt).
    const auto at = arguments.indexOf(QStringLiteral("--only-queues"));
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    QSet<QString> names;
    // Empty pieces are dropped: "a,,b" gives {a, b}, while "," gives an empty set, under which no
    // queue is kept.
    for (const auto& piece : arguments.at(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        names.insert(piece);
    return names;
}

QCoro::Task<> PrinterStore::refresh()
{
    if (isRefreshing_) {
        // A change made after the running refresh asked for its list may be
        // missing from that list: the running refresh lists once more.
        listAgain_ = true;
        co_return;
    }
    // Every await below is followed by a check of this pointer, since the store may be destroyed
    // while a worker runs.
    QPointer<PrinterStore> self(this);
    // Set before the first await, so a call arriving meanwhile takes the early return above
    // instead of starting a second loop.
    Properties::assign(this, isRefreshing_, true, &PrinterStore::isRefreshingChanged);
    QElapsedTimer timer;
    timer.start();
    qCInfo(storeLog, "refresh started");
    do {
        // Cleared at the start of each round, so only a request that arrives during this round's
        // listing causes another round.
        listAgain_ = false;
        auto listing = listOnce(timer);
        co_await listing;
        if (!self) co_return;
    } while (listAgain_);
    // exchange clears the kept line, so the next refresh reports its own lines again; the kept
    // line is shown only if its wanted check, when there is one, still agrees.
    if (const auto kept = std::exchange(keptLine_, std::nullopt); kept && (!kept->wanted || kept->wanted()))
        report(kept->line);
    // Set after a failed listing too, so summaryLine then hides itself through errorMessage_
    // instead.
    Properties::assign(this, hasLoaded_, true, &PrinterStore::hasLoadedChanged);
    Properties::assign(this, isRefreshing_, false, &PrinterStore::isRefreshingChanged);
    // The summary has no stored value of its own; the rows, counts, error and hasLoaded_ it reads
    // may all have changed in the rounds above.
    emit summaryLineChanged();
}

// The timer is started in refresh and passed by value, so the elapsed time reported covers every
// round so far, not only this one.
QCoro::Task<> PrinterStore::listOnce(QElapsedTimer timer)
{
    QPointer<PrinterStore> self(this);
    auto listing = listQueues();
    Listed listed = co_await listing;
    if (!self) co_return;
    // On success the default printer and job counts follow; on failure neither is fetched, and the
    // previous rows stay in place under the error.
    if (auto* rows = std::get_if<PrinterListing>(&listed)) {
        // Swapped in before the counts are fetched, so the list shows at once with counts carried
        // over by name.
        takeListing(std::move(*rows));
        auto fetching = fetchDefaultPrinter();
        co_await fetching;
        if (!self) co_return;
        auto counting = countJobs();
        co_await counting;
        if (!self) co_return;
        reportRefreshed(secondsSince(timer));
    } else {
        takeListingFailure(std::get<ListingFailure>(listed));
    }
}

QCoro::Task<PrinterStore::Listed> PrinterStore::listQueues() const
{
    // Everything but swapping the list in happens on a worker: reading the
    // reply, making the rows, sorting them with the collator. A queue keeps
    // the job count it had until the new counts arrive.
    auto client = client_;
    // Carried over by name: a queue new to this listing starts at 0, and a renamed one loses its
    // count until countJobs answers.
    QHash<QString, qint64> previousCounts;
    previousCounts.reserve(static_cast<qsizetype>(printers_.size()));
    for (const auto& row : printers_)
        previousCounts.insert(row.name, row.jobCount);
    // Captures only copies (client pointer, restriction, counts), since the lambda runs on another
    // thread while the store may change.
    auto listedWork = Workers::run(Workers::ipp(), [client, only = onlyQueues(), counts = std::move(previousCounts)] {
        return PrinterListing::make(client->getPrinters(PrinterSummary::requestedAttributes()), only, counts);
    });
    auto listed = co_await listedWork;
    // A cupsd that took the connection but did not answer in time is busy;
    // refused or missing sockets are the unreachable kind.
    if (!listed.ok()) co_return ListingFailure { listed.error, listed.errorKind() == ErrorKind::timedOut };
    co_return std::move(*listed.value);
}

void PrinterStore::takeListing(PrinterListing listing)
{
    // Texts and PPD set are replaced before the assignment of printers_, which may emit
    // printersChanged, so a slot reacting to it sees matching texts.
    rowTexts_ = std::move(listing.texts);
    ppdFiles_ = std::move(listing.ppdFiles);
    Properties::assign(this, printers_, std::move(listing.printers), &PrinterStore::printersChanged);
    // A listing that arrives clears both the busy flag and any earlier error message.
    Properties::assign(this, cupsdBusy_, false, &PrinterStore::cupsdBusyChanged);
    Properties::assign(this, errorMessage_, std::optional<QString>(), &PrinterStore::errorMessageChanged);
    // Both steps match against printers_, so they run only after it holds the new rows.
    forgetUnlisted();
    announceChangedQueuesListed();
}

void PrinterStore::takeListingFailure(const ListingFailure& failure)
{
    // printers_ is left as it was, so the last good list stays shown; slow marks a timed-out cupsd
    // as busy rather than unreachable.
    Properties::assign(this, cupsdBusy_, failure.slow, &PrinterStore::cupsdBusyChanged);
    Properties::assign(
        this, errorMessage_, std::optional<QString>(failure.message), &PrinterStore::errorMessageChanged);
    // Through reportOfRefresh, so an action's kept line is not overwritten by this failure.
    reportOfRefresh(StatusLine::failed(failure.message));
    qCCritical(storeLog, "refresh failed: %s", qUtf8Printable(failure.message));
}

QCoro::Task<> PrinterStore::fetchDefaultPrinter()
{
    QPointer<PrinterStore> self(this);
    auto fetchedWork = Workers::run(Workers::ipp(), [client = client_] { return client->getDefaultPrinter(); });
    auto fetched = co_await fetchedWork;
    if (!self) co_return;
    std::optional<QString> defaultName;
    // A failed call and a reply without a default both give nullopt, so a failed fetch also clears
    // the previously known default.
    if (fetched.ok() && *fetched.value) defaultName = Texts::name(**fetched.value);
    Properties::assign(this, defaultPrinter_, defaultName, &PrinterStore::defaultPrinterChanged);
}

QCoro::Task<> PrinterStore::countJobs()
{
    // The job counts follow the list: one Get-Jobs of the active jobs,
    // counted per queue on a worker.
    QPointer<PrinterStore> self(this);
    // Names are taken in row order, so the worker hands back counts aligned by index: names [a, b]
    // with two active jobs on b give [0, 2].
    std::vector<QString> names;
    names.reserve(printers_.size());
    for (const auto& row : printers_)
        names.push_back(row.name);
    auto countedWork = Workers::run(Workers::ipp(), [client = client_, names = std::move(names)] {
        const QHash<QString, qint64> counts
            = JobCounts::count(client->getJobs(std::nullopt, "not-completed", JobCounts::requestedAttributes()));
        std::vector<qint64> aligned;
        aligned.reserve(names.size());
        for (const auto& name : names)
            aligned.push_back(counts.value(name, 0));
        return aligned;
    });
    auto counted = co_await countedWork;
    if (!self) co_return;
    // On failure the counts carried over from the previous listing stay, and only the log notes
    // it.
    if (counted.ok())
        applyJobCounts(*counted.value);
    else
        qCWarning(storeLog, "job counts failed: %s", qUtf8Printable(counted.error));
}

void PrinterStore::reportRefreshed(double elapsed)
{
    // The number is of the rows after the --only-queues restriction, not of every queue cupsd
    // knows.
    reportOfRefresh(StatusLine::done(QStringLiteral("Refreshed %1 printers").arg(printers_.size()), elapsed));
    qCInfo(storeLog, "refresh finished: %ld printers in %.3f s", static_cast<long>(printers_.size()), elapsed);
}

void PrinterStore::applyJobCounts(const std::vector<qint64>& counts)
{
    // Counted for the list as it was shown; a list replaced meanwhile is left
    // to its own refresh.
    if (counts.size() != printers_.size()) return;
    // printersChanged is emitted at most once, and not at all when every count is unchanged.
    bool changed = false;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (printers_[i].jobCount == counts[i]) continue;
        printers_[i].jobCount = counts[i];
        changed = true;
    }
    if (changed) emit printersChanged();
}

void PrinterStore::announceChangedQueuesListed()
{
    if (awaitingListing_.isEmpty()) return;
    bool listed = false;
    for (const auto& row : printers_)
        listed = awaitingListing_.remove(row.name) || listed;
    if (listed) emit changedQueuesListed();
}

bool PrinterStore::isListed(const QString& queue) const
{
    // A linear scan of the rows by exact name.
    return std::any_of(
        printers_.begin(), printers_.end(), [&](const PrinterSummary& row) { return row.name == queue; });
}

void PrinterStore::forgetUnlisted()
{
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(printers_.size()));
    for (const auto& row : printers_)
        listed.insert(row.name);
    // Entries keyed by a name no longer in the list are dropped; each map's signal is emitted only
    // when something was erased.
    const auto unlisted = [&listed](const auto& entry) { return !listed.contains(entry.first); };
    if (std::erase_if(drivers_, unlisted) > 0) emit driversChanged();
    if (std::erase_if(driverFilters_, unlisted) > 0) emit driverFiltersChanged();
}

QCoro::Task<> PrinterStore::loadPPDs()
{
    QPointer<PrinterStore> self(this);
    // Walks a copy of the rows taken now, because a refresh may replace printers_ during the
    // awaits below.
    const std::vector<PrinterSummary> queues = printers_;
    auto client = client_;
    // What a worker hands back for a queue: its context, and a copy of its
    // PPD for the filter inspection, made there as well. The GUI thread only
    // moves the context into the map: a parsed PPD is large to copy or free.
    struct Loaded {
        DriverContext context;
        std::shared_ptr<const PPD> ppd;
    };
    for (const auto& row : queues) {
        // Skips rows whose named flag is false and queues that already have a context, so a later
        // call only loads what a new listing or noteChange left without one.
        if (!row.named || drivers_.count(row.name) != 0) continue;
        const std::string queue = Texts::bytes(row.name);
        // Queues load one after another: each worker run is awaited before the next queue starts.
        auto loadedWork = Workers::run(Workers::ipp(), [client, queue] {
            auto loaded = std::make_shared<Loaded>();
            loaded->context = DriverContext::load(*client, queue);
            if (loaded->context.ppd) loaded->ppd = std::make_shared<const PPD>(*loaded->context.ppd);
            return loaded;
        });
        auto result = co_await loadedWork;
        if (!self) co_return;
        // A queue whose load failed gets no context, so the next loadPPDs call tries it again.
        if (!result.ok()) continue;
        const std::shared_ptr<Loaded> loaded = std::move(*result.value);
        drivers_.insert_or_assign(row.name, std::move(loaded->context));
        emit driverChanged(row.name);
        emit driversChanged();
        // With a PPD the filter check runs on the tools worker; without one, any earlier filter
        // report for the queue is dropped.
        if (loaded->ppd) {
            // The worker holds the last reference, so the copy is freed there.
            auto reportWork = Workers::run(
                Workers::tools(), [ppd = std::move(loaded->ppd)] { return DriverFilterCheck::check(*ppd); });
            auto report = co_await reportWork;
            if (!self) co_return;
            // A failed check keeps whatever report the queue had before.
            if (report.ok()) {
                driverFilters_.insert_or_assign(row.name, std::move(*report.value));
                emit driverFilterChanged(row.name);
                emit driverFiltersChanged();
            }
        } else {
            driverFilters_.erase(row.name);
            emit driverFilterChanged(row.name);
            emit driverFiltersChanged();
        }
    }
}

void PrinterStore::report(const QString& line)
{
    // Every status line passes through the secret masking, whatever its source.
    Properties::assign(this, statusLine_, maskedText(line), &PrinterStore::statusLineChanged);
}

void PrinterStore::noteChange(const std::optional<QString>& queue)
{
    // With a queue, its context is dropped so loadPPDs loads it again; without one only the
    // revision changes.
    if (queue) {
        drivers_.erase(*queue);
        // The driver loading the new revision starts walks the list as it is
        // now: a queue it does not have yet waits for the list that has it.
        if (!isListed(*queue)) awaitingListing_.insert(*queue);
        emit driverChanged(*queue);
        emit driversChanged();
    }
    incrementRevision();
}

void PrinterStore::incrementRevision()
{
    ++revision_;
    emit revisionChanged();
}

void PrinterStore::fail(const QString& title, const QString& message, ErrorKind kind)
{
    // A new id each time, so a failure with the same title and message as the last one still
    // counts as a new alert.
    failure_ = Failure { QUuid::createUuid(), title, explain(message, kind) };
    emit failureChanged();
}

void PrinterStore::dismissFailure()
{
    failure_.reset();
    emit failureChanged();
}

QString PrinterStore::explain(const QString& message, ErrorKind kind)
{
    const QString shown = maskedText(message);
    // Only permission errors get the administrator hint; every message is masked first.
    if (kind != ErrorKind::permission) return shown;
    return FailureAlert::withAdministratorHint(shown, QStringLiteral("This"));
}

QCoro::Task<> PrinterStore::refreshKeepingStatusLine(QString line, std::function<bool()> wanted)
{
    // The refresh reports nothing over the action's line, also when this
    // joins a refresh that is running (started before the action, or by
    // another one); a line reported meanwhile by what the action changed (a
    // pane reading a queue it deleted) gives way to it when the refresh
    // ends, unless a later action's tail has put back a line of its own.
    // Joining returns at once: the line shows then too.
    QPointer<PrinterStore> self(this);
    // Each call takes a new tail number; only the latest caller puts its line back afterwards, so
    // an earlier action whose refresh ends later cannot overwrite a newer line.
    const quint64 tail = ++actionTails_;
    // While set, reportOfRefresh stays silent, and refresh shows this line when it ends; a later
    // call replaces it.
    keptLine_ = KeptLine { line, wanted };
    co_await refresh();
    if (self && tail == actionTails_ && (!wanted || wanted())) report(line);
}

QCoro::Task<> PrinterStore::noteChangeAndRefresh(std::optional<QString> queue)
{
    auto refreshing = refreshKeepingStatusLine(takeLineAndNoteChange(queue));
    co_await refreshing;
}

QString PrinterStore::takeLineAndNoteChange(const std::optional<QString>& queue)
{
    // Read before noteChange, so the kept line is the one the action just reported, not anything
    // the change itself triggers.
    QString line = statusLine_;
    noteChange(queue);
    return line;
}

void PrinterStore::reportOfRefresh(const QString& line)
{
    if (!keptLine_) report(line);
}

namespace {

// These overloads let runAction read the outcome of plain actions and of test pages alike.
const ActionOutcome& outcomeOf(const ActionOutcome& outcome) { return outcome; }
const ActionOutcome& outcomeOf(const TestPageResult& result) { return result.outcome; }

} // namespace

template <typename Work, typename Succeeded>
QCoro::Task<bool> PrinterStore::runAction(QString queue, Work work, Succeeded succeeded, ActionFailure failure)
{
    QPointer<PrinterStore> self(this);
    QElapsedTimer timer;
    timer.start();
    // The work runs on the tools worker; the store is read again only after the await and the self
    // check.
    auto resultWork = Workers::run(Workers::tools(), std::move(work));
    auto result = co_await resultWork;
    if (!self) co_return false;
    const double elapsed = secondsSince(timer);
    std::optional<QString> line;
    // succeeded may still decline with nullopt (a test page without a job id), and that case takes
    // the failure path below.
    if (result.ok() && outcomeOf(*result.value).succeeded) line = succeeded(*result.value, elapsed);
    if (line) {
        report(*line);
    } else if (result.ok()) {
        const ActionOutcome& outcome = outcomeOf(*result.value);
        // An outcome without a message is reported as "failed".
        const QString message = fromUtf8(outcome.message.value_or("failed"));
        report(StatusLine::failed(failure.what, message));
        // The alert adds the command that was run beneath the message; the status line shows the
        // message alone.
        fail(failure.alertTitle, message + QStringLiteral("\n\n") + fromUtf8(outcome.command), outcome.kind);
        if (failure.log) failure.log(message);
    } else {
        report(StatusLine::failed(failure.what, result.error));
        fail(failure.alertTitle, result.error, result.errorKind());
    }
    // Refreshes after success and failure alike; only actions marked forgetsDriver drop the
    // queue's driver context first.
    auto refreshing = noteChangeAndRefresh(failure.forgetsDriver ? std::optional<QString>(queue) : std::nullopt);
    co_await refreshing;
    // True only when a success line was reported, and only once the refresh has finished.
    co_return line.has_value();
}

QCoro::Task<> PrinterStore::perform(PrinterAction action, QString queue, Seen seen)
{
    const QString title = fromUtf8(DudiVed::title(action));
    const QString shown = Texts::shown(queue);
    qCInfo(storeLog, "%s %s", qUtf8Printable(title), qUtf8Printable(shown));
    auto client = client_;
    const std::string name = Texts::bytes(queue);
    // The succeeded lambda refers to title and shown in this frame; they stay valid because
    // perform awaits run before it returns.
    auto run = runAction(
        queue, [=] { return QueueActions::perform(action, name, *client, seen); },
        [&](const ActionOutcome&, double elapsed) {
            // Called only for a succeeded outcome, with the seconds the worker took.
            qCInfo(storeLog, "%s %s ok in %.3f s", qUtf8Printable(title), qUtf8Printable(shown), elapsed);
            return std::optional<QString>(
                StatusLine::done(fromUtf8(DudiVed::pastTense(action)) + QLatin1Char(' ') + shown, elapsed));
        },
        { title + QLatin1Char(' ') + shown,
            QStringLiteral("Couldn’t ") + lowerCaseTitle(action)
                + (action == PrinterAction::cancelAllJobs ? QStringLiteral(" on ") : QStringLiteral(" ")) + shown,
            [title, shown](const QString& message) {
                qCCritical(storeLog, "%s %s failed: %s", qUtf8Printable(title), qUtf8Printable(shown),
                    qUtf8Printable(message));
            } });
    co_await run;
}

QCoro::Task<bool> PrinterStore::deleteQueue(QString queue, Seen seen)
{
    auto client = client_;
    const std::string name = Texts::bytes(queue);
    const QString shown = Texts::shown(queue);
    auto run = runAction(
        queue, [=] { return QueueActions::deleteQueue(name, *client, seen); },
        [&](const ActionOutcome& outcome, double elapsed) {
            // The outcome's message, when there is one, is appended in parentheses.
            qCInfo(storeLog, "deleted %s%s", qUtf8Printable(shown),
                outcome.message ? qUtf8Printable(QStringLiteral(" (") + fromUtf8(*outcome.message) + QLatin1Char(')'))
                                : "");
            return std::optional<QString>(StatusLine::done(QStringLiteral("Deleted ") + shown, elapsed));
        },
        { QStringLiteral("delete ") + shown, QStringLiteral("Couldn’t delete ") + shown, {}, true });
    co_return co_await run;
}

QCoro::Task<> PrinterStore::printTestPage(QString queue, Seen seen)
{
    auto client = client_;
    const std::string name = Texts::bytes(queue);
    const QString shown = Texts::shown(queue);
    auto run = runAction(
        queue, [=] { return QueueActions::printTestPage(name, *client, CupsTools::testPagePath, seen); },
        [&](const TestPageResult& result, double elapsed) -> std::optional<QString> {
            // A successful outcome without a job id counts as a failure of the test page.
            if (!result.jobID) return std::nullopt;
            const int job = *result.jobID;
            qCInfo(storeLog, "test page %s job %ld", qUtf8Printable(shown), static_cast<long>(job));
            return StatusLine::done(
                QStringLiteral("Sent test page to ") + shown + QStringLiteral(" as job ") + QString::number(job),
                elapsed);
        },
        { QStringLiteral("test page on ") + shown, QStringLiteral("Couldn’t print a test page on ") + shown, {},
            false });
    co_await run;
}

std::optional<QString> PrinterStore::unavailableReason(const QuickAction& action, const QString& queue) const
{
    // The "default" action needs no driver, and is unavailable only on the queue that is already
    // the default.
    if (action.id == "default") {
        if (defaultPrinter_ == queue) return Texts::shown(queue) + QStringLiteral(" is already the default printer");
        return std::nullopt;
    }
    const auto found = drivers_.find(queue);
    // Any other action waits for the driver context; until loadPPDs has stored it, the reason is
    // the checking notice.
    if (found == drivers_.end())
        return QStringLiteral("Checking ") + Texts::shown(queue) + QStringLiteral("’s driver…");
    // The action judges the context itself; nullopt means it can run.
    const auto reason = action.unavailableReason(found->second);
    if (!reason) return std::nullopt;
    return fromUtf8(*reason);
}

QString PrinterStore::ppdFolder() { return fromUtf8(Platform::cupsServerRoot()) + QStringLiteral("/ppd"); }

// Plain concatenation: queue "office" gives the server root followed by "/ppd/office.ppd".
QString PrinterStore::ppdPath(const QString& queue) { return ppdFolder() + u'/' + queue + QStringLiteral(".ppd"); }

// Checks the disk on the calling thread; PrinterListing calls it on a worker for names its folder
// listing cannot answer.
bool PrinterStore::hasPPDFile(const QString& queue) { return QFileInfo::exists(ppdPath(queue)); }

void PrinterStore::showPPDInFileManager(const QString& queue)
{
    const QString path = ppdPath(queue);
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, here empty.
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    // A file manager that implements ShowItems selects the file; when none
    // answers (or there is no session bus) the folder opens in whatever
    // handles folders, and when nothing does, the status line says so.
    // Nothing here waits on the GUI thread.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // The QPointer lets the fallback skip reporting when the store is gone by the time the D-Bus
    // reply arrives.
    const auto openFolder = [self = QPointer<PrinterStore>(this), folder, queue] {
        if (QDesktopServices::openUrl(folder) || !self) return;
        self->report(StatusLine::failed(QStringLiteral("Can’t show the PPD of ") + Texts::shown(queue),
            QStringLiteral("no file manager could open ") + folder.toLocalFile()));
    };
    auto bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // Parented to the application, not the store, so the watcher lives until the reply even if
        // the store goes away, and deletes itself once finished.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [openFolder](QDBusPendingCallWatcher* w) {
            if (w->isError()) openFolder();
            w->deleteLater();
        });
        return;
    }
    // Without a session bus the folder fallback runs at once.
    openFolder();
}
