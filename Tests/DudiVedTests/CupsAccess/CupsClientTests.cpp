/*
 * Tests CupsClient in three ways. First, against a private cupsd whose queues and jobs are set up
 * with the CUPS command-line tools. Second, against FakeServer, a scripted peer at a socket path
 * that records raw requests, so that their HTTP request lines, headers and decoded IPP bodies can
 * be checked. Third, through static helpers called directly. capture wraps the common case of one
 * client, one request and one recorded message. Errors are compared by their description text, so
 * the exact wording of each failure is part of what these tests pin down.
 */
#include "DudiVed/CupsAccess/CupsClient.h"

#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/EnvironmentVariable.h"
#include "Support/FakeServer.h"
#include "Support/IPPReplies.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace DudiVed;
using TestSupport::FakeServer;
using TestSupport::httpReply;
using TestSupport::ippReply;
using TestSupport::operationGroup;
using TestSupport::PrivateCupsd;

namespace {

// The description of the TarnelError that `action` throws, or "no error".
template <typename Action> std::string errorOf(Action action)
{
    // An action that succeeds gives a fixed string, so a comparison against an expected message
    // then fails with a readable difference. Callers either compare the whole text or use
    // rfind(prefix, 0) == 0 to check only the leading status name.
    const auto error = DudiVedTests::thrownError(action);
    return error ? error->description() : "no error";
}

// Keys each group by printer-name, with a group lacking a textual name stored under the empty key.
// A later group with the same name replaces an earlier one, so the size counts distinct names
// rather than groups.
std::map<std::string, IPPGroup> byName(const std::vector<IPPGroup>& groups)
{
    std::map<std::string, IPPGroup> map;
    for (const auto& group : groups)
        map[group.string("printer-name").value_or("")] = group;
    return map;
}

// ---- scripted replies ----

IPPAttribute text(const std::string& name, IPPTag tag, const std::string& value)
{
    return IPPAttribute::string(name, tag, { value });
}

IPPGroup printerGroup(const std::string& name)
{
    // A printer-attributes group holding only printer-name. That is all queueExists, getPrinters
    // and getDefaultPrinter need from a reply.
    return { IPPTag::printerAttributes, { text("printer-name", IPPTag::nameWithoutLanguage, name) } };
}

// ---- captured requests ----

struct SentRequest {
    // First line of the HTTP header, as in "POST /printers/Q%201 HTTP/1.1".
    std::string requestLine;
    std::string header;
    // Left default-constructed when the request had no body, as with the PPD GET.
    IPPMessage message;
};

SentRequest parseRequest(const std::string& raw)
{
    SentRequest sent;
    sent.header = FakeServer::headerOf(raw);
    // The request line ends at the first CRLF. If there is none, find returns npos and substr
    // takes the whole header.
    sent.requestLine = sent.header.substr(0, sent.header.find("\r\n"));
    const std::string body = FakeServer::bodyOf(raw);
    // A PPD download carries no body, so decoding is skipped.
    if (!body.empty()) {
        sent.message = IPPDecoder::decode(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    }
    return sent;
}

// Names in wire order, so tests check both which operation attributes were sent and their
// sequence.
std::vector<std::string> attributeNames(const IPPGroup& group)
{
    std::vector<std::string> names;
    for (const auto& attribute : group.attributes)
        names.push_back(attribute.name);
    return names;
}

// Runs `action` against a peer that answers every request with `reply` and
// gives the one request it sent.
template <typename Action> SentRequest capture(Action action, const std::string& reply)
{
    FakeServer server = FakeServer::repeating(reply);
    CupsClient client(server.socketPath());
    action(client);
    // Waiting for the close means the request has been fully recorded before requests() is read.
    // at(0) turns an empty record into a thrown failure rather than undefined behaviour.
    EXPECT_TRUE(server.waitForClientCloses(1));
    const auto requests = server.requests();
    EXPECT_EQ(requests.size(), 1u);
    return parseRequest(requests.at(0));
}

// Success status with only the operation group. It is enough for calls that read nothing back, and
// it serves as the reply lacking the group in the missing-group error tests.
const std::string emptySuccess = ippReply(0, { operationGroup() });

} // namespace

// ---- against the private cupsd ----

TEST(CupsClient, ListsQueuesWithTheirStatesAcceptanceAndReasons)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Alpha");
    cupsd.addQueue("Beta");
    cupsd.addQueue("Gamma");
    cupsd.pause("Beta");
    // Gamma is rejected with a reason, so its printer-state-message carries that text. Beta is
    // paused, and the test expects printer-state 5 for it against 3 for Alpha.
    cupsd.mustRun(CupsTools::cupsrejectPath, { "-r", "out of paper", "Gamma" });

    CupsClient client;
    // A default-constructed client resolves its socket the way the CupsServer tests below
    // describe, which lands on the private cupsd here.
    EXPECT_EQ(client.socketPath(), cupsd.socketPath());
    const auto printers = byName(client.getPrinters({ "printer-name", "printer-state", "printer-is-accepting-jobs",
        "printer-state-message", "printer-uri-supported" }));
    ASSERT_EQ(printers.size(), 3u);
    EXPECT_EQ(printers.at("Alpha").integer("printer-state"), 3);
    EXPECT_EQ(printers.at("Alpha").boolean("printer-is-accepting-jobs"), true);
    EXPECT_EQ(printers.at("Beta").integer("printer-state"), 5);
    EXPECT_EQ(printers.at("Gamma").boolean("printer-is-accepting-jobs"), false);
    EXPECT_EQ(printers.at("Gamma").string("printer-state-message"), "out of paper");
    // Only what was asked for.
    EXPECT_EQ(printers.at("Alpha")["device-uri"], nullptr);

