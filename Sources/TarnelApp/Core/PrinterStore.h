// The one observable model of all print queues of the local cupsd: the queue
// list, the server default, the status line, the failure alert, a change
// counter and the cached driver of every queue. Lives on the GUI thread; all
// blocking work runs on the worker pools.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Drivers/DriverContext.h"
#include "DudiVed/Drivers/DriverFilters.h"
#include "DudiVed/Queues/PrinterActions.h"
#include "DudiVed/Queues/QuickActions.h"
#include "TarnelApp/Core/FailureAlert.h"
#include "TarnelApp/Core/PrinterListing.h"
#include "TarnelApp/Core/PrinterSummary.h"
#include "TarnelApp/Core/StatusLine.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(storeLog)

class PrinterStore : public QObject {
    Q_OBJECT
public:
    using Failure = FailureAlert;

    explicit PrinterStore(QObject* parent = nullptr);
    // A store that talks to cupsd through `client`.
    explicit PrinterStore(std::shared_ptr<DudiVed::CupsClient> client, QObject* parent = nullptr);
    ~PrinterStore() override;

    const std::vector<PrinterSummary>& printers() const { return printers_; }
    // The texts of each row of `printers`, in its order, worked out with the
    // list off the GUI thread: always one per row.
    const std::vector<PrinterSummary::RowTexts>& rowTexts() const { return rowTexts_; }
    bool isRefreshing() const { return isRefreshing_; }
    bool hasLoaded() const { return hasLoaded_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Whether the last failed listing failed because cupsd, though it took
    // the connection, did not answer in time: busy rather than unreachable.
    bool cupsdBusy() const { return cupsdBusy_; }
    const QString& statusLine() const { return statusLine_; }
    qint64 revision() const { return revision_; }
    const std::optional<QString>& defaultPrinter() const { return defaultPrinter_; }
    const std::map<QString, DudiVed::DriverContext>& drivers() const { return drivers_; }
    const std::map<QString, DudiVed::DriverFilterReport>& driverFilters() const { return driverFilters_; }
    const std::optional<Failure>& failure() const { return failure_; }
    // Shared with the work that runs on the pools, so a request outlives a
    // store that is dropped while it runs.
    const std::shared_ptr<DudiVed::CupsClient>& client() const { return client_; }

    // "3 printers · 1 active job", or "" before the first refresh and after a
    // failed one.
    QString summaryLine() const;

    // Lists the queues and the default printer. While another refresh runs,
    // returns at once and has that one list once more before it ends, so
    // that a change made meanwhile is listed. Never throws.
    QCoro::Task<> refresh();
    // Loads the driver context (and inspects the filters) of every queue that
    // has none cached. Runs may overlap.
    QCoro::Task<> loadPPDs();
    // The tail of every action that changed a queue: refreshes and leaves
    // the action's line on the status line, also over a refresh that runs.
    // The caller takes the line when it reports it, before noting the
    // change: a reader of the changed queue may report at once (a pane
    // finding the queue it shows deleted). The line is not put back when
    // `wanted` says no, or when a later action's tail has its own.
    QCoro::Task<> refreshKeepingStatusLine(QString line, std::function<bool()> wanted = {});
    // The tail of an action that reported its line and changed a queue:
    // takes the line shown now, notes the change (noteChange) and refreshes
    // keeping that line.
    QCoro::Task<> noteChangeAndRefresh(std::optional<QString> queue);
    // The same tail for an action that reloads what it shows between the
    // two: takes the line shown now and notes the change, for the action to
    // hand to refreshKeepingStatusLine once it has reloaded.
    QString takeLineAndNoteChange(const std::optional<QString>& queue);

    void report(const QString& line);
    // Marks a change: drops the named queue's cached driver, so that driver
    // loading reads it again once the queue is listed, and increments the
    // revision.
    void noteChange(const std::optional<QString>& queue = std::nullopt);
    void incrementRevision();
    // Raises the failure alert; a failure of kind permission gets the
    // administrator hint (explain).
    void fail(const QString& title, const QString& message, DudiVed::ErrorKind kind = DudiVed::ErrorKind::failed);
    void dismissFailure();

    // The queue actions. With `seen`, the queue as the user saw it, a queue
    // of the same name added since is refused and nothing runs on it.
    using Seen = std::optional<DudiVed::QueueSnapshot::Opened>;
    QCoro::Task<> perform(DudiVed::PrinterAction action, QString queue, Seen seen = std::nullopt);
    QCoro::Task<bool> deleteQueue(QString queue, Seen seen = std::nullopt);
    QCoro::Task<> printTestPage(QString queue, Seen seen = std::nullopt);

    // Why a quick action cannot be offered for a queue, or nothing.
    std::optional<QString> unavailableReason(const DudiVed::QuickAction& action, const QString& queue) const;

    // The message, masked, with the administrator hint after it when the
    // failure is of kind permission.
    static QString explain(const QString& message, DudiVed::ErrorKind kind);
    // The folder of the queues' PPD files, and the file of a queue.
    static QString ppdFolder();
    static QString ppdPath(const QString& queue);
    // Looks at the file system on every call.
    static bool hasPPDFile(const QString& queue);
    // Whether the queue's PPD file existed when the queues were last listed
    // (looked up on the listing's worker). Every change that adds or drops a
    // queue's driver refreshes the list.
    bool listedWithPPDFile(const QString& queue) const { return ppdFiles_.contains(queue); }
    // Shows the queue's PPD in the file manager, else opens its folder; says
    // on the status line when nothing can.
    void showPPDInFileManager(const QString& queue);

    // The restriction of "--only-queues" on the command line, read once.
    static const std::optional<QSet<QString>>& onlyQueues();
    // The restriction of an argument list (the program path first).
    static std::optional<QSet<QString>> onlyQueues(const QStringList& arguments);

signals:
    void printersChanged();
    void isRefreshingChanged();
    void hasLoadedChanged();
    void errorMessageChanged();
    void cupsdBusyChanged();
    void statusLineChanged();
    void revisionChanged();
    void defaultPrinterChanged();
    void driversChanged();
    void driverFiltersChanged();
    // The entry of one queue in `drivers` or `driverFilters` changed; sent
    // just before the change signal of the whole map, for observers that
    // follow one queue or one row. Entries of queues that are no longer
    // listed go without it.
    void driverChanged(const QString& queue);
    void driverFilterChanged(const QString& queue);
    // A refresh listed a queue that noteChange named while the list did not
    // have it (a queue just added): its driver is still to be loaded, for the
    // driver loading that the change's revision started walked the list from
    // before.
    void changedQueuesListed();
    void failureChanged();
    void summaryLineChanged();

private:
    // How a failed action reads: what failed, for its status line (the message
    // follows), its alert's title, what it logs and whether the queue's
    // cached driver goes with it.
    struct ActionFailure {
        QString what;
        QString alertTitle;
        std::function<void(const QString& message)> log;
        bool forgetsDriver = false;
    };

    // A listing that failed: the error's description and whether cupsd was
    // only slow to answer.
    struct ListingFailure {
        QString message;
        bool slow = false;
    };
    using Listed = std::variant<PrinterListing, ListingFailure>;
    // The steps of a refresh. One pass: the list, the default printer and
    // the job counts, reported with the time since `started`.
    QCoro::Task<> listOnce(QElapsedTimer started);
    // Lists the queues on a worker.
    QCoro::Task<Listed> listQueues() const;
    // Swaps a new list in.
    void takeListing(PrinterListing listing);
    // Keeps the list as it was and reports why it could not be read.
    void takeListingFailure(const ListingFailure& failure);
    // Reads the server's default printer; none when that fails.
    QCoro::Task<> fetchDefaultPrinter();
    // Counts the active jobs of the listed queues.
    QCoro::Task<> countJobs();
    // The status line of a refresh that listed the queues.
    void reportRefreshed(double elapsed);
    // Reports a refresh's line unless an action's line is kept.
    void reportOfRefresh(const QString& line);
    // Sets the job counts of the listed queues, counted in the list's order.
    void applyJobCounts(const std::vector<qint64>& counts);
    // Drops the cached driver and filter report of every queue not listed.
    void forgetUnlisted();
    // Says when the list has a queue of `awaitingListing_` (changedQueuesListed).
    void announceChangedQueuesListed();
    bool isListed(const QString& queue) const;

    // The shape of every queue action: `work` runs off the GUI thread and is
    // timed; an outcome that succeeded goes to `succeeded` with the seconds it
    // took, which logs it and gives the status line, or nothing when it does
    // not count after all. Anything else reports `failure` and raises the
    // alert. Then the change is marked and the queue list refreshed. Returns
    // whether the action succeeded.
    template <typename Work, typename Succeeded>
    QCoro::Task<bool> runAction(QString queue, Work work, Succeeded succeeded, ActionFailure failure);

    std::vector<PrinterSummary> printers_;
    std::vector<PrinterSummary::RowTexts> rowTexts_;
    QSet<QString> ppdFiles_;
    bool cupsdBusy_ = false;
    bool isRefreshing_ = false;
    // Set by a refresh asked for while one runs: the running one lists again.
    bool listAgain_ = false;
    // The line of the latest action's tail: the running refresh reports
    // nothing over it and puts it back when it ends.
    struct KeptLine {
        QString line;
        std::function<bool()> wanted;
    };
    std::optional<KeptLine> keptLine_;
    // Counts the actions' tails; only the latest puts its line back.
    quint64 actionTails_ = 0;
    bool hasLoaded_ = false;
    std::optional<QString> errorMessage_;
    QString statusLine_;
    qint64 revision_ = 0;
    std::optional<QString> defaultPrinter_;
    std::map<QString, DudiVed::DriverContext> drivers_;
    std::map<QString, DudiVed::DriverFilterReport> driverFilters_;
    // Queues that noteChange named while they were not listed, until a list
    // has them.
    QSet<QString> awaitingListing_;
    std::optional<Failure> failure_;
    std::shared_ptr<DudiVed::CupsClient> client_;
};
