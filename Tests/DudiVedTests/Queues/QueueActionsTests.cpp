#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVed/Queues/JobActions.h"
#include "DudiVed/Queues/JobSummary.h"
#include "DudiVed/Queues/PrinterActions.h"
#include "DudiVed/Queues/QueueActions.h"
#include "DudiVed/Queues/QueueAdmin.h"
#include "DudiVed/Queues/TestPage.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/EnvironmentVariable.h"
#include "Support/FakeServer.h"
#include "Support/IPPReplies.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_set>

using namespace DudiVed;
using TestSupport::ippReply;
using TestSupport::operationGroup;
using TestSupport::PrivateCupsd;

namespace {

// Flattens an outcome into one line for failure messages; an absent message shows as "(no
// message)" so that it is told apart from an empty one.
std::string describe(const ActionOutcome& outcome)
{
    return std::string(outcome.succeeded ? "ok" : "failed") + " | " + outcome.command + " | "
        + outcome.message.value_or("(no message)");
}

// Reads printer-state over IPP; a missing attribute gives 0, which matches none of the IPP printer
// states (3 idle, 4 processing, 5 stopped).
std::int64_t printerState(CupsClient& client, const std::string& queue)
{
    return client.getPrinterAttributes(queue, { "printer-state" }).integer("printer-state").value_or(0);
}

// A missing printer-is-accepting-jobs counts as accepting, the same reading the actions take in
// the read-back test with a bare printer below.
bool accepting(CupsClient& client, const std::string& queue)
{
    return client.getPrinterAttributes(queue, { "printer-is-accepting-jobs" })
        .boolean("printer-is-accepting-jobs")
        .value_or(true);
}

// Asks only for the attributes JobSummary parses and builds the summary from the returned group.
JobSummary readJob(CupsClient& client, int id)
{
    return JobSummary(client.getJobAttributes(id, JobSummary::requestedAttributes()));
}

// A new queue, paused so that the `count` jobs submitted to it stay there;
// their ids in order.
std::vector<int> pausedQueueWithJobs(PrivateCupsd& cupsd, const std::string& queue, int count)
{
    cupsd.addQueue(queue);
    cupsd.pause(queue);
    std::vector<int> jobs;
    for (int i = 0; i < count; ++i)
        jobs.push_back(cupsd.submitJob(queue));
    return jobs;
}

// A single-valued string attribute under the given value tag (name, uri, keyword and so on).
IPPAttribute text(const std::string& name, IPPTag tag, const std::string& value)
{
    return IPPAttribute::string(name, tag, { value });
}

// A single-valued integer attribute; its value tag comes from IPPValue::integer.
IPPAttribute number(const std::string& name, std::int32_t value)
{
    return IPPAttribute(name, { IPPValue::integer(value) });
}

} // namespace

// --- Job rows ---

TEST(JobSummary, ReadsAJobGroupWithItsQueuePagesReasonsAndTime)
{
    // A full job group: the queue must come from the percent-decoded last segment of
    // job-printer-uri, and the pages from job-media-sheets-completed (3), because
    // job-impressions-completed is 0 and is passed over.
    IPPGroup group { IPPTag::jobAttributes,
        { number("job-id", 17), text("job-name", IPPTag::nameWithoutLanguage, "Report"),
            text("job-originating-user-name", IPPTag::nameWithoutLanguage, "ann"),
            text("job-printer-uri", IPPTag::uri, "ipp://localhost/printers/Office%20Laser"), number("job-k-octets", 12),
            number("job-impressions-completed", 0), number("job-media-sheets-completed", 3),
            number("job-impressions", 5), IPPAttribute("job-state", { IPPValue::enumeration(4) }),
            IPPAttribute::string("job-state-reasons", IPPTag::keyword, { "none", "job-hold-until-specified" }),
            number("time-at-creation", 1700000000) } };
    const JobSummary job(group);
    EXPECT_EQ(job.id, 17);
    EXPECT_EQ(job.name, "Report");
    EXPECT_EQ(job.user, "ann");
    EXPECT_EQ(job.queue, "Office Laser");
    EXPECT_EQ(job.sizeK, 12);
    EXPECT_EQ(job.pages, 3);
    EXPECT_EQ(job.state, 4);
    // IPP job-state 4 is pending-held, so the job is both held and active.
    EXPECT_TRUE(job.isHeld());
    EXPECT_TRUE(job.isActive());
    EXPECT_EQ(job.stateName(), "held");
    // The "none" reason is dropped, leaving only the real one.
    EXPECT_EQ(job.reasons, std::vector<std::string> { "job-hold-until-specified" });
    // time-at-creation is taken as seconds since the Unix epoch.
    EXPECT_EQ(job.submitted, std::chrono::sys_seconds(std::chrono::seconds(1700000000)));

    // A group of only zeros and a lone "none" must equal a default JobSummary: zero pages, zero
    // creation time and "none" all read as absent.
    const JobSummary empty(IPPGroup { IPPTag::jobAttributes,
        { number("job-impressions-completed", 0), number("time-at-creation", 0),
            IPPAttribute::string("job-state-reasons", IPPTag::keyword, { "none" }) } });
    EXPECT_EQ(empty, JobSummary());
    // With no job-state the job is not active.
    EXPECT_FALSE(empty.isActive());
}

TEST(JobSummary, PagesAreTheFirstPositiveOfImpressionsCompletedSheetsCompletedAndImpressions)
{
    struct Case {
        std::optional<std::int32_t> impressionsCompleted, sheetsCompleted, impressions;
        std::optional<std::int64_t> pages;
    };
    // Rows: impressions-completed, sheets-completed, impressions, expected pages. Zero and
    // negative values are passed over, so {-1, 0, 5} falls through to impressions and gives 5.
    // With no positive value at all, pages stays empty.
    const Case cases[] = {
        { 2, 3, 5, 2 },
        { 0, 3, 5, 3 },
        { std::nullopt, 3, 5, 3 },
        { -1, 0, 5, 5 },
        { 0, 0, 0, std::nullopt },
        { std::nullopt, std::nullopt, std::nullopt, std::nullopt },
    };
    // Only present values are added, so a nullopt column means an absent attribute rather than a
    // 0.
    for (const auto& c : cases) {
        IPPGroup group { IPPTag::jobAttributes, {} };
        if (c.impressionsCompleted)
            group.attributes.push_back(number("job-impressions-completed", *c.impressionsCompleted));
        if (c.sheetsCompleted) group.attributes.push_back(number("job-media-sheets-completed", *c.sheetsCompleted));
        if (c.impressions) group.attributes.push_back(number("job-impressions", *c.impressions));
        // The trace prints -9 for an absent column.
        EXPECT_EQ(JobSummary(group).pages, c.pages)
            << c.impressionsCompleted.value_or(-9) << " " << c.sheetsCompleted.value_or(-9) << " "
            << c.impressions.value_or(-9);
    }
}