    // Without a list cupsd sends everything.
    const auto all = byName(client.getPrinters({}));
    EXPECT_EQ(all.at("Beta").string("device-uri"), "file:///dev/null");
}

TEST(CupsClient, NoQueuesGiveAnEmptyListAndNoJobsNone)
{
    auto& cupsd = PrivateCupsd::shared();
    CupsClient client;
    // cupsd says "No destinations added." with not-found.
    EXPECT_TRUE(client.getPrinters({ "printer-name" }).empty());
    cupsd.addQueue("Idle");
    // Both an existing queue without jobs and the server-wide list give an empty vector, not an
    // error.
    EXPECT_TRUE(client.getJobs("Idle", "all", { "job-id" }).empty());
    EXPECT_TRUE(client.getJobs(std::nullopt, "all", { "job-id" }).empty());
    // A job list of a queue that does not exist stays an error.
    EXPECT_EQ(errorOf([&] { client.getJobs("Absent", "all", {}); }).rfind("client-error-not-found", 0), 0u);
}

TEST(CupsClient, DefaultPrinterIsAbsentUntilOneIsSet)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Office");
    CupsClient client;
    // No default yields nullopt rather than a throw. lpadmin -d then makes Office the default, and
    // the same client sees it on the next call.
    EXPECT_EQ(client.getDefaultPrinter(), std::nullopt);
    cupsd.mustRun(CupsTools::lpadminPath, { "-d", "Office" });
    EXPECT_EQ(client.getDefaultPrinter(), "Office");
}

TEST(CupsClient, AMissingQueueIsNotFoundWithCupsdsMessage)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Present");
    CupsClient client;

    EXPECT_EQ(client.getPrinterAttributes("Present", { "printer-name" }).string("printer-name"), "Present");
    const auto error = DudiVedTests::thrownError([&] { client.getPrinterAttributes("Absent", { "printer-name" }); });
    ASSERT_TRUE(error);
    ASSERT_TRUE(error->isNotFound()) << error->description();
    // The description joins the IPP status name and cupsd's status-message with ": ". queueExists
    // turns the same not-found into false.
    EXPECT_EQ(error->description(), "client-error-not-found: The printer or class does not exist.");
    EXPECT_TRUE(client.queueExists("Present"));
    EXPECT_FALSE(client.queueExists("Absent"));
}

TEST(CupsClient, ListsReadsAndCancelsJobsHeldOnAPausedQueue)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Held");
    cupsd.addQueue("Other");
    cupsd.pause("Held");
    // Both queues are paused so the submitted jobs stay pending and can be listed and cancelled.
    cupsd.pause("Other");
    const int first = cupsd.submitJob("Held", "first");
    const int second = cupsd.submitJob("Held", "second");
    const int elsewhere = cupsd.submitJob("Other", "elsewhere");
    CupsClient client;

    const auto held = client.getJobs("Held", "not-completed", { "job-id", "job-name", "job-state" });
    ASSERT_EQ(held.size(), 2u);
    std::set<std::int64_t> ids;
    for (const auto& job : held) {
        ids.insert(job.integer("job-id").value_or(0));
        EXPECT_EQ(job.integer("job-state"), 3); // pending
        // job-printer-uri was not in the requested list, so it must be absent from every job
        // group.
        EXPECT_EQ(job["job-printer-uri"], nullptr);
    }
    EXPECT_EQ(ids, (std::set<std::int64_t> { first, second }));

    std::set<std::int64_t> everywhere;
    // nullopt asks for jobs of every queue, so the job on Other appears alongside the two on Held.
    for (const auto& job : client.getJobs(std::nullopt, "not-completed", { "job-id" })) {
        everywhere.insert(job.integer("job-id").value_or(0));
    }
    EXPECT_EQ(everywhere, (std::set<std::int64_t> { first, second, elsewhere }));

    const auto attributes = client.getJobAttributes(second, { "job-name", "job-state", "job-printer-uri" });
    EXPECT_EQ(attributes.string("job-name"), "second");
    EXPECT_EQ(attributes.integer("job-state"), 3);
    EXPECT_EQ(attributes.string("job-printer-uri"), "ipp://localhost/printers/Held");

    // After cancelling, first moves from the not-completed list to the completed one, while second
    // stays.
    client.cancelJob(first);
    EXPECT_EQ(client.getJobAttributes(first, { "job-state" }).integer("job-state"), 7); // canceled
    const auto remaining = client.getJobs("Held", "not-completed", { "job-id" });
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining[0].integer("job-id"), second);
    const auto completed = client.getJobs("Held", "completed", { "job-id" });
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].integer("job-id"), first);

    // An empty requested list still returns one group per job.
    EXPECT_TRUE(client.getJobs("Held", "not-completed", {}).size() == 1);
    // An unknown job id gives not-found for both reading and cancelling. Only the prefix is
    // checked, since cupsd's own message follows it.
    EXPECT_EQ(errorOf([&] { client.getJobAttributes(99999, { "job-state" }); }).rfind("client-error-not-found", 0), 0u);
    EXPECT_EQ(errorOf([&] { client.cancelJob(99999); }).rfind("client-error-not-found", 0), 0u);
}

