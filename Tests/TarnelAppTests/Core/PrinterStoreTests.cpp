// PrinterStore against a private cupsd: refresh, driver loading, the store's
// actions with their status lines and alerts, and the shared texts.
#include "AppTestSupport.h"
#include "GuiThreadGuard.h"
#include "Support/FakeServer.h"
#include "Support/IPPReplies.h"
#include "Support/PrivateCupsd.h"
#include "TarnelApp/Core/PrinterListing.h"
#include "TarnelApp/Core/PrinterStore.h"
#include "TarnelApp/Core/Workers.h"
#include "TarnelApp/TarnelApp.h"
#include "TarnelApp/Widgets/UnavailableView.h"
#include "TarnelApp/Window/ContentView.h"
#include "TarnelApp/Window/QueueCommands.h"
#include "TarnelApp/Window/Sidebar.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/IPPCoding.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <QCoroTask>

using TestSupport::FakeServer;
using TestSupport::PrivateCupsd;
using namespace AppTestSupport;
using DudiVed::IPPAttribute;
using DudiVed::IPPGroup;
using DudiVed::IPPTag;

namespace {

IPPGroup printerGroup(const std::string& name, const std::string& location = {})
{
    IPPGroup group { IPPTag::printerAttributes,
        { IPPAttribute::string("printer-name", IPPTag::nameWithoutLanguage, { name }),
            IPPAttribute("printer-state", { DudiVed::IPPValue::enumeration(3) }) } };
    if (!location.empty())
        group.attributes.push_back(IPPAttribute::string("printer-location", IPPTag::textWithoutLanguage, { location }));
    return group;
}

IPPGroup jobGroup(const std::string& printerURI)
{
    return { IPPTag::jobAttributes, { IPPAttribute::string("job-printer-uri", IPPTag::uri, { printerURI }) } };
}

// The IPP request of a raw HTTP request a FakeServer received.
DudiVed::IPPMessage ippRequest(const std::string& raw)
{
    const std::string body = FakeServer::bodyOf(raw);
    return DudiVed::IPPDecoder::decode(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
}

std::vector<std::string> requestedOf(const DudiVed::IPPMessage& request)
{
    return request.operationGroup()->strings("requested-attributes");
}

// A sidebar over the store, for its overlay.
struct SidebarOver {
    explicit SidebarOver(PrinterStore& store)
        : commands(store, {})
        , view(store, Binding<std::optional<QString>> { [] { return std::optional<QString>(); }, [](const auto&) {} },
              Binding<QString> { [] { return QString(); }, [](const QString&) {} }, commands)
    {
    }
    UnavailableView* overlay() const { return view.overlay(); }

    QueueCommands commands;
    SidebarView view;
};

std::unique_ptr<SidebarOver> sidebarOver(PrinterStore& store) { return std::make_unique<SidebarOver>(store); }

QStringList names(const PrinterStore& store)
{
    QStringList list;
    for (const auto& p : store.printers())
        list << p.name;
    return list;
}

} // namespace

// Receives the URLs that QDesktopServices is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class PrinterStoreTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setUpCupsd([](PrivateCupsd& cupsd) {
            cupsd.addQueue("Lab");
            cupsd.addQueue("office_2");
            cupsd.addQueue("Office_10", { "-m", "drv:///sample.drv/deskjet.ppd" });
            lpadmin({ "-p", "Lab", "-D", "Lab printer", "-L", "Room 4" });
            cupsd.pause("office_2");
            cupsd.submitJob("office_2");
        });
    }

    void refreshListsQueuesInNaturalOrder()
    {
        PrinterStore store;
        QCOMPARE(store.summaryLine(), QString());
        QSignalSpy status(&store, &PrinterStore::statusLineChanged);
        auto first = store.refresh();
        // A second refresh while one runs returns at once and changes nothing.
        QVERIFY(store.isRefreshing());
        QCoro::waitFor(store.refresh());
        QVERIFY(store.isRefreshing());
        QCOMPARE(status.count(), 0);
        QCoro::waitFor(first);

        QVERIFY(store.hasLoaded());
        QVERIFY(!store.isRefreshing());
        QCOMPARE(names(store), (QStringList { "Lab", "office_2", "Office_10" }));
        QVERIFY(store.statusLine().startsWith("Refreshed 3 printers in "));
        QCOMPARE(store.summaryLine(), QString("3 printers · 1 active job"));
        QVERIFY(!store.errorMessage());

        const auto* lab = printerNamed(store, "Lab");
        QVERIFY(lab);
        QCOMPARE(lab->state, std::optional<qint64>(3));
        QVERIFY(lab->accepting);
        QCOMPARE(lab->info, std::optional<QString>("Lab printer"));
        QCOMPARE(lab->location, std::optional<QString>("Room 4"));
        QCOMPARE(lab->deviceURI, std::optional<QString>("file:///dev/null"));
        QCOMPARE(lab->secondaryLine(), std::optional<QString>("Room 4"));
        QCOMPARE(lab->stateSummary(), QString("Idle"));
        const auto* office = printerNamed(store, "office_2");
        QCOMPARE(office->state, std::optional<qint64>(5));
        QCOMPARE(office->jobCount, 1);
        QCOMPARE(office->reasons, QStringList { "paused" });
        QCOMPARE(office->stateSummary(), QString("Stopped — paused"));
    }

    void cleanupTestCase()
    {
        // Every cupsd request, tool run and filter inspection of the store and
        // the window ran on a worker thread.
        QCOMPARE(GuiThreadGuard::violations.load(), 0);
    }

    void onlyQueuesArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QStringList>("queues");
        QTest::newRow("none") << QStringList { "tarnel" } << false << QStringList {};
        QTest::newRow("empty pieces dropped")
            << QStringList { "tarnel", "--only-queues", "a,,b" } << true << QStringList { "a", "b" };
        QTest::newRow("blank kept") << QStringList { "tarnel", "--only-queues", " a" } << true << QStringList { " a" };
        QTest::newRow("last argument") << QStringList { "tarnel", "--only-queues" } << false << QStringList {};
        QTest::newRow("empty hides all") << QStringList { "tarnel", "--only-queues", "" } << true << QStringList {};
        QTest::newRow("only commas") << QStringList { "tarnel", "--only-queues", ",," } << true << QStringList {};
        QTest::newRow("first counts") << QStringList { "tarnel", "--only-queues", "a", "--only-queues", "b" } << true
                                      << QStringList { "a" };
    }

    void onlyQueuesArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, restricted);
        QFETCH(QStringList, queues);
        const auto result = PrinterStore::onlyQueues(arguments);
        QCOMPARE(result.has_value(), restricted);
        if (result) QCOMPARE(*result, QSet<QString>(queues.begin(), queues.end()));
    }

    void failedRefreshKeepsRowsAndReportsTheError()
    {
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        const auto before = store.printers();
        QVERIFY(!before.empty());
        auto& cupsd = PrivateCupsd::shared();
        cupsd.stop();
        QCoro::waitFor(store.refresh());
        cupsd.start();
        QVERIFY(store.errorMessage());
        QVERIFY2(store.errorMessage()->startsWith("connect to " + QString::fromStdString(cupsd.socketPath())),
            qPrintable(*store.errorMessage()));
        QCOMPARE(store.statusLine(), "ERROR: " + *store.errorMessage());
        QVERIFY(store.printers() == before);
        QCOMPARE(store.summaryLine(), QString());
        QVERIFY(store.hasLoaded());
        // A socket nobody listens on is unreachable, not busy.
        QVERIFY(!store.cupsdBusy());
        QCoro::waitFor(store.refresh());
        QVERIFY(!store.errorMessage());
    }

    void listingIsReadyForTheList()
    {
        // Sorted in natural order (a stable sort), restricted, with the counts
        // carried over and the row texts worked out.
        const std::vector<IPPGroup> groups = { printerGroup("Queue 10", "Hall"), printerGroup("queue 2"),
            printerGroup("Lab", "lab"), printerGroup("Hidden"), printerGroup("Ann", "x"), printerGroup("ann") };
        const QSet<QString> only { "Queue 10", "queue 2", "Lab", "Ann", "ann" };
        const QHash<QString, qint64> counts { { "Lab", 3 }, { "Hidden", 9 } };
        const PrinterListing listing = PrinterListing::make(groups, only, counts);
        QStringList listed;
        for (const auto& p : listing.printers)
            listed << p.name;
        QCOMPARE(listed, (QStringList { "Ann", "ann", "Lab", "queue 2", "Queue 10" }));
        QCOMPARE(listing.printers[2].jobCount, 3);
        QCOMPARE(listing.printers[4].jobCount, 0);
        QCOMPARE(listing.texts.size(), listing.printers.size());
        for (std::size_t i = 0; i < listing.printers.size(); ++i)
            QVERIFY(listing.texts[i] == listing.printers[i].rowTexts());
        QCOMPARE(listing.texts[4].secondaryLine, std::optional<QString>("Hall"));
        QCOMPARE(listing.texts[2].secondaryLine, std::optional<QString>());
        QCOMPARE(PrinterListing::make(groups, std::nullopt, {}).printers.size(), groups.size());

        // The queues with a PPD file are those a look at each file finds: a
        // link counts when what it points to is there.
        const QString linked = PrinterStore::ppdPath("Linked");
        const QString dangling = PrinterStore::ppdPath("Dangling");
        QVERIFY(QFile::link(PrinterStore::ppdPath("Office_10"), linked));
        QVERIFY(QFile::link(PrinterStore::ppdFolder() + "/gone.ppd", dangling));
        const PrinterListing withFiles = PrinterListing::make(
            { printerGroup("Office_10"), printerGroup("Linked"), printerGroup("Dangling"), printerGroup("Lab") },
            std::nullopt, {});
        QFile::remove(linked);
        QFile::remove(dangling);
        QCOMPARE(withFiles.ppdFiles, (QSet<QString> { "Office_10", "Linked" }));

        // Jobs are counted by the last segment of their printer URI, decoded.
        const auto jobCounts = JobCounts::count(
            { jobGroup("ipp://localhost/printers/Front%20Desk"), jobGroup("ipp://localhost/printers/Front%20Desk"),
                jobGroup("ipp://localhost/classes/All"), { IPPTag::jobAttributes, {} } });
        QCOMPARE(jobCounts, (QHash<QString, qint64> { { "Front Desk", 2 }, { "All", 1 } }));
    }

    void jobCountsFollowTheList()
    {
        using TestSupport::ippReply;
        using TestSupport::operationGroup;
        const std::string printers = ippReply(0, { operationGroup(), printerGroup("B"), printerGroup("A") });
        const std::string defaultPrinter = ippReply(0, { operationGroup(), printerGroup("B") });
        const std::string jobs = ippReply(0,
            { operationGroup(), jobGroup("ipp://localhost/printers/A"), jobGroup("ipp://localhost/printers/B"),
                jobGroup("ipp://localhost/printers/A"), jobGroup("ipp://localhost/printers/Gone") });
        // The second refresh's counts fail.
        FakeServer server({ { printers }, { defaultPrinter }, { jobs }, { printers }, { defaultPrinter },
            { TestSupport::httpReply("", 500) } });
        PrinterStore store(std::make_shared<DudiVed::CupsClient>(server.socketPath()));
        std::vector<qint64> countsWhenListed;
        connect(&store, &PrinterStore::printersChanged, &store, [&] {
            if (countsWhenListed.empty())
                for (const auto& p : store.printers())
                    countsWhenListed.push_back(p.jobCount);
        });
        QCoro::waitFor(store.refresh());
        QCOMPARE(names(store), (QStringList { "A", "B" }));
        // The list is shown before the counts are known.
        QCOMPARE(countsWhenListed, (std::vector<qint64> { 0, 0 }));
        QCOMPARE(printerNamed(store, "A")->jobCount, 2);
        QCOMPARE(printerNamed(store, "B")->jobCount, 1);
        QCOMPARE(store.summaryLine(), QString("2 printers · 3 active jobs"));
        QCOMPARE(store.defaultPrinter(), std::optional<QString>("B"));

        const auto requests = server.requests();
        QCOMPARE(requests.size(), std::size_t(3));
        const auto listing = ippRequest(requests[0]);
        QCOMPARE(listing.code, DudiVed::IPPOperation::cupsGetPrinters);
        const auto asked = requestedOf(listing);
        QVERIFY(std::find(asked.begin(), asked.end(), "queued-job-count") == asked.end());
        const auto counting = ippRequest(requests[2]);
        QCOMPARE(counting.code, DudiVed::IPPOperation::getJobs);
        QCOMPARE(counting.operationGroup()->string("which-jobs"), std::optional<std::string>("not-completed"));
        QCOMPARE(requestedOf(counting), JobCounts::requestedAttributes());

        // Counts that fail keep the ones shown; the refresh itself succeeded.
        QCoro::waitFor(store.refresh());
        QVERIFY(!store.errorMessage());
        QVERIFY(store.statusLine().startsWith("Refreshed 2 printers in "));
        QCOMPARE(printerNamed(store, "A")->jobCount, 2);
    }

    void aSlowCupsdIsBusyNotUnreachable()
    {
        // cupsd takes the connection and never answers.
        FakeServer server({ { {}, true } });
        PrinterStore store(std::make_shared<DudiVed::CupsClient>(server.socketPath()));
        auto sidebar = sidebarOver(store);
        QCoro::waitFor(store.refresh());
        QVERIFY(store.cupsdBusy());
        QVERIFY(store.errorMessage());
        QCOMPARE(store.statusLine(), "ERROR: " + *store.errorMessage());
        QVERIFY(sidebar->overlay());
        QCOMPARE(sidebar->overlay()->title(), QString("CUPS Is Busy"));
        QCOMPARE(sidebar->overlay()->description(), *store.errorMessage());
    }

    void refreshForgetsDriversOfQueuesNoLongerListed()
    {
        addQueue("Fleeting");
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        QCoro::waitFor(store.loadPPDs());
        QCOMPARE(store.drivers().count("Fleeting"), std::size_t(1));
        QCOMPARE(store.drivers().count("Office_10"), std::size_t(1));
        QCOMPARE(store.driverFilters().count("Office_10"), std::size_t(1));
        // Deleted outside the store.
        lpadmin({ "-x", "Fleeting" });
        QSignalSpy drivers(&store, &PrinterStore::driversChanged);
        QSignalSpy filters(&store, &PrinterStore::driverFiltersChanged);
        QCoro::waitFor(store.refresh());
        QCOMPARE(store.drivers().count("Fleeting"), std::size_t(0));
        QCOMPARE(drivers.count(), 1);
        // A raw queue has no filter report: that map did not change.
        QCOMPARE(filters.count(), 0);
        QCOMPARE(store.drivers().size(), store.printers().size());
        QCOMPARE(store.driverFilters().count("Office_10"), std::size_t(1));
    }

    void driverLoadingFillsContextsAndFilterReports()
    {
        PrinterStore store;
        QCoro::waitFor(store.loadPPDs()); // empty list: returns at once
        QVERIFY(store.drivers().empty());
        QCoro::waitFor(store.refresh());
        QSignalSpy drivers(&store, &PrinterStore::driversChanged);
        QSignalSpy filters(&store, &PrinterStore::driverFiltersChanged);
        QSignalSpy driverOf(&store, &PrinterStore::driverChanged);
        QSignalSpy filterOf(&store, &PrinterStore::driverFilterChanged);
        const auto named = [](const QSignalSpy& spy) {
            QSet<QString> names;
            for (const auto& arguments : spy)
                names.insert(arguments.at(0).toString());
            return names;
        };
        // Two overlapping runs end with one entry per queue.
        auto first = store.loadPPDs();
        auto second = store.loadPPDs();
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(store.drivers().size(), std::size_t(3));
        QVERIFY(store.drivers().at("Office_10").ppd.has_value());
        QVERIFY(!store.drivers().at("Lab").ppd.has_value());
        QCOMPARE(store.driverFilters().count("Office_10"), std::size_t(1));
        QCOMPARE(store.driverFilters().count("Lab"), std::size_t(0));
        QVERIFY(!store.driverFilters().at("Office_10").isFlagged());
        QVERIFY(drivers.count() >= 3);
        // Every change of one entry also names its queue: the raw queue's
        // filter entry is removed, the others' are set.
        QCOMPARE(driverOf.count(), drivers.count());
        QCOMPARE(filterOf.count(), filters.count());
        QCOMPARE(named(driverOf), QSet<QString>({ "Office_10", "Lab", "office_2" }));
        QCOMPARE(named(filterOf), QSet<QString>({ "Office_10", "Lab", "office_2" }));
        driverOf.clear();

        // A noted change drops the queue's context; the next run loads it again.
        store.noteChange(QString("Office_10"));
        QCOMPARE(driverOf.count(), 1);
        QCOMPARE(driverOf.at(0).at(0).toString(), QString("Office_10"));
        QCOMPARE(store.drivers().count("Office_10"), std::size_t(0));
        QCOMPARE(store.driverFilters().count("Office_10"), std::size_t(1));
        QCoro::waitFor(store.loadPPDs());
        QCOMPARE(store.drivers().count("Office_10"), std::size_t(1));
    }

    void printerActionsReportAndKeepTheirLine()
    {
        addQueue("Actions");
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        const qint64 revision = store.revision();
        QCoro::waitFor(store.perform(DudiVed::PrinterAction::pause, "Actions"));
        QVERIFY2(store.statusLine().startsWith("Paused Actions in "), qPrintable(store.statusLine()));
        QCOMPARE(store.revision(), revision + 1);
        QCOMPARE(printerNamed(store, "Actions")->state, std::optional<qint64>(5));
        QVERIFY(!store.failure());

        struct Case {
            DudiVed::PrinterAction action;
            QString line;
        };
        for (const auto& c : { Case { DudiVed::PrinterAction::resume, "Resumed Actions in " },
                 Case { DudiVed::PrinterAction::reject, "Rejecting jobs on Actions in " },
                 Case { DudiVed::PrinterAction::accept, "Accepting jobs on Actions in " },
                 Case { DudiVed::PrinterAction::cancelAllJobs, "Canceled all jobs on Actions in " } }) {
            QCoro::waitFor(store.perform(c.action, "Actions"));
            QVERIFY2(store.statusLine().startsWith(c.line), qPrintable(store.statusLine()));
            QVERIFY(!store.failure());
        }

        // A reader of the changed queue that reports the moment the change is
        // noted (a pane whose reload finds its queue deleted) gives way to
        // the action's line.
        const auto reader = QObject::connect(&store, &PrinterStore::revisionChanged, &store,
            [&store] { store.report("ERROR: Actions: client-error-not-found"); });
        QCoro::waitFor(store.perform(DudiVed::PrinterAction::pause, "Actions"));
        QObject::disconnect(reader);
        QVERIFY2(store.statusLine().startsWith("Paused Actions in "), qPrintable(store.statusLine()));
    }

    void failedActionRaisesAnAlert()
    {
        addQueue("Gone");
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        // Deleted behind the store's back.
        lpadmin({ "-x", "Gone" });
        QSignalSpy failures(&store, &PrinterStore::failureChanged);
        QCoro::waitFor(store.perform(DudiVed::PrinterAction::pause, "Gone"));
        QVERIFY2(store.statusLine().startsWith("ERROR: Pause Gone: "), qPrintable(store.statusLine()));
        QVERIFY(store.failure());
        QCOMPARE(store.failure()->title, QString("Couldn’t pause Gone"));
        QVERIFY(store.failure()->message.contains("\n\n/usr/sbin/cupsdisable Gone"));
        QVERIFY(!printerNamed(store, "Gone"));
        const auto firstID = store.failure()->id;

        QCoro::waitFor(store.printTestPage("Gone"));
        QVERIFY2(store.statusLine().startsWith("ERROR: test page on Gone: "), qPrintable(store.statusLine()));
        QCOMPARE(store.failure()->title, QString("Couldn’t print a test page on Gone"));
        QVERIFY(store.failure()->id != firstID);
        QCOMPARE(failures.count(), 2);

        QCoro::waitFor(store.perform(DudiVed::PrinterAction::cancelAllJobs, "Gone"));
        QVERIFY2(store.statusLine().startsWith("ERROR: Cancel All Jobs Gone: "), qPrintable(store.statusLine()));
        QCOMPARE(store.failure()->title, QString("Couldn’t cancel all jobs on Gone"));

        store.dismissFailure();
        QVERIFY(!store.failure());
    }

    void aQueueNamedLikeAnOptionLeavesOtherQueuesAlone()
    {
        addQueue("-x");
        addQueue("Neighbour");
        int neighbourJob = 0;
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            PrivateCupsd::shared().pause("Neighbour");
            neighbourJob = PrivateCupsd::shared().submitJob("Neighbour");
        }
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        QCoro::waitFor(store.perform(DudiVed::PrinterAction::pause, "-x"));
        QVERIFY2(store.statusLine().startsWith("Paused -x in "), qPrintable(store.statusLine()));
        QCOMPARE(printerNamed(store, "-x")->state, std::optional<qint64>(5));
        QCoro::waitFor(store.perform(DudiVed::PrinterAction::cancelAllJobs, "-x"));
        QVERIFY2(store.statusLine().startsWith("Canceled all jobs on -x in "), qPrintable(store.statusLine()));
        QVERIFY(!store.failure());
        GuiThreadGuard::TestCodeMayBlock witness;
        const std::string jobs = PrivateCupsd::shared().mustRun("/usr/bin/lpstat", { "-o", "Neighbour" }).message();
        QVERIFY2(jobs.find("Neighbour-" + std::to_string(neighbourJob)) != std::string::npos, jobs.c_str());
    }

    void statusLinesAndAlertsNeverShowAPassword()
    {
        PrinterStore store;
        const QString told = "lpadmin: Bad device-uri \"ipp://scan:s3c/r#t@host:x/ipp/print\".";
        store.report("ERROR: add Scanner: " + told);
        QCOMPARE(store.statusLine(),
            QString("ERROR: add Scanner: lpadmin: Bad device-uri \"ipp://scan:•••••••@host:x/ipp/print\"."));
        store.fail("Couldn’t add Scanner", told, DudiVed::ErrorKind::permission);
        QVERIFY(!store.failure()->message.contains("s3c"));
        QVERIFY(store.failure()->message.contains("This needs an admin account"));
        QVERIFY(!PrinterStore::explain(told, DudiVed::ErrorKind::badURI).contains("s3c"));
    }

    void deletionAndTestPage()
    {
        {
            GuiThreadGuard::TestCodeMayBlock setup;
            auto& cupsd = PrivateCupsd::shared();
            cupsd.addQueue("Doomed");
            cupsd.addQueue("Paper");
            cupsd.pause("Paper");
        }
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        QCoro::waitFor(store.loadPPDs());
        QCOMPARE(store.drivers().count("Doomed"), std::size_t(1));

        QVERIFY(QCoro::waitFor(store.deleteQueue("Doomed")));
        QVERIFY2(store.statusLine().startsWith("Deleted Doomed in "), qPrintable(store.statusLine()));
        QVERIFY(!printerNamed(store, "Doomed"));
        QCOMPARE(store.drivers().count("Doomed"), std::size_t(0));

        // Deleting a queue that is already gone counts as done.
        QVERIFY(QCoro::waitFor(store.deleteQueue("Doomed")));
        QVERIFY(store.statusLine().startsWith("Deleted Doomed in "));

        // An lpadmin that exits 0 and deletes nothing: the read-back says so.
        TestSupport::TemporaryDirectory tools;
        tools.write("lpadmin", "#!/bin/sh\nexit 0\n", true);
        DudiVed::CupsTools::setToolDirectory(tools.path());
        const bool deleted = QCoro::waitFor(store.deleteQueue("Paper"));
        DudiVed::CupsTools::setToolDirectory("");
        QVERIFY(!deleted);
        QCOMPARE(store.statusLine(), QString("ERROR: delete Paper: Not applied: Paper still exists"));
        QCOMPARE(store.failure()->title, QString("Couldn’t delete Paper"));
        QVERIFY(store.failure()->message.startsWith("Not applied: Paper still exists\n\n"));
        QCOMPARE(store.drivers().count("Paper"), std::size_t(0));

        QCoro::waitFor(store.printTestPage("Paper"));
        QVERIFY2(store.statusLine().startsWith("Sent test page to Paper as job "), qPrintable(store.statusLine()));
        QCOMPARE(printerNamed(store, "Paper")->jobCount, 1);
    }

    void actionLineSurvivesARunningRefresh()
    {
        addQueue("Overlap");
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        // Every IPP worker waits at a gate, so the refresh started now is
        // still running when the action's tail comes.
        QSemaphore gate;
        const int workers = Workers::ipp()->maxThreadCount();
        for (int i = 0; i < workers; ++i)
            Workers::ipp()->start([&gate] { gate.acquire(); });
        auto refreshing = store.refresh();
        QVERIFY(store.isRefreshing());
        QCoro::waitFor(store.perform(DudiVed::PrinterAction::pause, "Overlap"));
        QVERIFY(store.isRefreshing());
        // The tail found the refresh running and put the action's line back.
        QVERIFY2(store.statusLine().startsWith("Paused Overlap in "), qPrintable(store.statusLine()));
        // A line reported meanwhile by a reader of the queue (a pane
        // reloading it) gives way to the action's when the refresh ends.
        store.report("ERROR: jobs on Overlap: server-error-busy");
        gate.release(workers);
        QCoro::waitFor(refreshing);
        QVERIFY(!store.isRefreshing());
        // Nor did the running refresh report over it when it ended.
        QVERIFY2(store.statusLine().startsWith("Paused Overlap in "), qPrintable(store.statusLine()));
        QCOMPARE(printerNamed(store, "Overlap")->state, std::optional<qint64>(5));
    }

    void explainAddsTheAdminHint()
    {
        // The kind decides, whatever the words: the tools' words in another
        // language, or a permission word in a text that is no refusal.
        const QString hint = "\n\nThis needs an admin account or membership in lpadmin:\nsudo usermod -a -G lpadmin "
            + QString::fromStdString(DudiVed::Platform::loginName());
        using DudiVed::ErrorKind;
        for (const ErrorKind kind : { ErrorKind::failed, ErrorKind::permission, ErrorKind::notFound, ErrorKind::exists,
                 ErrorKind::timedOut, ErrorKind::badName, ErrorKind::badURI, ErrorKind::badDriver,
                 ErrorKind::badDescription, ErrorKind::badLocation, ErrorKind::badInput }) {
            const bool hinted = kind == ErrorKind::permission;
            for (const QString message : { "lpadmin: Verboten", "no such queue forbidden-room" })
                QCOMPARE(PrinterStore::explain(message, kind), hinted ? message + hint : message);
        }
    }

    void elapsedTextTable_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("tiny") << 0.0004 << "1 ms";
        QTest::newRow("rounds") << 0.0126 << "13 ms";
        QTest::newRow("just below") << 0.0996 << "100 ms";
        QTest::newRow("just below 2") << 0.09995 << "100 ms";
        QTest::newRow("zero") << 0.0 << "1 ms";
        QTest::newRow("negative") << -3.0 << "1 ms";
        QTest::newRow("tenth") << 0.1 << "0.1 s";
        QTest::newRow("seconds") << 1.234 << "1.2 s";
        QTest::newRow("round up") << 12.96 << "13.0 s";
        QTest::newRow("pause") << 0.26 << "0.3 s";
    }

    void elapsedTextTable()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(elapsedText(seconds), text);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("secondary");
        QTest::newRow("location repeats name") << "Front-Desk"
                                               << "front desk"
                                               << "Front desk laser"
                                               << "Front desk laser";
        QTest::newRow("uri and address") << "Lab"
                                         << "ipp://10.0.0.2/ipp"
                                         << "10.0.0.2"
                                         << "";
        QTest::newRow("location wins") << "Lab"
                                       << "Room 4"
                                       << "Laser"
                                       << "Room 4";
        QTest::newRow("nothing") << "Lab"
                                 << ""
                                 << ""
                                 << "";
    }

    void secondLineLeavesOutWhatTheAddressPatternMatches()
    {
        // The pattern the row's second line is judged by, as the witness.
        const QRegularExpression address(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
        for (const QString candidate : { "10.0.0.2", "1.22.333.4", "10.0.0.2\n", "10.0.0.2\n\n", "10.0.0.2\r\n",
                 "\n10.0.0.2", "1234.1.1.1", "1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.", ".1.2.3", " 1.2.3.4", "1.2.3.4 ",
                 "\u0661.\u0662.\u0663.\u0664", "1.2.3.4\u2028", "1,2,3,4", "Hall 1.2.3.4" }) {
            PrinterSummary row;
            row.name = "Lab";
            row.location = candidate;
            QCOMPARE(!row.secondaryLine().has_value(), address.match(candidate).hasMatch());
        }
    }

    void rowTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, location);
        QFETCH(QString, info);
        QFETCH(QString, secondary);
        PrinterSummary row;
        row.name = name;
        if (!location.isEmpty()) row.location = location;
        if (!info.isEmpty()) row.info = info;
        QCOMPARE(row.secondaryLine().value_or(QString()), secondary);
    }

    void ppdFileOfAQueue()
    {
        // The PPD queue has its file under the server root; the raw one has none.
        QVERIFY(PrinterStore::ppdPath("Office_10").endsWith("/ppd/Office_10.ppd"));
        QVERIFY(PrinterStore::hasPPDFile("Office_10"));
        QVERIFY(!PrinterStore::hasPPDFile("Lab"));

        // Without a file manager that answers ShowItems the folder is opened.
        PrinterStore store;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        store.showPPDInFileManager("Office_10");
        QTRY_COMPARE(catcher.urls.size(), 1);
        QDesktopServices::unsetUrlHandler("file");
        const QString folder = QFileInfo(PrinterStore::ppdPath("Office_10")).absolutePath();
        QCOMPARE(catcher.urls.front(), QUrl::fromLocalFile(folder));
        QCOMPARE(store.statusLine(), QString());

        // When nothing can open the folder (a handler that cannot take it
        // stands for a desktop without one), the status line says so.
        QDesktopServices::setUrlHandler("file", &catcher, "noSuchSlot");
        store.showPPDInFileManager("Office_10");
        QTRY_COMPARE(
            store.statusLine(), "ERROR: Can’t show the PPD of Office_10: no file manager could open " + folder);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
    }

    void stateSummaryOfAStoppedRejectingQueue()
    {
        PrinterSummary row;
        row.state = 5;
        row.reasons = QStringList { "paused" };
        row.accepting = false;
        QCOMPARE(row.stateSummary(), QString("Stopped — paused, rejecting jobs"));
    }

    void unavailableReasonWaitsForTheDriver()
    {
        PrinterStore store;
        QCoro::waitFor(store.refresh());
        const auto& catalogue = DudiVed::QuickAction::all();
        const DudiVed::QuickAction* colour = nullptr;
        const DudiVed::QuickAction* makeDefault = nullptr;
        for (const auto& action : catalogue) {
            if (action.id == "default")
                makeDefault = &action;
            else if (!colour)
                colour = &action;
        }
        QVERIFY(colour && makeDefault);
        QCOMPARE(store.unavailableReason(*colour, "Lab"), std::optional<QString>("Checking Lab’s driver…"));
        QCOMPARE(store.unavailableReason(*makeDefault, "Lab"), std::optional<QString>());

        QCoro::waitFor(store.loadPPDs());
        const auto expected = colour->unavailableReason(store.drivers().at("Lab"));
        QCOMPARE(store.unavailableReason(*colour, "Lab"),
            expected ? std::optional<QString>(QString::fromStdString(*expected)) : std::nullopt);

        lpadmin({ "-d", "Lab" });
        QCoro::waitFor(store.refresh());
        QCOMPARE(
            store.unavailableReason(*makeDefault, "Lab"), std::optional<QString>("Lab is already the default printer"));
        QCOMPARE(store.unavailableReason(*makeDefault, "office_2"), std::optional<QString>());
    }

    void windowShowsQueuesAndRefreshes()
    {
        TarnelApp app;
        auto window = app.body();
        QCOMPARE(window->windowTitle(), QString("Tarnel"));
        QCOMPARE(window->size(), QSize(980, 640));
        QCOMPARE(window->objectName(), QString("main"));
        auto* content = window->findChild<ContentView*>();
        QVERIFY(content);
        window->show();
        QTRY_VERIFY(content->store().hasLoaded());
        QTRY_VERIFY(!content->store().drivers().empty());
        auto* status = window->findChild<QLabel*>("statusLine");
        QVERIFY(status->text().startsWith("Refreshed "));
        const qint64 revision = content->store().revision();
        QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(content->store().revision(), revision + 1);
        QVERIFY(grabInto(window.get(), "window"));
    }

    void closingTheWindowMidRefreshIsSafe()
    {
        TarnelApp app;
        {
            auto window = app.body();
            window->show();
            auto* content = window->findChild<ContentView*>();
            QVERIFY(content->store().isRefreshing());
        }
        // The request finishes after the store is gone; nothing may touch it.
        settle();
    }
};

QTEST_MAIN(PrinterStoreTests)
#include "PrinterStoreTests.moc"