TEST(JobSummary, TakesTheQueueFromTheLastPieceOfThePrinterURI)
{
    struct Case {
        std::optional<std::string> uri;
        std::optional<std::string> queue;
    };
    // The last non-empty path segment is percent-decoded, so a trailing "/" is ignored. A "%"
    // without two hex digits after it, as in "100%" or "%zz", is kept as written. A URI with no
    // such segment, or an empty one, yields no queue.
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "ipp://localhost/printers/Office", "Office" },
        { "ipp://localhost/printers/Office/", "Office" },
        { "ipp://localhost/printers/Office%20Laser", "Office Laser" },
        { "ipp://localhost/printers/B%C3%BCro", "Büro" },
        { "ipp://localhost/printers/100%", "100%" },
        { "ipp://localhost/printers/a%zzb", "a%zzb" },
        // A queue name need not be UTF-8: its bytes are its name.
        { "ipp://localhost/printers/a%FFb", std::string("a\xFF") + "b" },
        { "///", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JobSummary::queueName(c.uri), c.queue) << c.uri.value_or("(absent)");
}

// --- Pure rules ---

TEST(JobSummary, PendingHeldProcessingAndStoppedJobsAreActive)
{
    // Rows: IPP job-state, isActive, isHeld. 3 pending, 4 pending-held, 5 processing and 6
    // processing-stopped are active. 7 canceled, 8 aborted, 9 completed, 0 (unset) and 10 (out of
    // range) are not. Only 4 is held.
    const std::vector<std::tuple<int, bool, bool>> cases { { 0, false, false }, { 3, true, false }, { 4, true, true },
        { 5, true, false }, { 6, true, false }, { 7, false, false }, { 8, false, false }, { 9, false, false },
        { 10, false, false } };
    for (const auto& [state, active, held] : cases) {
        JobSummary job;
        job.state = state;
        EXPECT_EQ(job.isActive(), active) << state;
        EXPECT_EQ(job.isHeld(), held) << state;
    }
}