TEST(CupsClient, DownloadsThePPDOfADriverQueueAndNoneForARawQueue)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Deskjet", { "-m", "drv:///sample.drv/deskjet.ppd" });
    cupsd.addQueue("Raw");
    CupsClient client;

    // A queue made from a driver has a PPD beginning with the *PPD-Adobe: header. A raw queue and
    // an unknown queue both give nullopt rather than an error.
    const auto ppd = client.getPPD("Deskjet");
    ASSERT_TRUE(ppd.has_value());
    EXPECT_EQ(ppd->rfind("*PPD-Adobe:", 0), 0u) << ppd->substr(0, 80);
    EXPECT_NE(ppd->find("*NickName: \"HP DeskJet Series"), std::string::npos);
    EXPECT_EQ(client.getPPD("Raw"), std::nullopt);
    EXPECT_EQ(client.getPPD("NoSuchQueue"), std::nullopt);
}

TEST(CupsClient, AQueueNameThatNeedsPercentEncodingWorksEverywhere)
{
    auto& cupsd = PrivateCupsd::shared();
    // The name has a non-ASCII letter and a plus sign. Every call below must encode it the same
    // way for cupsd to find the queue, and printer-name must come back unencoded.
    const std::string name = "Büro-Drucker+1";
    cupsd.addQueue(name, { "-m", "drv:///sample.drv/deskjet.ppd" });
    cupsd.pause(name);
    const int job = cupsd.submitJob(name, "encoded");
    CupsClient client;

    EXPECT_EQ(byName(client.getPrinters({ "printer-name" })).count(name), 1u);
    EXPECT_EQ(client.getPrinterAttributes(name, { "printer-name" }).string("printer-name"), name);
    EXPECT_TRUE(client.queueExists(name));
    const auto jobs = client.getJobs(name, "not-completed", { "job-id" });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].integer("job-id"), job);
    EXPECT_TRUE(client.getPPD(name).has_value());
}

TEST(CupsClient, ReportsAStoppedCupsdAndASocketWithoutListener)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Kept");
    CupsClient client;
    const std::string path = cupsd.socketPath();

    // Once cupsd is stopped there is no socket file, so both IPP calls and the PPD download report
    // "socket not found".
    cupsd.stop();
    EXPECT_EQ(
        errorOf([&] { client.getPrinters({}); }), "connect to " + path + ": socket not found (is cupsd running?)");
    EXPECT_EQ(errorOf([&] { client.getPPD("Kept"); }), "connect to " + path + ": socket not found (is cupsd running?)");

    // A socket file with nobody listening gives a different message, "connection refused", and the
    // error's type is Transport.
    TestSupport::makeSocketFileWithoutListener(path);
    EXPECT_EQ(errorOf([&] { client.getDefaultPrinter(); }),
        "connect to " + path + ": connection refused (cupsd not running?)");
    if (const auto error = DudiVedTests::thrownError([&] { client.queueExists("Kept"); })) {
        EXPECT_NE(error->as<TarnelError::Transport>(), nullptr);
    }

    ::unlink(path.c_str());
    cupsd.start();
    // The same client object reaches the restarted cupsd, so the earlier connection failures leave
    // it usable.
    EXPECT_TRUE(client.queueExists("Kept"));
}

// ---- the bytes of the requests (scripted peer) ----

TEST(CupsClient, RequestIdsCountFromOnePerClientAndThePPDDownloadTakesNone)
{
    // Three calls from one client and one from a fresh client make four requests. The PPD GET
    // takes no id, so the client's third call gets 2, and the new client starts again at 1.
    FakeServer server = FakeServer::repeating(ippReply(0, { operationGroup(), printerGroup("P") }));
    CupsClient client(server.socketPath());
    client.getPrinters({});
    client.getPPD("P");
    client.getDefaultPrinter();
    CupsClient(server.socketPath()).getPrinters({});
    ASSERT_TRUE(server.waitForClientCloses(4));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(parseRequest(requests[0]).message.requestID, 1);
    EXPECT_EQ(parseRequest(requests[1]).requestLine, "GET /printers/P.ppd HTTP/1.1");
    EXPECT_EQ(FakeServer::bodyOf(requests[1]), "");
    EXPECT_EQ(parseRequest(requests[2]).message.requestID, 2);
    EXPECT_EQ(parseRequest(requests[3]).message.requestID, 1);
}

TEST(CupsClient, RequestIdsWrapFromTheLargestBackToOne)
{
    FakeServer server = FakeServer::repeating(emptySuccess);
    // The second argument is the id for the first request. After the largest value, 2147483647,
    // the next id is 1, so 0 and negative ids never appear.
    CupsClient client(server.socketPath(), CupsClient::maximumRequestID);
    client.cancelJob(1);
    client.cancelJob(1);
    ASSERT_TRUE(server.waitForClientCloses(2));
    const auto requests = server.requests();
    EXPECT_EQ(parseRequest(requests.at(0)).message.requestID, 2147483647);
    EXPECT_EQ(parseRequest(requests.at(1)).message.requestID, 1);
}

