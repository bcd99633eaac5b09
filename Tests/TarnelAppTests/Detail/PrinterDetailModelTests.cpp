// PrinterDetailModel against a private cupsd: loading a queue's attributes,
// PPD and jobs, the job filter, which actions are offered, job actions with
// their status lines, alerts and log lines, the copy text, and models dropped
// while their work runs.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/FakeServer.h"
#include "Support/HeapUse.h"
#include "Support/IPPReplies.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/Detail/PrinterDetailModel.h"

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/CupsAccess/IPPCoding.h"

#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include <fstream>
#include <functional>
#include <iterator>

using DudiVed::JobAction;
using DudiVed::JobSummary;
using TestSupport::PrivateCupsd;
using namespace AppTestSupport;

namespace {

QStringList jobLog;
QtMessageHandler otherMessages = nullptr;

void captureJobLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "org.tarnel.Tarnel.jobs") {
        jobLog << message;
        return;
    }
    if (otherMessages) otherMessages(type, context, message);
}

// The ids of the table's rows, in the order the listing sorts them.
std::vector<int> rowIDs(const JobListing& listing)
{
    std::vector<int> list;
    for (int row = 0; row < listing.rowCount(); ++row)
        list.push_back(listing.job(row).id);
    return list;
}

bool lists(const PrinterDetailModel& model, int id)
{
    for (const auto& job : model.jobs())
        if (job.id == id) return true;
    return false;
}

// cupsd's Get-Jobs reply for a queue of `count` held jobs, each with the ten
// attributes of the jobs pane that cupsd sends for such a job.
std::string heldJobsReply(const std::string& queue, std::size_t count)
{
    using namespace DudiVed;
    const auto text = [](const char* name, IPPTag tag, const std::string& value) {
        return IPPAttribute::string(name, tag, { value });
    };
    const auto number
        = [](const char* name, std::int32_t value) { return IPPAttribute(name, { IPPValue::integer(value) }); };
    const IPPGroup job { IPPTag::jobAttributes,
        { number("job-id", 1), text("job-name", IPPTag::nameWithoutLanguage, "report"),
            text("job-originating-user-name", IPPTag::nameWithoutLanguage, "user"),
            text("job-printer-uri", IPPTag::uri, "ipp://localhost/printers/" + queue), number("job-k-octets", 1),
            number("job-media-sheets-completed", 0), number("job-impressions-completed", 0),
            IPPAttribute("job-state", { IPPValue::enumeration(4) }),
            text("job-state-reasons", IPPTag::keyword, "job-hold-until-specified"), number("time-at-creation", 1) } };
    // The job's bytes are those that one more job adds to a reply.
    IPPMessage message(0);
    message.requestID = 1;
    message.groups = { TestSupport::operationGroup() };
    const Bytes none = IPPEncoder::encode(message);
    message.groups.push_back(job);
    const Bytes one = IPPEncoder::encode(message);
    const std::string jobBytes(one.begin() + static_cast<std::ptrdiff_t>(none.size()) - 1, one.end() - 1);
    std::string body(none.begin(), none.end() - 1);
    body.reserve(body.size() + count * jobBytes.size() + 1);
    for (std::size_t i = 0; i < count; ++i)
        body += jobBytes;
    body += char(0x03);
    return TestSupport::httpReply(body);
}

JobSummary row(int id, std::string name, int state, std::optional<std::int64_t> pages,
    std::optional<std::int64_t> submitted, std::vector<std::string> reasons = {})
{
    JobSummary job;
    job.id = id;
    job.name = std::move(name);
    job.user = "user";
    job.state = state;
    job.pages = pages;
    if (submitted) job.submitted = std::chrono::sys_seconds(std::chrono::seconds(*submitted));
    job.reasons = std::move(reasons);
    return job;
}

} // namespace

class PrinterDetailModelTests : public QObject {
    Q_OBJECT

    TestSupport::TemporaryDirectory files_;

private slots:
    // Every library call that blocks ran off the GUI thread.
    void cleanupTestCase() { QCOMPARE(GuiThreadGuard::violations.load(), 0); }

    void initTestCase()
    {
        setUpCupsd([this](PrivateCupsd& cupsd) { addDetailQueues(cupsd, files_); });
        otherMessages = qInstallMessageHandler(captureJobLog);
    }