TEST(QueueActionsRules, TogglesFollowTheQueueStateAndAcceptance)
{
    using P = PrinterAction;
    struct Case {
        std::optional<std::int64_t> state;
        bool accepting;
        PrinterToggles toggles;
    };
    // Rows: printer-state, accepting, and the two actions offered. Only state 5 (stopped) offers
    // resume; any other state, including a missing one and 7, which is no IPP printer state,
    // offers pause. The second toggle is reject while accepting and accept otherwise.
    const std::vector<Case> cases {
        { 3, true, { P::pause, P::reject } },
        { 4, false, { P::pause, P::accept } },
        { 5, true, { P::resume, P::reject } },
        { 5, false, { P::resume, P::accept } },
        { std::nullopt, true, { P::pause, P::reject } },
        { 7, true, { P::pause, P::reject } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(printerToggles(c.state, c.accepting), c.toggles) << c.state.value_or(-1) << ' ' << c.accepting;
}

TEST(QueueActionsRules, TakesTheJobIDFromLpOutput)
{
    struct Case {
        std::string output;
        std::string queue;
        std::optional<int> jobID;
    };
    // The id is the number after "<queue>-" in lp's output, with the queue name matched exactly
    // and by case. "Office-2-17" gives 17 for queue "Office-2" but nothing for "Office", since
    // "2-17" is no number. A leading "+" is accepted, a value too large for an int is not, and a
    // non-ASCII queue name matches byte for byte.
    const Case cases[] = {
        { "request id is Office-2-17 (1 file(s))\n", "Office-2", 17 },
        { "request id is Office-2-17 (1 file(s))\n", "Office", std::nullopt },
        { "request id is Office- (1 file(s))\n", "Office", std::nullopt },
        { "", "Office", std::nullopt },
        { "request id is Office-12\n", "Office", std::nullopt },
        { "request  id is  Office-12  ", "Office", 12 },
        { "request id is office-12 (1 file(s))", "Office", std::nullopt },
        { "Office-x Office-5", "Office", std::nullopt },
        { "request id is Office-+7 (1 file(s))", "Office", 7 },
        { "request id is Office-99999999999 (1 file(s))", "Office", std::nullopt },
        { "request id is Büro-3 (1 file(s))", "Büro", 3 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueueActions::jobIDFromLpOutput(c.output, c.queue), c.jobID) << c.output << " / " << c.queue;
    }
}

TEST(QueueActionsRules, DeletionOutcomeTable)
{
    // Builds the ToolResult that lpadmin -x would leave, with the given exit status and standard
    // error, without running anything.
    const auto run = [](int status, std::string err) {
        ToolResult result;
        result.executable = "/usr/sbin/lpadmin";
        result.arguments = { "-x", "Old Printer" };
        result.status = status;
        result.standardError.assign(err.begin(), err.end());
        return result;
    };
    // The shown command quotes the name in shell style, so the space in "Old Printer" stays inside
    // one argument.
    const std::string command = "/usr/sbin/lpadmin -x 'Old Printer'";
    struct Case {
        bool stillExists;
        ToolResult result;
        ActionOutcome outcome;
    };
    // Rows: whether the queue is still there on read-back, the tool's result, the expected
    // outcome. "Forbidden" on standard error is a permission failure. A silent exit 1 reports its
    // status. Exit 0 with the queue still present is "Not applied". A "does not exist" error with
    // the queue gone counts as success, with a note.
    const Case cases[] = {
        { true, run(1, "lpadmin: Forbidden\n"), { false, command, "lpadmin: Forbidden", ErrorKind::permission } },
        { true, run(1, ""), { false, command, "exited 1" } },
        { true, run(0, ""), { false, command, "Not applied: Old Printer still exists" } },
        { false, run(0, ""), { true, command, std::nullopt } },
        { false, run(1, "lpadmin: The printer or class does not exist."),
            { true, command, "Old Printer was already deleted" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QueueActions::deleteOutcome("Old Printer", c.result, c.stillExists), c.outcome)
            << describe(c.outcome);
    }
}

// --- Printer actions against cupsd ---

TEST(QueueActionsPrinter, PausesResumesRejectsAndAcceptsWithReadBack)
{
    PrivateCupsd::shared().addQueue("Front");
    CupsClient client;

    // Pause runs cupsdisable, and the read-back must find state 5 (stopped).
    auto outcome = QueueActions::perform(PrinterAction::pause, "Front", client);
    EXPECT_EQ(outcome, (ActionOutcome { true, "/usr/sbin/cupsdisable Front", std::nullopt }));
    EXPECT_EQ(printerState(client, "Front"), 5);

    outcome = QueueActions::perform(PrinterAction::resume, "Front", client);
    EXPECT_TRUE(outcome.succeeded) << describe(outcome);
    // After resume the queue may be idle or processing, so the test only checks that it is no
    // longer stopped.
    EXPECT_NE(printerState(client, "Front"), 5);

    outcome = QueueActions::perform(PrinterAction::reject, "Front", client);
    EXPECT_EQ(outcome, (ActionOutcome { true, "/usr/sbin/cupsreject Front", std::nullopt }));
    EXPECT_FALSE(accepting(client, "Front"));

    outcome = QueueActions::perform(PrinterAction::accept, "Front", client);
    EXPECT_TRUE(outcome.succeeded) << describe(outcome);
    EXPECT_TRUE(accepting(client, "Front"));
}

TEST(QueueActionsPrinter, CancelsAllJobsOfAPausedQueue)
{
    auto& cupsd = PrivateCupsd::shared();
    pausedQueueWithJobs(cupsd, "Busy", 3);
    CupsClient client;
    // Precondition: all three jobs are still waiting on the paused queue.
    ASSERT_EQ(client.getJobs("Busy", "not-completed", { "job-id" }).size(), 3u);

    const auto outcome = QueueActions::perform(PrinterAction::cancelAllJobs, "Busy", client);
    // Cancelling every job is done by the IPP Cancel-Jobs operation rather than by a tool, and the
    // command names that operation.
    EXPECT_EQ(outcome, (ActionOutcome { true, "IPP Cancel-Jobs Busy", std::nullopt }));
    EXPECT_TRUE(client.getJobs("Busy", "not-completed", { "job-id" }).empty());
}

TEST(QueueActionsPrinter, ToolsThatChangeNothingOrFailSilentlyAreReported)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Idle");
    cupsd.addQueue("Halted");
    cupsd.pause("Halted");
    cupsd.mustRun(CupsTools::cupsrejectPath, { "Halted" });
    CupsClient client;

    // The actions run the scripts in standIns.path(), as the expected commands show; each case
    // replaces the script of its tool.
    TestSupport::StandInTools standIns;
    struct Case {
        std::string tool;
        std::string script;
        PrinterAction action;
        std::string queue;
        std::string message;
        ErrorKind kind = ErrorKind::failed;
    };
    // Exit 0 with no change gives "Not applied: still <state>". A silent non-zero exit gives its
    // status. "Forbidden" on standard error makes the kind permission; every other case keeps the
    // default kind failed.
    const Case cases[] = {
        { "cupsdisable", "exit 0", PrinterAction::pause, "Idle", "Not applied: still idle" },
        { "cupsenable", "exit 0", PrinterAction::resume, "Halted", "Not applied: still stopped" },
        { "cupsaccept", "exit 0", PrinterAction::accept, "Halted", "Not applied: still rejecting jobs" },
        { "cupsreject", "exit 0", PrinterAction::reject, "Idle", "Not applied: still accepting jobs" },
        { "cupsenable", "exit 1", PrinterAction::resume, "Halted", "exited 1" },
        { "cupsdisable", "echo 'cupsdisable: Forbidden' >&2; exit 2", PrinterAction::pause, "Idle",
            "cupsdisable: Forbidden", ErrorKind::permission },
    };
    for (const auto& c : cases) {
        standIns.tool(c.tool, c.script);
        EXPECT_EQ(QueueActions::perform(c.action, c.queue, client),
            (ActionOutcome { false, standIns.path() + "/" + c.tool + " " + c.queue, c.message, c.kind }))
            << c.tool << ": " << c.script;
    }
    EXPECT_EQ(printerState(client, "Idle"), 3);
}

// Cancel-Jobs answered with success while jobs stay listed.
TEST(QueueActionsPrinter, JobsLeftAfterCancelJobsAreCounted)
{
    const IPPGroup job { IPPTag::jobAttributes, { number("job-id", 4) } };
    struct Case {
        std::vector<IPPGroup> left;
        std::string message;
    };
    const Case cases[] = {
        { { job }, "Not applied: 1 job still active" },
        { { job, job }, "Not applied: 2 jobs still active" },
    };
    for (const auto& c : cases) {
        // The listing starts with the operation group, as every reply does, followed by the jobs
        // that are left.
        std::vector<IPPGroup> listing { operationGroup() };
        listing.insert(listing.end(), c.left.begin(), c.left.end());
        // The FakeServer answers in order: first Cancel-Jobs with success, then the read-back with
        // jobs still listed.
        TestSupport::FakeServer server({ { ippReply(0, { operationGroup() }) }, { ippReply(0, listing) } });
        CupsClient client(server.socketPath());
        // The count in the message takes its plural: "1 job", "2 jobs".
        EXPECT_EQ(QueueActions::perform(PrinterAction::cancelAllJobs, "Lab", client),
            (ActionOutcome { false, "IPP Cancel-Jobs Lab", c.message }));
    }
}

// A printer read back without printer-state and printer-is-accepting-jobs:
// not stopped, and accepting.
TEST(QueueActionsPrinter, AReadBackWithoutStateOrAcceptingCountsAsRunningAndAccepting)
{
    TestSupport::StandInTools standIns;
    for (const char* tool : { "cupsdisable", "cupsenable", "cupsaccept", "cupsreject" })
        standIns.tool(tool, "exit 0");
    // repeating serves this same reply to every request: a printer group that holds only
    // printer-name.
    auto server = TestSupport::FakeServer::repeating(ippReply(0,
        { operationGroup(),
            IPPGroup { IPPTag::printerAttributes,
                { IPPAttribute::string("printer-name", IPPTag::nameWithoutLanguage, { "Bare" }) } } }));
    CupsClient client(server.socketPath());

    struct Case {
        PrinterAction action;
        std::optional<std::string> message;
    };
    // With no state the printer counts as not stopped: resume counts as applied, pause does not,
    // and its message shows "?" for the state it cannot name. With no acceptance flag the printer
    // counts as accepting: accept counts as applied, reject does not.
    const Case cases[] = {
        { PrinterAction::pause, "Not applied: still ?" },
        { PrinterAction::resume, std::nullopt },
        { PrinterAction::accept, std::nullopt },
        { PrinterAction::reject, "Not applied: still accepting jobs" },
    };
    for (const auto& c : cases) {
        const auto outcome = QueueActions::perform(c.action, "Bare", client);
        EXPECT_EQ(outcome.succeeded, !c.message) << describe(outcome);
        EXPECT_EQ(outcome.message, c.message) << describe(outcome);
    }
}

// --- Job actions against cupsd ---

TEST(QueueActionsJobs, HoldsReleasesAndCancelsJobs)
{
    auto& cupsd = PrivateCupsd::shared();
    const auto jobs = pausedQueueWithJobs(cupsd, "Jobs", 2);
    const int job = jobs[0];
    const int other = jobs[1];
    CupsClient client;

    // Hold runs lp -H hold, and the read-back must find job-state 4 (held).
    auto outcome = QueueActions::perform(JobAction::hold(), job, client);
    EXPECT_EQ(outcome, (ActionOutcome { true, "/usr/bin/lp -i " + std::to_string(job) + " -H hold", std::nullopt }));
    EXPECT_EQ(readJob(client, job).state, 4);

    outcome = QueueActions::perform(JobAction::release(), job, client);
    EXPECT_EQ(outcome, (ActionOutcome { true, "/usr/bin/lp -i " + std::to_string(job) + " -H resume", std::nullopt }));
    // Released on a paused queue, the job goes back to 3 (pending) rather than printing.
    EXPECT_EQ(readJob(client, job).state, 3);

    // The id list holds a duplicate. The result is keyed by job id, so it has two entries.
    const auto outcomes = QueueActions::perform(JobAction::cancel(), std::vector<int> { job, other, job }, client);
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes.at(other), (ActionOutcome { true, "IPP Cancel-Job " + std::to_string(other), std::nullopt }));
    // 7 is the canceled job-state.
    EXPECT_EQ(readJob(client, other).state, 7);
    // The job was already cancelled when its id came round again.
    EXPECT_FALSE(outcomes.at(job).succeeded);
    EXPECT_EQ(outcomes.at(job).command, "IPP Cancel-Job " + std::to_string(job));
    EXPECT_EQ(outcomes.at(job).message.value_or("").rfind("client-error-not-possible", 0), 0u)
        << describe(outcomes.at(job));

    // An empty id list gives an empty result.
    EXPECT_TRUE(QueueActions::perform(JobAction::hold(), std::vector<int> {}, client).empty());
}

TEST(QueueActionsJobs, CancellingAJobThatIsGoneReportsCupsdsAnswer)
{
    // The returned reference is unused; the call is made only for its effect of having the shared
    // cupsd up before the client connects.
    PrivateCupsd::shared();
    CupsClient client;
    // 4242 is an id that no test submits, so cupsd answers not-found and the outcome carries that
    // status.
    const auto outcome = QueueActions::perform(JobAction::cancel(), 4242, client);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.command, "IPP Cancel-Job 4242");
    EXPECT_EQ(outcome.message.value_or("").rfind("client-error-not-found", 0), 0u) << describe(outcome);
}