TEST(CupsClient, ConcurrentRequestsNeverShareAnId)
{
    FakeServer server = FakeServer::repeating(emptySuccess);
    CupsClient client(server.socketPath());
    std::vector<std::thread> threads;
    // Eight threads each send ten requests through one client. 80 distinct ids with minimum 1 and
    // maximum 80 can only be exactly 1 through 80, each handed out once.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                client.getPrinters({});
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(server.waitForClientCloses(80));
    std::set<std::int32_t> ids;
    for (const auto& request : server.requests())
        ids.insert(parseRequest(request).message.requestID);
    EXPECT_EQ(ids.size(), 80u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 80);
}

TEST(CupsClient, BuildsTheOperationGroupInOrder)
{
    const auto sent = capture([](CupsClient& c) { c.getPrinters({}); }, emptySuccess);
    EXPECT_EQ(sent.requestLine, "POST / HTTP/1.1");
    EXPECT_NE(sent.header.find("\r\nContent-Type: application/ipp\r\n"), std::string::npos);
    // Version 2.0, with the operation attributes in a fixed order: charset, natural language,
    // target URI, user name. Each value's tag is checked as well as its text.
    EXPECT_EQ(sent.message.code, IPPOperation::cupsGetPrinters);
    EXPECT_EQ(sent.message.versionMajor, 2);
    EXPECT_EQ(sent.message.versionMinor, 0);
    ASSERT_EQ(sent.message.groups.size(), 1u);
    const IPPGroup& group = sent.message.groups[0];
    EXPECT_EQ(group.tag, IPPTag::operationAttributes);
    // An empty list sends no requested-attributes at all.
    EXPECT_EQ(attributeNames(group),
        (std::vector<std::string> {
            "attributes-charset", "attributes-natural-language", "printer-uri", "requesting-user-name" }));
    EXPECT_EQ(group.attributes[0].values.at(0).tag(), IPPTag::charset);
    EXPECT_EQ(group.string("attributes-charset"), "utf-8");
    EXPECT_EQ(group.attributes[1].values.at(0).tag(), IPPTag::naturalLanguage);
    EXPECT_EQ(group.string("attributes-natural-language"), "en");
    EXPECT_EQ(group.attributes[2].values.at(0).tag(), IPPTag::uri);
    // With no queue named, the target is the server root, and the HTTP resource is "/".
    EXPECT_EQ(group.string("printer-uri"), "ipp://localhost/");
    EXPECT_EQ(group.attributes[3].values.at(0).tag(), IPPTag::nameWithoutLanguage);
    // The user name sent is the login name of the test process.
    EXPECT_EQ(group.string("requesting-user-name"), Platform::loginName());
}

TEST(CupsClient, GetJobsNamesTheServerOrTheEncodedQueueAndListsEveryUsersJobs)
{
    const auto all = capture(
        [](CupsClient& c) {
            c.getJobs(std::nullopt, "completed", { "job-id", "job-name", "job-state" });
        },
        emptySuccess);
    EXPECT_EQ(all.requestLine, "POST / HTTP/1.1");
    EXPECT_EQ(all.message.code, IPPOperation::getJobs);
    const IPPGroup& group = all.message.groups.at(0);
    EXPECT_EQ(attributeNames(group),
        (std::vector<std::string> { "attributes-charset", "attributes-natural-language", "printer-uri",
            "requesting-user-name", "which-jobs", "my-jobs", "requested-attributes" }));
    EXPECT_EQ(group.string("printer-uri"), "ipp://localhost/");
    EXPECT_EQ(group["which-jobs"]->values.at(0).tag(), IPPTag::keyword);
    EXPECT_EQ(group.string("which-jobs"), "completed");
    // my-jobs false asks for every user's jobs, not only the caller's.
    EXPECT_EQ(group.boolean("my-jobs"), false);
    const IPPAttribute* requested = group["requested-attributes"];
    ASSERT_NE(requested, nullptr);
    ASSERT_EQ(requested->values.size(), 3u);
    for (const auto& value : requested->values)
        EXPECT_EQ(value.tag(), IPPTag::keyword);
    // Each requested attribute is its own keyword value, in the order given.
    EXPECT_EQ(group.strings("requested-attributes"), (std::vector<std::string> { "job-id", "job-name", "job-state" }));

    // The space, slash and non-ASCII letter are percent-encoded identically in the HTTP resource
    // and in printer-uri.
    const auto one = capture([](CupsClient& c) { c.getJobs("a b/ü", "not-completed", {}); }, emptySuccess);
    EXPECT_EQ(one.requestLine, "POST /printers/a%20b%2F%C3%BC HTTP/1.1");
    EXPECT_EQ(one.message.groups.at(0).string("printer-uri"), "ipp://localhost/printers/a%20b%2F%C3%BC");
}