    void enumerations()
    {
        QCOMPARE(rawValue(DetailTab::jobs), QString("jobs"));
        QCOMPARE(label(DetailTab::options), QString("Options"));
        QCOMPARE(detailTabFromRawValue("options"), std::optional(DetailTab::options));
        QCOMPARE(detailTabFromRawValue("Options"), std::optional<DetailTab>());
        const std::vector<std::tuple<JobFilter, QString, QString, std::string>> filters {
            { JobFilter::active, "active", "Active", "not-completed" },
            { JobFilter::completed, "completed", "Completed", "completed" },
            { JobFilter::all, "all", "All", "all" },
        };
        for (const auto& [filter, raw, text, which] : filters) {
            QCOMPARE(rawValue(filter), raw);
            QCOMPARE(label(filter), text);
            QCOMPARE(whichJobs(filter), which);
            QCOMPARE(jobFilterFromRawValue(raw), std::optional(filter));
        }
        QCOMPARE(jobFilterFromRawValue("not-completed"), std::optional<JobFilter>());
        QCOMPARE(PrinterDetailModel::copyHeader(), QString("ID\tName\tUser\tSize\tPages\tState\tReasons\tSubmitted"));
    }

    void sortOrderAndDerivedValues()
    {
        const std::vector<JobSummary> jobs {
            row(1, "report 10", 5, 3, 300, { "job-printing" }),
            row(2, "Report 9", 3, std::nullopt, 100),
            row(3, "report 9", 4, 1, std::nullopt, { "job-hold-until-specified", "job-incoming" }),
            row(4, "alpha", 12, 2, 200),
        };
        QCOMPARE(pagesSortKey(jobs[1]), std::int64_t(-1));
        QCOMPARE(reasonsText(jobs[2]), QString("job-hold-until-specified, job-incoming"));
        QCOMPARE(reasonsText(jobs[3]), QString());
        QVERIFY(submittedSortKey(jobs[2]) < submittedSortKey(jobs[1]));

        using Key = JobSortKey;
        const auto asc = Qt::AscendingOrder;
        const auto desc = Qt::DescendingOrder;
        const std::vector<std::pair<JobSortOrder, std::vector<int>>> cases {
            { { Key { JobColumn::id, desc } }, { 4, 3, 2, 1 } },
            // Natural order: case-insensitive, numbers by value; equal names
            // keep their listed order.
            { { Key { JobColumn::name, asc } }, { 4, 2, 3, 1 } },
            { { Key { JobColumn::name, asc }, Key { JobColumn::id, desc } }, { 4, 3, 2, 1 } },
            // No page count sorts first.
            { { Key { JobColumn::pages, asc } }, { 2, 3, 4, 1 } },
            // By the state number: pending 3, held 4, processing 5, 12.
            { { Key { JobColumn::state, asc } }, { 2, 3, 1, 4 } },
            // No submission time is the earliest.
            { { Key { JobColumn::submitted, asc } }, { 3, 2, 4, 1 } },
            { { Key { JobColumn::submitted, desc } }, { 1, 4, 2, 3 } },
            // Plain text order: "" < "job-hold…" < "job-printing".
            { { Key { JobColumn::reasons, asc } }, { 2, 4, 3, 1 } },
        };
        for (const auto& [order, expected] : cases)
            QCOMPARE(rowIDs(JobListing(jobs, order)), expected);
    }

    void loadsQueueWithPPD()
    {
        PrinterStore store;
        auto model = PrinterDetailModel::create("Laser", &store);
        QVERIFY(!model->printer());
        QCOMPARE(model->sortOrder(), (JobSortOrder { { JobColumn::id, Qt::DescendingOrder } }));
        QCOMPARE(model->jobFilter(), JobFilter::active);
        QCoro::waitFor(model->load());
        QVERIFY(model->printer());
        QCOMPARE(model->printer()->string("printer-name"), std::optional<std::string>("Laser"));
        QCOMPARE(
            model->printer()->string("printer-make-and-model"), std::optional<std::string>("Admin Office Printer"));
        QVERIFY(model->driverFilters());
        QVERIFY(!model->driverFilters()->isFlagged());
        QVERIFY(!model->loadError());
        QCOMPARE(model->ppdPath(), std::optional(PrinterStore::ppdPath("Laser")));
        QCOMPARE(store.statusLine(), QString());
    }