// Cancel-Job succeeds and the job has been purged before it is read back.
TEST(QueueActionsJobs, ACancelledJobThatIsPurgedBeforeTheReadBackCountsAsCancelled)
{
    {
        // The first reply answers Cancel-Job with success; the second answers the read-back with
        // not-found.
        TestSupport::FakeServer server(
            { { ippReply(0, { operationGroup() }) }, { ippReply(IPPStatus::notFound, { operationGroup() }) } });
        CupsClient client(server.socketPath());
        EXPECT_EQ(QueueActions::perform(JobAction::cancel(), 5, client),
            (ActionOutcome { true, "IPP Cancel-Job 5", std::nullopt }));
        // Exactly two requests: the cancel and one read-back, with no retry.
        EXPECT_EQ(server.requests().size(), 2u);
    }
    // Any other action whose job is gone cannot be confirmed.
    TestSupport::StandInTools standIns;
    standIns.tool("lp", "exit 0");
    TestSupport::FakeServer server({ { ippReply(IPPStatus::notFound, { operationGroup() }) } });
    CupsClient client(server.socketPath());
    // The failure keeps the notFound kind, and its message wraps the IPP error's description.
    EXPECT_EQ(QueueActions::perform(JobAction::hold(), 5, client),
        (ActionOutcome { false, standIns.path() + "/lp -i 5 -H hold",
            "Couldn’t read job 5 back: " + TarnelError::ipp(IPPStatus::notFound).description(), ErrorKind::notFound }));
}

TEST(QueueActionsJobs, MovesAJobToAnotherQueueAndNotToAMissingOne)
{
    auto& cupsd = PrivateCupsd::shared();
    const int job = pausedQueueWithJobs(cupsd, "From", 1)[0];
    // An empty paused queue as destination; its name ends in "-2".
    pausedQueueWithJobs(cupsd, "To-2", 0);
    CupsClient client;

    auto outcome = QueueActions::perform(JobAction::move("To-2"), job, client);
    EXPECT_EQ(outcome, (ActionOutcome { true, "/usr/sbin/lpmove " + std::to_string(job) + " To-2", std::nullopt }));
    // The job's queue is read back from its job-printer-uri.
    EXPECT_EQ(readJob(client, job).queue, "To-2");

    // A missing destination fails with lpmove's own message.
    outcome = QueueActions::perform(JobAction::move("Missing"), job, client);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.command, "/usr/sbin/lpmove " + std::to_string(job) + " Missing");
    EXPECT_NE(outcome.message.value_or("").find("does not exist"), std::string::npos) << describe(outcome);

    // The failed move left the job on To-2, and moving it to the queue it is already on still
    // succeeds.
    outcome = QueueActions::perform(JobAction::move("To-2"), job, client);
    EXPECT_TRUE(outcome.succeeded) << describe(outcome);
}

TEST(QueueActionsJobs, StandInToolsShowUnconfirmedAndUnstartableChanges)
{
    auto& cupsd = PrivateCupsd::shared();
    const auto jobs = pausedQueueWithJobs(cupsd, "Stuck", 2);
    const int held = jobs[0];
    const int pending = jobs[1];
    cupsd.addQueue("Elsewhere");
    // The first job is held with the real lp, and the second is left pending.
    cupsd.mustRun(CupsTools::lpPath, { "-i", std::to_string(held), "-H", "hold" });
    CupsClient client;

    TestSupport::StandInTools standIns;
    const auto lp = [&](int job, const std::string& hold) {
        return standIns.path() + "/lp -i " + std::to_string(job) + " -H " + hold;
    };
    struct Case {
        std::string tool;
        std::string script;
        JobAction action;
        int job;
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        { "lp", "exit 0", JobAction::release(), held, lp(held, "resume"), "Not applied: still held" },
        { "lpmove", "exit 0", JobAction::move("Elsewhere"), held,
            standIns.path() + "/lpmove " + std::to_string(held) + " Elsewhere", "Not applied: still on Stuck" },
        { "lp", "exit 0", JobAction::hold(), pending, lp(pending, "hold"), "Not applied: still pending" },
        { "lp", "exit 1", JobAction::hold(), pending, lp(pending, "hold"), "exited 1" },
    };
    for (const auto& c : cases) {
        standIns.tool(c.tool, c.script);
        EXPECT_EQ(QueueActions::perform(c.action, c.job, client), (ActionOutcome { false, c.command, c.message }))
            << c.command << ": " << c.script;
    }

    // A stand-in that cannot be started: the outcome has no command.
    standIns.unstartable("lpmove");
    const auto outcome = QueueActions::perform(JobAction::move("Elsewhere"), held, client);
    EXPECT_FALSE(outcome.succeeded);
    // The outcome has no command, but it still carries a message.
    EXPECT_EQ(outcome.command, "");
    EXPECT_FALSE(outcome.message.value_or("").empty());
}