TEST(CupsClient, PrinterAndJobRequestsNameTheirTargets)
{
    // queueExists is a Get-Printer-Attributes request asking only for printer-name.
    const auto printer = capture([](CupsClient& c) { c.queueExists("Q 1"); }, ippReply(0, { printerGroup("Q 1") }));
    EXPECT_EQ(printer.requestLine, "POST /printers/Q%201 HTTP/1.1");
    EXPECT_EQ(printer.message.code, IPPOperation::getPrinterAttributes);
    EXPECT_EQ(printer.message.groups.at(0).string("printer-uri"), "ipp://localhost/printers/Q%201");
    EXPECT_EQ(
        printer.message.groups.at(0).strings("requested-attributes"), std::vector<std::string> { "printer-name" });

    const auto defaultPrinter = capture([](CupsClient& c) { c.getDefaultPrinter(); }, emptySuccess);
    EXPECT_EQ(defaultPrinter.message.code, IPPOperation::cupsGetDefault);
    EXPECT_EQ(defaultPrinter.message.groups.at(0).strings("requested-attributes"),
        std::vector<std::string> { "printer-name" });

    const IPPGroup jobGroup { IPPTag::jobAttributes, { IPPAttribute("job-id", { IPPValue::integer(42) }) } };
    // Job requests post to /jobs/ and name the job through job-uri in place of printer-uri. An
    // empty list sends no requested-attributes.
    const auto job = capture([](CupsClient& c) { c.getJobAttributes(42, {}); }, ippReply(0, { jobGroup }));
    EXPECT_EQ(job.requestLine, "POST /jobs/ HTTP/1.1");
    EXPECT_EQ(job.message.code, IPPOperation::getJobAttributes);
    EXPECT_EQ(attributeNames(job.message.groups.at(0)),
        (std::vector<std::string> {
            "attributes-charset", "attributes-natural-language", "job-uri", "requesting-user-name" }));
    EXPECT_EQ(job.message.groups.at(0).string("job-uri"), "ipp://localhost/jobs/42");

    const auto cancel = capture([](CupsClient& c) { c.cancelJob(7); }, emptySuccess);
    EXPECT_EQ(cancel.requestLine, "POST /jobs/ HTTP/1.1");
    EXPECT_EQ(cancel.message.code, IPPOperation::cancelJob);
    EXPECT_EQ(cancel.message.groups.at(0).string("job-uri"), "ipp://localhost/jobs/7");
    // cancelJob never sends requested-attributes.
    EXPECT_EQ(cancel.message.groups.at(0)["requested-attributes"], nullptr);
}

TEST(CupsClient, PercentEncodesQueueNamesInResources)
{
    // Letters, digits, "-._~" and the punctuation in the second row pass through. Space, '/', ';',
    // '?', '#', '%', DEL, quotes, brackets and each byte of a UTF-8 letter become uppercase %XX.
    // An empty name gives the bare prefix.
    const std::pair<std::string, std::string> cases[] = {
        { "Plain_Queue-1.2~", "/printers/Plain_Queue-1.2~" },
        { "keep!$&'()*+,=:@", "/printers/keep!$&'()*+,=:@" },
        { "a b", "/printers/a%20b" },
        { "a/b", "/printers/a%2Fb" },
        { ";?#%", "/printers/%3B%3F%23%25" },
        { "Büro", "/printers/B%C3%BCro" },
        { "\x7F\"<>\\^`{|}[]", "/printers/%7F%22%3C%3E%5C%5E%60%7B%7C%7D%5B%5D" },
        { "", "/printers/" },
    };
    for (const auto& [queue, resource] : cases)
        EXPECT_EQ(CupsClient::printerResource(queue), resource) << queue;
}

// ---- replies a real cupsd does not send ----

TEST(CupsClient, TurnsErrorRepliesIntoTheirErrors)
{
    // Each run gets a fresh peer and client, so no reply or request id carries over between cases.
    const auto run = [](const std::string& reply, auto action) {
        FakeServer server = FakeServer::repeating(reply);
        CupsClient client(server.socketPath());
        return errorOf([&] { action(client); });
    };
    const auto attributes = [](CupsClient& c) { c.getPrinterAttributes("Q", {}); };

    // A well-formed IPP body under HTTP 400 is not decoded.
    EXPECT_EQ(run(ippReply(0, { printerGroup("Q") }, 400), attributes), "HTTP 400 from cupsd for POST /printers/Q");
    // The HTTP error names the method and the encoded resource, the same text as in the request
    // line.
    EXPECT_EQ(run(ippReply(0, {}, 500), [](CupsClient& c) { c.getJobs("a b", "all", {}); }),
        "HTTP 500 from cupsd for POST /printers/a%20b");

    // An IPP status error is the status name, followed by ": " and status-message only when that
    // message is non-empty text.
    EXPECT_EQ(run(ippReply(0x0406, { operationGroup("gone away") }), attributes), "client-error-not-found: gone away");
    EXPECT_EQ(run(ippReply(0x0406, { operationGroup("") }), attributes), "client-error-not-found");
    EXPECT_EQ(run(ippReply(0x0400, { printerGroup("Q") }), attributes), "client-error-bad-request");
    // A status without a known name appears as "ipp-status-0x" with four lowercase hex digits.
    EXPECT_EQ(run(ippReply(0x040A, { operationGroup() }), attributes), "ipp-status-0x040a");
    // A status-message holding an integer instead of text is ignored, leaving the status name
    // alone.
    IPPGroup numericMessage = operationGroup();
    numericMessage.attributes.push_back(IPPAttribute("status-message", { IPPValue::integer(5) }));
    EXPECT_EQ(run(ippReply(0x0500, { numericMessage }), attributes), "server-error-internal-error");
    IPPGroup noValues = operationGroup();
    noValues.attributes.push_back(IPPAttribute("status-message", {}));
    // An attribute without values is not written at all; the status alone remains.
    EXPECT_EQ(run(ippReply(0x0502, { noValues }), attributes), "server-error-service-unavailable");

    // Successful replies that lack the group the caller needs.
    EXPECT_EQ(run(emptySuccess, attributes), "cupsd returned no printer attributes for Q");
    // A successful reply without a printer group is an error for queueExists too, not an absence.
    // Only an IPP not-found status means false.
    EXPECT_EQ(
        run(emptySuccess, [](CupsClient& c) { c.queueExists("Q"); }), "cupsd returned no printer attributes for Q");
    // A printer group does not satisfy a job request; a job group must be present.
    EXPECT_EQ(run(ippReply(0, { printerGroup("Q") }), [](CupsClient& c) { c.getJobAttributes(7, {}); }),
        "cupsd returned no attributes for job 7");

    // A queue name too long for the wire is refused before anything is sent.
    TestSupport::TemporaryDirectory directory;
    // The client points at a socket that does not exist. A Usage error rather than a Transport
    // error shows the 70000-byte name was refused before any connection attempt.
    CupsClient nowhere(directory.path() + "/none.sock");
    if (const auto error
        = DudiVedTests::thrownError([&] { nowhere.getPrinterAttributes(std::string(70000, 'q'), {}); })) {
        EXPECT_NE(error->as<TarnelError::Usage>(), nullptr) << error->description();
    }
}