    // A queue with a PPD of megabytes: its text is fetched, read and let go
    // on a worker; the GUI thread takes only the report. What the GUI thread
    // allocates during the load is counted, not timed.
    void aLargePPDNeverReachesTheGuiThread()
    {
        std::ifstream in(TestSupport::supportFile("PPDs/admin-office.ppd"));
        std::string ppd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string padding = "*% " + std::string(76, '-') + "\n";
        constexpr std::size_t size = 6 * 1024 * 1024;
        ppd.reserve(ppd.size() + size + padding.size());
        while (ppd.size() < size)
            ppd += padding;
        run(DudiVed::CupsTools::lpadminPath,
            { "-p", "Huge", "-E", "-v", "file:///dev/null", "-P", files_.write("huge.ppd", ppd) });
        PrinterStore store;
        auto model = PrinterDetailModel::create("Huge", &store);
        std::size_t onGuiThread = 0;
        {
            const TestSupport::ThreadAllocations counted;
            QCoro::waitFor(model->load());
            onGuiThread = counted.bytes();
        }
        QVERIFY(model->driverFilters());
        QVERIFY(!model->loadError());
        QVERIFY2(onGuiThread < size / 8, qPrintable(QString("%1 bytes allocated on the GUI thread").arg(onGuiThread)));
        lpadmin({ "-x", "Huge" });
    }

    void loadsRawQueueAndItsJobs()
    {
        const int job = submit("Lab");
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        QVERIFY(model->printer());
        QCOMPARE(model->printer()->integer("printer-state"), std::optional<std::int64_t>(5));
        QVERIFY(!model->driverFilters());
        QVERIFY(!model->loadError());
        QCOMPARE(model->ppdPath(), std::optional<QString>());
        QVERIFY(lists(*model, job));
    }

    void missingFilterIsFlagged()
    {
        PrinterStore store;
        auto model = PrinterDetailModel::create("Broken", &store);
        QCoro::waitFor(model->load());
        QVERIFY(model->driverFilters());
        QCOMPARE(model->driverFilters()->headline(), std::optional<std::string>("Driver filter missing"));
        QVERIFY(!model->loadError());
    }

    void unknownQueueSetsLoadError()
    {
        PrinterStore store;
        auto model = PrinterDetailModel::create("Nowhere", &store);
        QStringList lines;
        connect(&store, &PrinterStore::statusLineChanged, this, [&] { lines << store.statusLine(); });
        QCoro::waitFor(model->load());
        QVERIFY(!model->printer());
        QVERIFY(model->loadError());
        QVERIFY2(model->loadError()->startsWith("client-error-not-found"), qPrintable(*model->loadError()));
        // The load's line, then the job list's own failure.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), "ERROR: Nowhere: " + *model->loadError());
        QVERIFY(lines.at(1).startsWith("ERROR: jobs on Nowhere: "));
        QVERIFY(model->jobs().empty());
    }

    void filterChoosesTheJobs()
    {
        const int kept = submit("Lab", "kept");
        const int gone = submit("Lab", "gone");
        cancel(gone);
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        QVERIFY(lists(*model, kept));
        QVERIFY(!lists(*model, gone));

        QSignalSpy filterChanged(model.get(), &PrinterDetailModel::jobFilterChanged);
        model->setJobFilter(JobFilter::completed);
        QCOMPARE(filterChanged.count(), 1);
        QTRY_VERIFY(lists(*model, gone));
        QVERIFY(!lists(*model, kept));
        model->setJobFilter(JobFilter::all);
        QTRY_VERIFY(lists(*model, kept) && lists(*model, gone));

        // The filter it already has starts no load.
        const int late = submit("Lab", "late");
        model->setJobFilter(JobFilter::all);
        QCOMPARE(filterChanged.count(), 2);
        settle();
        QVERIFY(!lists(*model, late));
        QCoro::waitFor(model->loadJobs());
        QVERIFY(lists(*model, late));
    }