// --- Default printer and deletion against cupsd ---

TEST(QueueActionsDefault, SetsTheServerDefaultAndReadsItBack)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Main");
    cupsd.addQueue("Spare");
    CupsClient client;
    const auto outcome = QueueActions::setDefault("Main", client);
    // The default is set with lpadmin -d and confirmed by reading the server default back.
    EXPECT_EQ(outcome, (ActionOutcome { true, "/usr/sbin/lpadmin -d Main", std::nullopt }));
    EXPECT_EQ(client.getDefaultPrinter(), "Main");

    TestSupport::StandInTools standIns;
    standIns.tool("lpadmin", "exit 0");
    EXPECT_EQ(QueueActions::setDefault("Spare", client).message, "Not applied: server default is Main");
}

// cupsd restarting between lpadmin -d and the read-back: neither verified
// nor failed, while the default did change.
TEST(QueueActionsDefault, AReadBackThatCannotReachCupsdSaysLpadminRan)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Unread");
    CupsClient client;
    {
        TestSupport::StandInTools standIns;
        standIns.tool("lpadmin", "/usr/sbin/lpadmin \"$@\" || exit $?\nrm -f \"$CUPS_SERVER\"");
        // An unreachable read-back throws rather than returning an outcome. The error is Failed,
        // and its description starts with QueueSnapshot's unread prefix.
        const auto error = DudiVedTests::thrownError([&] { QueueActions::setDefault("Unread", client); });
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->as<TarnelError::Failed>());
        EXPECT_TRUE(error->description().starts_with(QueueSnapshot::unreadPrefix)) << error->description();
    }
    // Restarting cupsd makes it reachable again, and the default set before the read-back is still
    // in place.
    cupsd.stop();
    cupsd.start();
    EXPECT_EQ(client.getDefaultPrinter(), "Unread");
}

TEST(QueueActionsDelete, DeletesExistingAndMissingQueues)
{
    PrivateCupsd::shared().addQueue("Old");
    CupsClient client;
    EXPECT_EQ(
        QueueActions::deleteQueue("Old", client), (ActionOutcome { true, "/usr/sbin/lpadmin -x Old", std::nullopt }));
    EXPECT_FALSE(client.queueExists("Old"));
    // Deleting the same queue again still succeeds, with a note that it was already gone.
    EXPECT_EQ(QueueActions::deleteQueue("Old", client),
        (ActionOutcome { true, "/usr/sbin/lpadmin -x Old", "Old was already deleted" }));
}

// An lpadmin that changes nothing, or fails without a word, on a server
// without a default.
TEST(QueueActionsLpadmin, StandInsThatChangeNothingOrFailAreReported)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Main");
    cupsd.addQueue("Kept");
    CupsClient client;
    TestSupport::StandInTools standIns;
    const std::string lpadmin = standIns.path() + "/lpadmin";
    struct Case {
        std::string script;
        std::function<ActionOutcome()> run;
        ActionOutcome outcome;
    };
    const Case cases[] = {
        { "exit 0", [&] { return QueueActions::setDefault("Main", client); },
            { false, lpadmin + " -d Main", "Not applied: server default is none" } },
        { "exit 1", [&] { return QueueActions::setDefault("Main", client); },
            { false, lpadmin + " -d Main", "exited 1" } },
        { "exit 0", [&] { return QueueActions::deleteQueue("Kept", client); },
            { false, lpadmin + " -x Kept", "Not applied: Kept still exists" } },
        { "exit 1", [&] { return QueueActions::deleteQueue("Kept", client); },
            { false, lpadmin + " -x Kept", "exited 1" } },
    };
    for (const auto& c : cases) {
        standIns.tool("lpadmin", c.script);
        EXPECT_EQ(c.run(), c.outcome) << c.outcome.command << ": " << c.script;
    }
    EXPECT_TRUE(client.queueExists("Kept"));
    EXPECT_EQ(client.getDefaultPrinter(), std::nullopt);
}

// --- Test page ---

namespace {

// Points the private temporary directory at a fresh folder of this test's.
class RuntimeDirectory {
public:
    // The folder is made owner-only (mode 0700) before any test page is written into it.
    RuntimeDirectory() { ::chmod(directory_.path().c_str(), 0700); }
    const std::string& path() const { return directory_.path(); }

private:
    // directory_ is declared before runtime_, so the folder exists before XDG_RUNTIME_DIR points
    // at it, and runtime_ is destroyed before the folder.
    TestSupport::TemporaryDirectory directory_;
    TestSupport::EnvironmentVariable runtime_ { "XDG_RUNTIME_DIR", directory_.path() };
};

// Ids of the queue's not-completed jobs; a group without job-id reads as 0.
std::vector<int> jobIDs(CupsClient& client, const std::string& queue)
{
    std::vector<int> ids;
    for (const auto& group : client.getJobs(queue, "not-completed", { "job-id" })) {
        ids.push_back(static_cast<int>(group.integer("job-id").value_or(0)));
    }
    return ids;
}

// An 8-bit grey image as pdftoppm writes it (binary PGM).
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;

    // The darkest pixel within `radius` of (x, y), y counted from the top.
    int darkest(int x, int y, int radius) const
    {
        // Starts at white (255). Neighbours outside the image are skipped, so near an edge fewer
        // pixels are checked.
        int value = 255;
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                // Pixels are stored row by row, so (px, py) is at index py * width + px, computed
                // in size_t.
                value = std::min(value,
                    static_cast<int>(pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width)
                        + static_cast<std::size_t>(px)]));
            }
        }
        return value;
    }
};

GreyImage rasterize(const std::string& pdf, const std::string& directory)
{
    // With -singlefile, pdftoppm writes base + ".pgm" without a page number. At -r 72, one pixel
    // is one point.
    const std::string base = directory + "/page";
    const auto result = CupsTools::run("/usr/bin/pdftoppm", { "-r", "72", "-gray", "-singlefile", pdf, base });
    EXPECT_TRUE(result.succeeded()) << result.message();
    std::ifstream in(base + ".pgm", std::ios::binary);
    std::string magic;
    GreyImage image;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    image.pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    EXPECT_EQ(magic, "P5");
    // One byte per pixel, so the body must hold exactly width * height bytes.
    EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width * image.height));
    return image;
}

} // namespace