TEST(CupsClient, IPPStatusIsAbsenceOnlyWhereTheCallerAsksForIt)
{
    // Every request gets IPP not-found. getDefaultPrinter, queueExists and getPrinters map it to
    // absence. getPrinterAttributes throws an IPP error that keeps the raw status and message.
    FakeServer server = FakeServer::repeating(ippReply(0x0406, { operationGroup("missing") }));
    CupsClient client(server.socketPath());
    EXPECT_EQ(client.getDefaultPrinter(), std::nullopt);
    EXPECT_FALSE(client.queueExists("Q"));
    // Listing printers: cupsd's way of saying it has none.
    EXPECT_TRUE(client.getPrinters({}).empty());
    if (const auto error = DudiVedTests::thrownError([&] { client.getPrinterAttributes("Q", {}); })) {
        ASSERT_NE(error->as<TarnelError::IPP>(), nullptr);
        EXPECT_EQ(error->as<TarnelError::IPP>()->status, 0x0406);
        EXPECT_EQ(error->as<TarnelError::IPP>()->message, "missing");
    }
}

TEST(CupsClient, SuccessfulRepliesGiveTheirGroups)
{
    // Here the peer has one scripted reply per request, taken in order by the four calls below.
    IPPGroup unnamed { IPPTag::printerAttributes, { IPPAttribute("printer-name", { IPPValue::integer(1) }) } };
    IPPGroup job1 { IPPTag::jobAttributes, { IPPAttribute("job-id", { IPPValue::integer(1) }) } };
    IPPGroup job2 { IPPTag::jobAttributes, { IPPAttribute("job-id", { IPPValue::integer(2) }) } };
    // 0x0001: successful-ok-ignored-or-substituted-attributes.
    FakeServer server({ { ippReply(0x0001, { operationGroup(), printerGroup("A"), job1, printerGroup("B") }) },
        { ippReply(0x0001, { operationGroup(), job1, printerGroup("A"), job2 }) },
        { ippReply(0, { operationGroup(), unnamed, printerGroup("B") }) }, { ippReply(0, { operationGroup() }) } });
    CupsClient client(server.socketPath());

    // Only printer groups are collected, in reply order. The job group between them is skipped,
    // and status 0x0001 counts as success.
    const auto printers = client.getPrinters({});
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].string("printer-name"), "A");
    EXPECT_EQ(printers[1].string("printer-name"), "B");
    // Likewise only job groups are collected, skipping the printer group between them.
    const auto jobs = client.getJobs(std::nullopt, "all", {});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].integer("job-id"), 2);
    // The first printer group decides, even when its name is no text.
    EXPECT_EQ(client.getDefaultPrinter(), std::nullopt);
    // The fourth reply has no printer group at all, which also gives no default.
    EXPECT_EQ(client.getDefaultPrinter(), std::nullopt);
}

TEST(CupsClient, AMalformedReplyBodyIsTheDecodersError)
{
    // A four-byte body ends before the decoder has what it needs. Its DecodeError reaches the
    // caller as that type, with the decoder's own message.
    FakeServer server = FakeServer::repeating(httpReply(std::string("\x02\x00\x00\x00", 4)));
    CupsClient client(server.socketPath());
    if (const auto error = DudiVedTests::thrownError<IPPDecoder::DecodeError>([&] { client.getPrinters({}); })) {
        EXPECT_EQ(error->description(), "IPP response truncated at byte 4");
    }
}

TEST(CupsClient, PPDDownloadStatuses)
{
    // Four downloads in order. 404 means no PPD, and 401 is an error naming the status and the
    // queue. The two 200 bodies test how the text is converted.
    FakeServer server({ { "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n" },
        { "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n" },
        { "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n*PPD \xFF\xFE\r\n" },
        { "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n*A: \xE2\x82\xAC" } });
    CupsClient client(server.socketPath());
    EXPECT_EQ(client.getPPD("Büro 1"), std::nullopt);
    EXPECT_EQ(errorOf([&] { client.getPPD("Büro 1"); }), "HTTP 401 Unauthorized fetching PPD for Büro 1");
    // Bytes that are not UTF-8 are kept and read as the PPD declares (here as
    // nothing, so ISO Latin-1); valid UTF-8 stays as it is.
    EXPECT_EQ(client.getPPD("Büro 1"), "*PPD \u00FF\u00FE\r\n");
    EXPECT_EQ(client.getPPD("Büro 1"), "*A: \u20AC");
    ASSERT_TRUE(server.waitForClientCloses(4));
    const auto sent = parseRequest(server.requests().at(0));
    // The PPD request is a GET of the encoded name plus .ppd. It has no Content- headers because
    // it carries no body.
    EXPECT_EQ(sent.requestLine, "GET /printers/B%C3%BCro%201.ppd HTTP/1.1");
    EXPECT_EQ(sent.header.find("Content-"), std::string::npos);
}