    void offeredActionsFollowJobStates()
    {
        const int pending = submit("Lab");
        const int held = submit("Lab");
        hold(held);
        const int canceled = submit("Lab");
        cancel(canceled);
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        model->setJobFilter(JobFilter::all);
        QCoro::waitFor(model->load());
        QVERIFY(lists(*model, pending) && lists(*model, held) && lists(*model, canceled));

        struct Case {
            std::set<int> ids;
            bool cancel, hold, release, move;
        };
        const std::vector<Case> cases {
            { { pending }, true, true, false, true },
            { { held }, true, false, true, true },
            { { pending, held }, true, false, false, true },
            { { pending, canceled }, false, false, false, false },
            { { canceled }, false, false, false, false },
            { {}, false, false, false, false },
            // Ids that are not listed are ignored.
            { { 999999 }, false, false, false, false },
            { { pending, 999999 }, true, true, false, true },
        };
        for (const auto& c : cases) {
            QCOMPARE(model->canPerform(JobAction::cancel(), c.ids), c.cancel);
            QCOMPARE(model->canPerform(JobAction::hold(), c.ids), c.hold);
            QCOMPARE(model->canPerform(JobAction::release(), c.ids), c.release);
            QCOMPARE(model->canPerform(JobAction::move("Spare"), c.ids), c.move);
            QCOMPARE(model->canPerform(JobAction::move(""), c.ids), c.move);
        }
    }

    void cancelReportsReloadsAndKeepsTheLine()
    {
        const int first = submit("Lab");
        const int second = submit("Lab");
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        model->setSelection({ first, second });
        const auto revision = store.revision();
        jobLog.clear();

        auto task = model->perform(JobAction::cancel(), { first });
        QVERIFY(model->isWorking());
        QVERIFY(!model->canPerform(JobAction::cancel(), { second }));
        QCoro::waitFor(task);

        QVERIFY(!model->isWorking());
        QCOMPARE(store.revision(), revision + 1);
        QVERIFY(!lists(*model, first));
        QCOMPARE(model->selection(), std::set<int> { second });
        // The refresh ran, and the action's line is back.
        QVERIFY(store.hasLoaded());
        const QString line = store.statusLine();
        QVERIFY2(line.startsWith(QString("Canceled job %1 in ").arg(first)), qPrintable(line));
        QVERIFY(line.endsWith(" ms") || line.endsWith(" s"));
        QVERIFY(!store.failure());
        QCOMPARE(jobLog.size(), 2);
        QCOMPARE(jobLog.at(0), QString("Cancel jobs %1 on Lab").arg(first));
        QVERIFY2(QRegularExpression("^Cancel: 1 ok, 0 failed in \\d+\\.\\d{3} s$").match(jobLog.at(1)).hasMatch(),
            qPrintable(jobLog.at(1)));
    }

    // A job action whose tail finds a refresh running keeps its line when
    // that refresh ends: neither the window's refresh nor the tail of an
    // older action puts a line of its own over it.
    void actionLineOutlastsTheRefreshItJoined()
    {
        struct Case {
            const char* name;
            std::function<QCoro::Task<>(PrinterStore&)> startBefore;
        };
        const std::vector<Case> cases {
            { "window refresh", [](PrinterStore& store) { return store.refresh(); } },
            { "older action",
                [](PrinterStore& store) { return store.perform(DudiVed::PrinterAction::accept, "Lab"); } },
        };
        for (const auto& c : cases) {
            const int job = submit("Lab");
            PrinterStore store;
            auto model = PrinterDetailModel::create("Lab", &store);
            QCoro::waitFor(model->load());

            // Every IPP worker waits at a gate, so the refresh started first
            // cannot end before the job action has reported.
            auto gate = std::make_shared<QSemaphore>();
            const int workers = Workers::ipp()->maxThreadCount();
            for (int i = 0; i < workers; ++i)
                Workers::ipp()->start([gate] { gate->acquire(); });
            auto before = c.startBefore(store);
            QTRY_VERIFY2(store.isRefreshing(), c.name);

            // Once the job action has reported, one worker goes on: it lists
            // the queues for the running refresh, then reloads the action's
            // jobs before the rest of that refresh, whose end thus comes
            // after the action's tail.
            const QString line = QString("Canceled job %1 in ").arg(job);
            QMetaObject::Connection reported;
            reported = connect(&store, &PrinterStore::statusLineChanged, this, [&] {
                if (!store.statusLine().startsWith(line)) return;
                disconnect(reported);
                gate->release(1);
            });
            QCoro::waitFor(model->perform(JobAction::cancel(), { job }));
            QVERIFY2(store.statusLine().startsWith(line), qPrintable(QString(c.name) + ": " + store.statusLine()));

            gate->release(workers);
            QCoro::waitFor(before);
            QVERIFY(!store.isRefreshing());
            QVERIFY2(store.statusLine().startsWith(line), qPrintable(QString(c.name) + ": " + store.statusLine()));
        }
    }