TEST(QueueActionsTestPage, PrintsCupsTestPageOnAPausedQueue)
{
    struct stat testprint { };
    // The test is skipped when the test page file CupsTools points at is absent.
    if (::stat(CupsTools::testPagePath, &testprint) != 0) GTEST_SKIP() << "cups-filters' test page is not installed";
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Office-2");
    cupsd.pause("Office-2");
    CupsClient client;

    const auto result = QueueActions::printTestPage("Office-2", client);
    EXPECT_TRUE(result.outcome.succeeded) << describe(result.outcome);
    // The title is shell-quoted in the shown command because it contains a space.
    EXPECT_EQ(result.outcome.command, "/usr/bin/lp -d Office-2 -t 'Test Page' " + std::string(CupsTools::testPagePath));
    ASSERT_TRUE(result.jobID.has_value());
    // The paused queue holds exactly one job, the one whose id lp reported.
    EXPECT_EQ(jobIDs(client, "Office-2"), std::vector<int> { *result.jobID });
    EXPECT_EQ(readJob(client, *result.jobID).name, "Test Page");
}

TEST(QueueActionsTestPage, PrintsTheGeneratedPageWhenCupsHasNone)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Office");
    cupsd.pause("Office");
    RuntimeDirectory runtime;
    CupsClient client;

    // The third argument is a test page path that does not exist, so the generated page in
    // XDG_RUNTIME_DIR is printed instead.
    const auto result = QueueActions::printTestPage("Office", client, runtime.path() + "/no-testprint");
    const std::string page = runtime.path() + "/tarnel-testpage.pdf";
    EXPECT_EQ(result.outcome, (ActionOutcome { true, "/usr/bin/lp -d Office -t 'Test Page' " + page, std::nullopt }));
    ASSERT_TRUE(result.jobID.has_value());
    EXPECT_EQ(jobIDs(client, "Office"), std::vector<int> { *result.jobID });
}

TEST(QueueActionsTestPage, GeneratedPageIsAOnePageLetterPDFOfLines)
{
    RuntimeDirectory runtime;
    // The page is written into the directory that RuntimeDirectory set as XDG_RUNTIME_DIR, under a
    // fixed name.
    const std::string path = QueueActions::generatedTestPage("Any");
    EXPECT_EQ(path, runtime.path() + "/tarnel-testpage.pdf");

    struct stat info { };
    // lstat rather than stat, so a symlink at the path would fail the regular-file check.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Only the owner may read or write the page.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto pdfinfo = CupsTools::run("/usr/bin/pdfinfo", { path });
    ASSERT_TRUE(pdfinfo.succeeded()) << pdfinfo.message();
    const std::string report = pdfinfo.message();
    EXPECT_TRUE(std::regex_search(report, std::regex("Pages: +1\n"))) << report;
    // 612 x 792 points is US Letter.
    EXPECT_TRUE(std::regex_search(report, std::regex("Page size: +612 x 792 pts"))) << report;

    // At 72 dpi one pixel is one point; image rows count from the top.
    const GreyImage image = rasterize(path, runtime.path());
    ASSERT_EQ(image.width, 612);
    ASSERT_EQ(image.height, 792);
    // PDF y counts up from the bottom, and image rows count down from the top; for example,
    // pdfY(36) is row 756.
    const auto pdfY = [](double y) { return static_cast<int>(792 - y); };
    // The inset outline, on each of its four sides.
    EXPECT_LT(image.darkest(36, pdfY(400), 1), 64);
    EXPECT_LT(image.darkest(576, pdfY(400), 1), 64);
    EXPECT_LT(image.darkest(306, pdfY(36), 1), 64);
    EXPECT_LT(image.darkest(306, pdfY(756), 1), 64);
    // Both diagonals: at x = 100 they run through y = 121.3 and y = 670.7.
    EXPECT_LT(image.darkest(100, pdfY(36 + 64 * 4.0 / 3), 1), 64);
    EXPECT_LT(image.darkest(100, pdfY(756 - 64 * 4.0 / 3), 1), 64);
    // The two diagonals cross at the page centre, (306, 396).
    EXPECT_LT(image.darkest(306, pdfY(396), 1), 64);
    // Nothing else: the margin, and the space between the lines.
    EXPECT_EQ(image.darkest(15, 15, 10), 255);
    // At x = 200 the diagonals lie near y = 254.7 and 537.3, so y = 400, 5 points either way,
    // touches neither them nor the outline.
    EXPECT_EQ(image.darkest(200, pdfY(400), 5), 255);
    // At x = 306 both diagonals meet at y = 396, far above y = 200.
    EXPECT_EQ(image.darkest(306, pdfY(200), 5), 255);
    // The outline is 4 points wide: solid at 1.5 points off its centre,
    // clear at 3.
    EXPECT_LT(image.darkest(34, pdfY(300), 0), 64);
    EXPECT_LT(image.darkest(37, pdfY(300), 0), 64);
    EXPECT_EQ(image.darkest(39, pdfY(300), 0), 255);
    EXPECT_EQ(image.darkest(33, pdfY(300), 0), 255);
}

TEST(QueueActionsTestPage, ReplacesAPlantedSymlinkInsteadOfWritingThroughIt)
{
    RuntimeDirectory runtime;
    TestSupport::TemporaryDirectory elsewhere;
    // A file outside the runtime folder that the symlink at the page's path will point to.
    const std::string victim = elsewhere.write("victim", "keep me");
    const std::string planted = runtime.path() + "/tarnel-testpage.pdf";
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);

    // The same path comes back, the linked file keeps its content, and the path is now a regular
    // file, so the page was not written through the link.
    EXPECT_EQ(QueueActions::generatedTestPage("Any"), planted);
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep me");
    struct stat info { };
    ASSERT_EQ(::lstat(planted.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    // Generating again replaces the page and leaves no half-written files.
    QueueActions::generatedTestPage("Any");
    // ls -A also lists dot files, so a leftover temporary file would show up.
    const auto listing = CupsTools::run("/bin/ls", { "-A", runtime.path() });
    EXPECT_EQ(listing.message(), "tarnel-testpage.pdf");
}

TEST(QueueActionsTestPage, OddLpOutputAndSilentFailuresAreReported)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Office");
    const int foreign = pausedQueueWithJobs(cupsd, "Other", 1)[0];
    CupsClient client;

    TestSupport::StandInTools standIns;
    // Every case shows the same command: lp with the default test page.
    const std::string command = standIns.path() + "/lp -d Office -t 'Test Page' " + CupsTools::testPagePath;
    struct Case {
        std::string script;
        TestPageResult result;
    };
    // When the id names queue "Office-2", lp's output gives no id for Office. A silent exit 1
    // reports its status. An id that belongs to a job on another queue is kept in the result, but
    // the outcome fails.
    const Case cases[] = {
        { "echo 'request id is Office-2-17 (1 file(s))'",
            { { false, command, "lp didn’t report a job id: request id is Office-2-17 (1 file(s))\n" },
                std::nullopt } },
        { "exit 1", { { false, command, "exited 1" }, std::nullopt } },
        { "echo 'request id is Office-" + std::to_string(foreign) + " (1 file(s))'",
            { { false, command, "Job " + std::to_string(foreign) + " isn’t on Office" }, foreign } },
    };
    for (const auto& c : cases) {
        standIns.tool("lp", c.script);
        EXPECT_EQ(QueueActions::printTestPage("Office", client), c.result) << c.script;
    }
}