// --- Which cupsd ---

TEST(CupsServer, ResolvesAsTheCupsToolsDoAndRefusesOtherHosts)
{
    TestSupport::TemporaryDirectory folder;
    // Matching of the key ignores case and surrounding spaces, and the commented line is skipped.
    const std::string user = folder.write("user.conf", "# ServerName /commented.sock\n  servername   /user.sock  \n");
    const std::string remote = folder.write("remote.conf", "ServerName printhost.example/version=1.1\n");
    // A socket path followed by a loopback TCP address. The later entry wins, and a loopback host
    // resolves to the default socket.
    const std::string loopback = folder.write("loopback.conf", "ServerName /first.sock\nServerName 127.0.0.1:631\n");
    const std::string missing = folder.path() + "/missing.conf";
    const std::string fallback = Platform::defaultCupsSocket;
    // Neither a FIFO without a writer nor an endless device is a client.conf:
    // nothing waits for them, nothing reads them without end.
    const std::string fifo = folder.path() + "/fifo.conf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = folder.path() + "/zero.conf";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    struct Case {
        std::optional<std::string> environment;
        std::string userConfig;
        std::string systemConfig;
        std::string socket;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        { "/env.sock", user, remote, "/env.sock", std::nullopt },
        { std::nullopt, missing, missing, fallback, std::nullopt },
        { "", user, remote, "/user.sock", std::nullopt }, // an empty CUPS_SERVER counts as unset
        { std::nullopt, missing, remote, fallback,
            "Tarnel manages the local cupsd only, but ServerName in " + remote
                + " names the server printhost.example/version=1.1" },
        { std::nullopt, loopback, remote, fallback, std::nullopt }, // the last ServerName counts
        { std::nullopt, fifo, user, "/user.sock", std::nullopt },
        { std::nullopt, zero, user, "/user.sock", std::nullopt },
        { "localhost", missing, missing, fallback, std::nullopt },
        { "LOCALHOST:631", missing, missing, fallback, std::nullopt },
        { "[::1]:631", missing, missing, fallback, std::nullopt },
        { "127.1.2.3", missing, missing, fallback, std::nullopt },
        { "printhost", user, missing, fallback,
            "Tarnel manages the local cupsd only, but CUPS_SERVER names the server printhost" },
        { "128.0.0.1", missing, missing, fallback,
            "Tarnel manages the local cupsd only, but CUPS_SERVER names the server 128.0.0.1" },
    };
    for (const auto& c : cases) {
        const auto server = Platform::resolveCupsServer(c.environment, c.userConfig, c.systemConfig);
        const std::string label = c.environment.value_or("(unset)") + " " + c.userConfig;
        EXPECT_EQ(server.socketPath, c.socket) << label;
        EXPECT_EQ(server.refusal, c.refusal) << label;
    }
}

TEST(CupsServer, ClientConfNamesTheCupsdOfTheLibraryAndOfEveryTool)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Configured");
    TestSupport::TemporaryDirectory home;
    ::mkdir((home.path() + "/.cups").c_str(), 0700);
    home.write(".cups/client.conf", "ServerName " + cupsd.socketPath() + "\n");
    const TestSupport::EnvironmentVariable noServer("CUPS_SERVER", std::nullopt);
    // CUPS_SERVER is unset and HOME points at the temporary folder, so the client and lpstat both
    // read the client.conf written above.
    const TestSupport::EnvironmentVariable homeFolder("HOME", home.path());

    CupsClient client;
    EXPECT_EQ(client.socketPath(), cupsd.socketPath());
    EXPECT_TRUE(client.queueExists("Configured"));
    EXPECT_EQ(CupsTools::run("/usr/bin/lpstat", { "-p", "Configured" }).status, 0);

    // Another host: the library and the tools refuse alike, naming the cause.
    home.write(".cups/client.conf", "ServerName printhost.example\n");
    const std::string refusal = "Tarnel manages the local cupsd only, but ServerName in " + home.path()
        + "/.cups/client.conf names the server printhost.example";
    // A client built after the rewrite refuses at each call. IPP requests, the PPD download and
    // the tools all give the same message.
    CupsClient elsewhere;
    EXPECT_EQ(errorOf([&] { elsewhere.getPrinters({}); }), refusal);
    EXPECT_EQ(errorOf([&] { elsewhere.getPPD("Configured"); }), refusal);
    EXPECT_EQ(errorOf([&] { CupsTools::run("/usr/bin/lpstat", { "-p" }); }), refusal);

    // A socket named in CUPS_SERVER reaches the tools even when client.conf
    // names another host.
    const TestSupport::EnvironmentVariable server("CUPS_SERVER", cupsd.socketPath());
    EXPECT_EQ(CupsTools::run("/usr/bin/lpstat", { "-p", "Configured" }).status, 0);
}