    void holdAndReleaseSeveralJobs()
    {
        const int a = submit("Lab");
        const int b = submit("Lab");
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        QCoro::waitFor(model->perform(JobAction::hold(), { b, a }));
        QVERIFY2(store.statusLine().startsWith("Held 2 jobs in "), qPrintable(store.statusLine()));
        QVERIFY(model->canPerform(JobAction::release(), { a, b }));
        QCoro::waitFor(model->perform(JobAction::release(), { a, b }));
        QVERIFY2(store.statusLine().startsWith("Released 2 jobs in "), qPrintable(store.statusLine()));
        QVERIFY(model->canPerform(JobAction::hold(), { a, b }));
    }

    void moveReportsEveryFailedJob()
    {
        const int a = submit("Lab");
        const int b = submit("Lab");
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        jobLog.clear();
        QCoro::waitFor(model->perform(JobAction::move("Nowhere"), { b, a }));

        const QString line = store.statusLine();
        QVERIFY2(line.startsWith(QString("ERROR: 2 of 2 not applied — job %1: ").arg(a)), qPrintable(line));
        QVERIFY(store.failure());
        QCOMPARE(store.failure()->title, QString("Move to Nowhere didn’t apply to 2 jobs"));
        const QStringList message = store.failure()->message.split('\n');
        QCOMPARE(message.size(), 3);
        QVERIFY(line.endsWith(message.at(0)));
        QVERIFY(message.at(0).startsWith(QString("job %1: ").arg(a)));
        QVERIFY(message.at(1).startsWith(QString("job %1: ").arg(b)));
        QCOMPARE(message.at(2), QString("/usr/sbin/lpmove %1 Nowhere").arg(a));
        QCOMPARE(jobLog.at(0), QString("Move to Nowhere jobs %1,%2 on Lab").arg(a).arg(b));
        QVERIFY(jobLog.at(1).startsWith("Move to Nowhere: 0 ok, 2 failed in "));
        QVERIFY(lists(*model, a) && lists(*model, b));

        // One failed job is "1 job"; a working move succeeds.
        QCoro::waitFor(model->perform(JobAction::move("Nowhere"), { a }));
        QCOMPARE(store.failure()->title, QString("Move to Nowhere didn’t apply to 1 job"));
        QCoro::waitFor(model->perform(JobAction::move("Spare"), { a }));
        QVERIFY2(store.statusLine().startsWith(QString("Moved to Spare: job %1 in ").arg(a)),
            qPrintable(store.statusLine()));
        QVERIFY(!lists(*model, a));
    }

    void performWithoutJobsDoesNothing()
    {
        PrinterStore store;
        store.report("before");
        auto model = PrinterDetailModel::create("Lab", &store);
        QSignalSpy working(model.get(), &PrinterDetailModel::isWorkingChanged);
        jobLog.clear();
        QCoro::waitFor(model->perform(JobAction::cancel(), {}));
        QCOMPARE(store.statusLine(), QString("before"));
        QCOMPARE(store.revision(), qint64(0));
        QCOMPARE(working.count(), 0);
        QVERIFY(jobLog.isEmpty());
    }