TEST(QueueActionsRules, JobActionsAreEqualByCaseAndDestination)
{
    // The duplicate move to A and the duplicate hold collapse, leaving four: move to A, move to B,
    // cancel and hold.
    const std::unordered_set<JobAction> actions { JobAction::move("A"), JobAction::move("A"), JobAction::move("B"),
        JobAction::cancel(), JobAction::hold(), JobAction::hold() };
    EXPECT_EQ(actions.size(), 4u);
    // A move's title and past tense both name its destination.
    EXPECT_EQ(title(JobAction::move("Office 2")), "Move to Office 2");
    EXPECT_EQ(pastTense(JobAction::move("Office 2")), "Moved to Office 2:");
}

TEST(QueueActionsTestPage, PagesGeneratedAtTheSameTimeStayWhole)
{
    RuntimeDirectory runtime;
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    // Six threads each write the page ten times to the same path at once.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                try {
                    QueueActions::generatedTestPage("Any");
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // No call threw, the last page is a readable PDF, and no temporary file is left in the folder.
    EXPECT_EQ(failures, 0);
    const auto pdfinfo = CupsTools::run("/usr/bin/pdfinfo", { runtime.path() + "/tarnel-testpage.pdf" });
    EXPECT_TRUE(pdfinfo.succeeded()) << pdfinfo.message();
    EXPECT_EQ(CupsTools::run("/bin/ls", { "-A", runtime.path() }).message(), "tarnel-testpage.pdf");
}

// --- Queue names that a tool would read as options ---

TEST(QueueActionsDashNames, AQueueNamedLikeAnOptionIsActedOnOverIPPAndNothingElseChanges)
{
    auto& cupsd = PrivateCupsd::shared();
    // A queue named "-a", which is also an option of the CUPS tools.
    cupsd.addQueue("-a");
    const auto bystander = pausedQueueWithJobs(cupsd, "Bystander", 2);
    const int bystanderJob = bystander[0];
    const int movedJob = bystander[1];
    CupsClient client;
    auto lpstat = [&](const std::vector<std::string>& arguments) {
        return cupsd.mustRun("/usr/bin/lpstat", arguments).message();
    };

    // The pause goes by IPP, and lpstat must show the queue disabled.
    EXPECT_EQ(QueueActions::perform(PrinterAction::pause, "-a", client),
        (ActionOutcome { true, "IPP Pause-Printer -a", std::nullopt }));
    EXPECT_NE(lpstat({ "-p" }).find("printer -a disabled"), std::string::npos) << lpstat({ "-p" });
    // Submitted after the pause, so the job stays until it is cancelled.
    const int ownJob = cupsd.submitJob("-a");

    // "cancel -a -a" would cancel every job of every queue.
    EXPECT_EQ(QueueActions::perform(PrinterAction::cancelAllJobs, "-a", client),
        (ActionOutcome { true, "IPP Cancel-Jobs -a", std::nullopt }));
    const std::string jobs = lpstat({ "-o" });
    // Only the job on "-a" is gone; the bystander's job is untouched.
    EXPECT_EQ(jobs.find("-a-" + std::to_string(ownJob)), std::string::npos) << jobs;
    EXPECT_NE(jobs.find("Bystander-" + std::to_string(bystanderJob)), std::string::npos) << jobs;

    EXPECT_TRUE(QueueActions::perform(PrinterAction::reject, "-a", client).succeeded);
    EXPECT_NE(lpstat({ "-a" }).find("-a not accepting requests"), std::string::npos) << lpstat({ "-a" });
    EXPECT_TRUE(QueueActions::perform(PrinterAction::accept, "-a", client).succeeded);
    EXPECT_NE(lpstat({ "-a" }).find("-a accepting requests"), std::string::npos) << lpstat({ "-a" });
    EXPECT_EQ(QueueActions::perform(PrinterAction::resume, "-a", client).command, "IPP Resume-Printer -a");
    EXPECT_NE(lpstat({ "-p" }).find("printer -a is idle"), std::string::npos) << lpstat({ "-p" });
    // Resuming "-a" left the paused Bystander disabled.
    EXPECT_NE(lpstat({ "-p" }).find("printer Bystander disabled"), std::string::npos) << lpstat({ "-p" });

    // lpmove would read the destination as an option.
    cupsd.pause("Bystander"); // keeps the job from finishing once it is moved
    // "-a" is paused again so that the job moved onto it stays listed.
    QueueActions::perform(PrinterAction::pause, "-a", client);
    const auto moved = QueueActions::perform(JobAction::move("-a"), movedJob, client);
    EXPECT_EQ(moved, (ActionOutcome { true, "IPP CUPS-Move-Job " + std::to_string(movedJob) + " -a", std::nullopt }));
    EXPECT_NE(lpstat({ "-o" }).find("-a-" + std::to_string(movedJob)), std::string::npos) << lpstat({ "-o" });

    // An IPP refusal is a failed outcome, not a throw.
    const auto gone = QueueActions::perform(PrinterAction::pause, "-gone", client);
    EXPECT_FALSE(gone.succeeded);
    // The failed outcome carries cupsd's status name.
    EXPECT_EQ(gone.message.value_or("").rfind("client-error-not-found", 0), 0u) << gone.message.value_or("");
}

// --- Names of queues that are gone ---