TEST(CupsClient, CupsdRefusesRequestsForAQueueNamedWithALessThanSign)
{
    // Why such names are refused for new queues: lpadmin creates the queue,
    // and then every request for it is forbidden.
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("X<Y");
    CupsClient client;
    EXPECT_EQ(errorOf([&] { client.getPrinterAttributes("X<Y", {}); }),
        "HTTP 403 Forbidden from cupsd for POST /printers/X%3CY");
    cupsd.mustRun(CupsTools::lpadminPath, { "-x", "X<Y" });
}

TEST(CupsClient, LocalAuthorizationAnswersTheSchemesCupsdOffers)
{
    // The offer as cupsd sends it in WWW-Authenticate: several schemes, some with parameters.
    const std::string offered = R"(Basic realm="CUPS", PeerCred, Local trc="y")";
    struct Case {
        std::string offered;
        bool root;
        std::optional<std::string> certificate;
        std::string login;
        std::optional<std::string> expected;
    };
    // Non-root answers PeerCred with its login. Root answers Local with the certificate from
    // certs/0 under the state directory, trailing newline dropped. Root falls back to PeerCred
    // when that file is missing, empty or contains a space. A non-root login offered only Local
    // gets nothing, and scheme names match regardless of case.
    const Case cases[] = {
        { offered, false, "0123abcd", "daemon", "PeerCred daemon" },
        { offered, true, "0123abcdEF\n", "root", "Local 0123abcdEF" },
        { offered, true, std::nullopt, "root", "PeerCred root" },
        { offered, true, "01 23\n", "root", "PeerCred root" },
        { offered, true, "", "root", "PeerCred root" },
        { R"(Local trc="y")", false, "0123abcd", "daemon", std::nullopt },
        { "peercred", false, std::nullopt, "daemon", "PeerCred daemon" },
        // Never a password, and no scheme read out of a parameter.
        { R"(Basic realm="CUPS")", true, "0123abcd", "root", std::nullopt },
        { R"(Basic realm="a, PeerCred")", false, std::nullopt, "daemon", std::nullopt },
        { "", false, std::nullopt, "daemon", std::nullopt },
        // A name that does not fit a header line is not sent.
        { offered, false, std::nullopt, "a b", std::nullopt },
        { offered, false, std::nullopt, "a\r\nX-Injected: 1", std::nullopt },
        { offered, false, std::nullopt, "", std::nullopt },
    };
    for (const auto& c : cases) {
        TestSupport::TemporaryDirectory state;
        // Only rows with a certificate write certs/0; otherwise the state directory stays empty.
        if (c.certificate) state.write("certs/0", *c.certificate);
        EXPECT_EQ(CupsClient::localAuthorization(c.offered, c.root, state.path(), c.login), c.expected)
            << c.offered << " | root " << c.root << " | " << c.login;
    }
}

TEST(CupsClient, AnswersCupsdsChallengeOnceWithThePeerCredentials)
{
    const std::string challenge = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\", PeerCred, "
                                  "Local trc=\"y\"\r\nContent-Length: 5\r\n\r\nnope\n";
    // Seven replies in order: a challenge then success, two challenges, a Basic-only challenge,
    // and a challenge then a PPD body.
    FakeServer server(
        { { challenge }, { ippReply(0, { operationGroup(), printerGroup("Q") }) }, { challenge }, { challenge },
            { "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\nContent-Length: 0\r\n\r\n" },
            { challenge }, { "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n*PPD" } });
    // No local certificate here: even root answers with its peer credentials.
    TestSupport::TemporaryDirectory state;
    TestSupport::EnvironmentVariable stateDirectory("CUPS_STATEDIR", state.path());
    CupsClient client(server.socketPath());
    // The first try is challenged and the retry with PeerCred succeeds, all within this one call.
    EXPECT_EQ(client.getPrinterAttributes("Q", {}).string("printer-name"), "Q");
    // A second 401 is the answer: no third try.
    EXPECT_EQ(errorOf([&] { client.getPrinterAttributes("Q", {}); }),
        "HTTP 401 Unauthorized from cupsd for POST /printers/Q");
    // Basic alone would need a password: none is sent.
    EXPECT_EQ(errorOf([&] { client.getPrinterAttributes("Q", {}); }),
        "HTTP 401 Unauthorized from cupsd for POST /printers/Q");
    EXPECT_EQ(client.getPPD("Q"), "*PPD");
    ASSERT_TRUE(server.waitForClientCloses(7));
    const auto requests = server.requests();
    // Requests 0, 2, 4 and 5 are first tries without Authorization. Requests 1, 3 and 6 are the
    // retries, each carrying PeerCred and the login name; the PPD GET is retried the same way.
    const std::string authorization = "Authorization: PeerCred " + Platform::loginName() + "\r\n";
    for (const std::size_t i : { 0, 2, 4, 5 })
        EXPECT_EQ(requests.at(i).find("Authorization"), std::string::npos) << i;
    for (const std::size_t i : { 1, 3, 6 })
        EXPECT_NE(FakeServer::headerOf(requests.at(i)).find(authorization), std::string::npos) << requests.at(i);
    // The retry is the same request.
    EXPECT_EQ(FakeServer::bodyOf(requests.at(0)), FakeServer::bodyOf(requests.at(1)));
}