    void copyTextFollowsTheSortOrder()
    {
        const int a = submit("Lab", "first\tcopy");
        const int b = submit("Lab", "second copy");
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        QCOMPARE(model->copyText({}), PrinterDetailModel::copyHeader());
        QCOMPARE(model->copyText({ 999999 }), PrinterDetailModel::copyHeader());

        QStringList lines = model->copyText({ a, b }).split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), PrinterDetailModel::copyHeader());
        QVERIFY(lines.at(1).startsWith(QString::number(b) + '\t'));
        QVERIFY(lines.at(2).startsWith(QString::number(a) + '\t'));
        model->setSortOrder({ { JobColumn::id, Qt::AscendingOrder } });
        lines = model->copyText({ b, a }).split('\n');
        QVERIFY(lines.at(1).startsWith(QString::number(a) + '\t'));

        // A tab in a job name stays inside its field.
        const QStringList fields = lines.at(1).split('\t');
        QCOMPARE(fields.size(), 8);
        const JobSummary* job = nullptr;
        for (const auto& candidate : model->jobs())
            if (candidate.id == a) job = &candidate;
        QVERIFY(job);
        QCOMPARE(fields.at(1), QString("first copy"));
        QCOMPARE(fields.at(2), QString::fromStdString(job->user));
        QCOMPARE(fields.at(3), QString::fromStdString(DudiVed::Format::kilobytes(job->sizeK)));
        QCOMPARE(fields.at(4), job->pages ? QString::number(*job->pages) : QString());
        QCOMPARE(fields.at(5), QString("pending"));
        QStringList reasons;
        for (const auto& reason : job->reasons)
            reasons << QString::fromStdString(reason);
        QCOMPARE(fields.at(6), reasons.join(','));
        QVERIFY(job->submitted);
        QCOMPARE(fields.at(7), QString::fromStdString(DudiVed::Format::timestamp(*job->submitted)));
        QVERIFY(!model->copyText({ a }).endsWith('\n'));
    }

    void ppdPathLooksAtTheFileOnEachLoad()
    {
        PrinterStore store;
        auto model = PrinterDetailModel::create("Spare", &store);
        QCoro::waitFor(model->load());
        QCOMPARE(model->ppdPath(), std::optional<QString>());
        QFile file(PrinterStore::ppdPath("Spare"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCoro::waitFor(model->load());
        QCOMPARE(model->ppdPath(), std::optional(PrinterStore::ppdPath("Spare")));
        QVERIFY(file.remove());
        QCoro::waitFor(model->load());
        QCOMPARE(model->ppdPath(), std::optional<QString>());
    }

    void droppedModelsFinishTheirWork()
    {
        PrinterStore store;
        // A shared model runs its load to the end after the window dropped it.
        auto shared = PrinterDetailModel::create("Laser", &store);
        QPointer<PrinterDetailModel> watch(shared.get());
        auto load = shared->load();
        shared.reset();
        QVERIFY(watch);
        QCoro::waitFor(load);
        QTRY_VERIFY(!watch);

        // A parented model that is deleted meanwhile drops the result.
        auto* parented = new PrinterDetailModel("Laser", &store, &store);
        auto parentedLoad = parented->load();
        delete parented;
        QCoro::waitFor(parentedLoad);

        // An action on a dropped model still reports.
        const int job = submit("Lab");
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        auto action = model->perform(JobAction::cancel(), { job });
        model.reset();
        QCoro::waitFor(action);
        QVERIFY2(
            store.statusLine().startsWith(QString("Canceled job %1 in ").arg(job)), qPrintable(store.statusLine()));
    }

    void aQueueWithMoreJobsThanOneReplyHoldsSaysSo()
    {
        // 199,999 jobs of the pane's attributes fit in one reply; one more
        // does not.
        const TestSupport::FakeServer server({ { heldJobsReply("Busy", 200'000) } });
        PrinterStore store(std::make_shared<DudiVed::CupsClient>(server.socketPath()));
        auto model = PrinterDetailModel::create("Busy", &store);
        model->setJobFilter(JobFilter::all);
        QTRY_VERIFY_WITH_TIMEOUT(!store.statusLine().isEmpty(), 60000);
        QCOMPARE(store.statusLine(),
            "ERROR: jobs on Busy: IPP response too large: 2000002 attributes, more than the 2000000 one reply may "
            "hold");
        QVERIFY(model->jobs().empty());
    }

    void failedReloadKeepsThePrinter()
    {
        PrinterStore store;
        auto model = PrinterDetailModel::create("Lab", &store);
        QCoro::waitFor(model->load());
        QVERIFY(model->printer());
        const auto jobs = model->jobs();
        PrivateCupsd::shared().stop();
        QCoro::waitFor(model->load());
        PrivateCupsd::shared().start();
        QVERIFY(model->printer());
        QVERIFY(model->loadError());
        QCOMPARE(model->jobs(), jobs);
        QVERIFY(store.statusLine().startsWith("ERROR: jobs on Lab: "));
        QCoro::waitFor(model->load());
        QVERIFY(!model->loadError());
    }
};

QTEST_MAIN(PrinterDetailModelTests)
#include "PrinterDetailModelTests.moc"