// A queue deleted meanwhile, or shown by a stale list, under a name that a
// tool could read as a job id ("lab-7" as job 7, "3d-printer" as job 3), while
// other queues hold jobs of those ids: every road Tarnel takes with the name
// fails, and no job or queue of anyone else changes.
TEST(QueueActionsStaleNames, NoToolReadsAGoneQueueAsAJobOrCreatesIt)
{
    auto& cupsd = PrivateCupsd::shared();
    // A job id on Lab; the gone queue names below are built from these ids.
    const int first = pausedQueueWithJobs(cupsd, "Lab", 1)[0];
    const auto annex = pausedQueueWithJobs(cupsd, "Annex", 2);
    const int second = annex[0];
    const int mover = annex[1];
    CupsClient client;
    TestSupport::TemporaryDirectory folder;
    // A file to print, so the "lp -d" row does not depend on the installed test page.
    const std::string page = folder.write("page.txt", "page\n");
    // CupsTools::run rather than mustRun, so a non-zero exit from lpstat does not end the test.
    const auto lpstat = [&](const std::vector<std::string>& arguments) {
        return CupsTools::run("/usr/bin/lpstat", arguments).message();
    };

    struct Row {
        std::string tool;
        std::function<ActionOutcome(const std::string&)> run;
    };
    // What is thrown counts as a failed outcome.
    const auto failure = [](const std::function<ActionOutcome()>& body) {
        try {
            return body();
        } catch (const std::exception& error) {
            return ActionOutcome { false, "", std::string(error.what()) };
        }
    };
    const Row rows[] = {
        { "cupsdisable", [&](const auto& q) { return QueueActions::perform(PrinterAction::pause, q, client); } },
        { "cupsenable", [&](const auto& q) { return QueueActions::perform(PrinterAction::resume, q, client); } },
        { "cupsaccept", [&](const auto& q) { return QueueActions::perform(PrinterAction::accept, q, client); } },
        { "cupsreject", [&](const auto& q) { return QueueActions::perform(PrinterAction::reject, q, client); } },
        { "cancel all", [&](const auto& q) { return QueueActions::perform(PrinterAction::cancelAllJobs, q, client); } },
        { "lpmove", [&](const auto& q) { return QueueActions::perform(JobAction::move(q), mover, client); } },
        { "lp -d", [&](const auto& q) { return QueueActions::printTestPage(q, client, page).outcome; } },
        { "lpadmin -d", [&](const auto& q) { return QueueActions::setDefault(q, client); } },
        { "lpadmin -x", [&](const auto& q) { return QueueActions::deleteQueue(q, client); } },
        { "lpadmin -p (options)",
            [&](const auto& q) {
                // The row can fail only by throwing; if apply returns, the success outcome below
                // fails the check.
                OptionApplier::apply(client, q, { { "copies-default", "2", false } });
                return ActionOutcome { true, "", std::nullopt };
            } },
        { "lpadmin -p (modify)",
            [&](const auto& q) {
                QueueSpec spec;
                spec.location = "Hall";
                QueueAdmin::prepareSet(client, q, spec);
                return ActionOutcome { true, "", std::nullopt };
            } },
    };
    // Neither name exists, but each holds the id of a real job on another queue.
    const std::string names[] = { "lab-" + std::to_string(first), std::to_string(second) + "d-printer" };
    for (const auto& name : names) {
        for (const auto& row : rows) {
            const ActionOutcome outcome = failure([&] { return row.run(name); });
            const std::string label = row.tool + " " + name + ": " + describe(outcome);
            // Deleting what is not there counts as deleted, with a note.
            if (row.tool == "lpadmin -x") {
                // Any other outcome of the deletion is allowed, as long as it carries this note.
                EXPECT_EQ(outcome.message, name + " was already deleted") << label;
            } else {
                EXPECT_FALSE(outcome.succeeded) << label;
            }
            // After every row, all three jobs stay on their queues.
            const std::string jobs = lpstat({ "-o" });
            EXPECT_NE(jobs.find("Lab-" + std::to_string(first) + " "), std::string::npos) << label << "\n" << jobs;
            EXPECT_NE(jobs.find("Annex-" + std::to_string(second) + " "), std::string::npos) << label << "\n" << jobs;
            EXPECT_NE(jobs.find("Annex-" + std::to_string(mover) + " "), std::string::npos) << label << "\n" << jobs;
            // Only Annex and Lab exist, so no row created a queue.
            EXPECT_EQ(lpstat({ "-e" }), "Annex\nLab") << label;
            // No row set a server default.
            EXPECT_NE(lpstat({ "-d" }).find("no system default"), std::string::npos) << label;
        }
    }
}

// cupsd takes queue names that are not UTF-8. Read as text, "bad\xFF" would
// become "bad\uFFFD", the name of another queue, and every action on it would
// land there.
TEST(QueueActionsNames, ANameThatIsNotUTF8IsListedReadAndActedOnAsItsOwnBytes)
{
    auto& cupsd = PrivateCupsd::shared();
    const std::string raw = "bad\xFF";
    const std::string lookalike = "bad\xEF\xBF\xBD";
    const int rawJob = pausedQueueWithJobs(cupsd, raw, 1)[0];
    const int lookalikeJob = pausedQueueWithJobs(cupsd, lookalike, 1)[0];
    CupsClient client;
    const auto lpstat
        = [&](const std::vector<std::string>& arguments) { return CupsTools::run("/usr/bin/lpstat", arguments); };

    std::vector<std::string> listed;
    // A group without printer-name reads as "?".
    for (const auto& group : client.getPrinters({ "printer-name" }))
        listed.push_back(group.string("printer-name").value_or("?"));
    std::sort(listed.begin(), listed.end());
    // Both names are listed as two distinct queues, each with its own bytes.
    EXPECT_EQ(listed, (std::vector<std::string> { lookalike, raw }));
    EXPECT_EQ(client.getPrinterAttributes(raw, { "printer-name" }).string("printer-name"), raw);
    // Each queue's single job is found under that queue's own name, and its job-printer-uri
    // decodes back to the same bytes.
    for (const auto& [queue, job] : { std::pair(raw, rawJob), std::pair(lookalike, lookalikeJob) }) {
        const auto jobs = client.getJobs(queue, "not-completed", JobSummary::requestedAttributes());
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(JobSummary(jobs.front()).id, job);
        EXPECT_EQ(JobSummary(jobs.front()).queue, queue);
    }

    // Rejecting raw leaves its lookalike accepting.
    EXPECT_TRUE(QueueActions::perform(PrinterAction::reject, raw, client).succeeded);
    EXPECT_NE(lpstat({ "-a", raw }).message().find("not accepting"), std::string::npos);
    EXPECT_EQ(lpstat({ "-a", lookalike }).message().find("not accepting"), std::string::npos);

    const auto deleted = QueueActions::deleteQueue(raw, client);
    EXPECT_TRUE(deleted.succeeded) << describe(deleted);
    // After the deletion, lpstat can no longer find raw.
    EXPECT_NE(lpstat({ "-p", raw }).status, 0);
    // lpstat names a job's queue as its URI does, percent-encoded.
    const std::string jobs = lpstat({ "-o" }).message();
    EXPECT_NE(jobs.find("bad%EF%BF%BD-" + std::to_string(lookalikeJob) + " "), std::string::npos) << jobs;
    // No job remains under raw's percent-encoded name, while the lookalike's job stays.
    EXPECT_EQ(jobs.find("bad%FF-"), std::string::npos) << jobs;
}
