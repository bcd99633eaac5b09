#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/QueueChangeWatch.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Queues/QueueAdmin.h"
#include "DudiVed/Queues/QuickActions.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/OptionPrinting.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInPrinter.h"
#include "Support/StandInTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <utility>

using namespace DudiVed;
using TestSupport::describeChecks;
using TestSupport::PrivateCupsd;

namespace {

// The kind and text of the TarnelError that `body` throws: "usage: ..." or
// "failed: ...".
std::string thrownError(const std::function<void()>& body)
{
    const auto error = DudiVedTests::thrownError(body);
    if (!error) return "(nothing thrown)";
    const char* kind = error->as<TarnelError::Usage>() ? "usage: "
        : error->as<TarnelError::Failed>()             ? "failed: "
                                                       : "other: ";
    return kind + error->description();
}

bool isUsage(const std::function<void()>& body)
{
    const auto error = DudiVedTests::thrownError(body);
    return error && error->as<TarnelError::Usage>() != nullptr;
}

const SettingCheck* checkNamed(const std::vector<SettingCheck>& checks, const std::string& name)
{
    const auto it = std::find_if(checks.begin(), checks.end(), [&](const SettingCheck& c) { return c.name == name; });
    return it == checks.end() ? nullptr : &*it;
}

// Runs lpadmin (through the tool seam) with the arguments of an add or a
// modify and gives its exit status.
int runLpadmin(const std::vector<std::string>& arguments) { return CupsTools::lpadmin(arguments).status; }

// Adds `queue` with the IPP Everywhere driver for a stand-in printer: the
// spec as prepared and lpadmin's exit status.
std::pair<QueueSpec, int> addEverywhere(
    CupsClient& client, const std::string& queue, const TestSupport::StandInPrinter& printer)
{
    QueueSpec spec;
    spec.deviceURI = printer.uri();
    spec.model = "everywhere";
    QueueSpec prepared = QueueAdmin::prepareAdd(client, queue, spec, false);
    const int status = runLpadmin(QueueAdmin::addArguments(queue, prepared));
    return { std::move(prepared), status };
}

std::string sampleDriver()
{
    for (const auto& [model, name] : PrivateCupsd::shared().drivers("drv")) {
        if (model.starts_with("drv:///sample.drv/")) return model;
    }
    return {};
}

} // namespace

// --- Arguments and names ---

TEST(QueueAdminArguments, AnAddEndsWithEAfterEveryOption)
{
    QueueSpec add;
    add.deviceURI = "file:///dev/null";
    add.options = { { "foo-default", "x printer-is-shared=true" }, { "empty-default", "" } };
    EXPECT_EQ(QueueAdmin::addArguments("Office", add),
        (std::vector<std::string> { "-p", "Office", "-v", "file:///dev/null", "-o",
            "foo-default=\"x printer-is-shared=true\"", "-o", "empty-default=", "-E" }));
}

TEST(QueueAdminNames, AcceptsOneTo127BytesWithoutSpacesControlsOrReservedCharacters)
{
    std::string euro42, euro43;
    for (int i = 0; i < 42; ++i)
        euro42 += "€";
    euro43 = euro42 + "€";
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        { "A", true }, { std::string(127, 'a'), true }, { std::string(128, 'a'), false }, { euro42, true }, // 126 bytes
        { euro43, false }, // 129 bytes
        { "Büro-Drucker_2", true }, { "Office@Floor", true }, { "", false }, { "a b", false }, { "a\tb", false },
        { "a\nb", false }, { std::string("a\x01") + "b", false },
        { "a\x7F"
          "b",
            false },
        { "a/b", false }, { "a\\b", false }, { "a?b", false }, { "a'b", false }, { "a\"b", false }, { "a#b", false },
        { "a#\u0301b", false }, // a forbidden character stays forbidden under a combining mark
        // CUPS tools would read these as options; "a-" is fine.
        { "-a", false }, { "-", false }, { "a-", true },
        // cupsd creates these but answers every request for them with 403.
        { "X<Y", false }, { "<", false }, { "..", false }, { "X>Y", true }, { "...", true }, { ".a", true },
        { "a..b", true }, { "a\xFF", false }, { "\xC3", false }, // not UTF-8
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            QueueAdmin::validateQueueName(c.name);
        } catch (const TarnelError& error) {
            accepted = false;
            EXPECT_NE(error.as<TarnelError::Usage>(), nullptr);
        }
        EXPECT_EQ(accepted, c.valid) << c.name;
    }
    EXPECT_EQ(thrownError([] { QueueAdmin::validateQueueName("My Printer"); }),
        "usage: invalid queue name My Printer: no spaces, / \\ ? ' \" #, max 127 bytes");
    EXPECT_EQ(
        thrownError([] { QueueAdmin::validateQueueName("-a"); }), "usage: invalid queue name -a: may not begin with -");
    EXPECT_EQ(thrownError([] { QueueAdmin::validateQueueName("X<Y"); }),
        "usage: invalid queue name X<Y: cupsd refuses requests for a queue named like this (no <, not ..)");
    EXPECT_EQ(thrownError([] { QueueAdmin::validateQueueName("a\xFF"); }),
        "usage: invalid queue name a\uFFFD: not valid UTF-8");
}

// --- Device URIs with a password ---

TEST(QueueAdminDeviceURIs, HidePasswords)
{
    EXPECT_EQ(QueueAdmin::maskedDeviceURI("ipp://user:secret@host/ipp/print"), "ipp://user:••••••@host/ipp/print");
    EXPECT_EQ(QueueAdmin::maskedDeviceURI("smb://u:pw@server/share"), "smb://u:••••@server/share");
    EXPECT_EQ(QueueAdmin::maskedDeviceURI("smb://u:p@ss@server/share"), "smb://u:••••@server/share");
    EXPECT_EQ(QueueAdmin::maskedDeviceURI("smb://user@server/share"), "smb://user@server/share");
    EXPECT_EQ(QueueAdmin::maskedDeviceURI("file:///dev/null"), "file:///dev/null");
    // The user-info runs to the last "@": passwords hold "?", "#", "/" and "@".
    EXPECT_EQ(
        QueueAdmin::maskedDeviceURI("ipp://scan:a?b#c/d@e@host/ipp/print"), "ipp://scan:•••••••••@host/ipp/print");
    EXPECT_EQ(SecretMasking::withoutUserInfo("ipp://scan:a?b#c/d@e@host/ipp/print"), "ipp://host/ipp/print");
    // So an "@" in the path reads as the end of user-info: shown masked.
    EXPECT_EQ(QueueAdmin::maskedDeviceURI("socket://host:9100/a@b"), "socket://host:••••••@b");
    EXPECT_EQ(SecretMasking::withoutUserInfo("ipp://user:secret@host/ipp/print"), "ipp://host/ipp/print");
    EXPECT_EQ(SecretMasking::withoutUserInfo("socket://host:9100"), "socket://host:9100");

    EXPECT_EQ(QueueAdmin::displayCommand({ "-p", "Q", "-D", "-v", "-v", "ipp://u:secret@h/p", "-E" }),
        "/usr/sbin/lpadmin -p Q -D -v -v ipp://u:••••••@h/p -E");
}

// --- Against cupsd ---

TEST(QueueAdminAdd, AddsAQueueWithADriverFromLpinfoAndVerifiesEverySetting)
{
    auto& cupsd = PrivateCupsd::shared();
    (void)cupsd;
    CupsClient client;
    const std::string driver = sampleDriver();
    ASSERT_FALSE(driver.empty());

    QueueSpec spec;
    spec.deviceURI = "file:///dev/null";
    spec.model = driver;
    spec.description = "Front Desk “Laser”";
    spec.location = "Room 1";
    const QueueSpec prepared = QueueAdmin::prepareAdd(client, "Front-Desk", spec, false);
    ASSERT_EQ(prepared.options.size(), 1u);
    EXPECT_EQ(prepared.options[0], (QueueSpec::Option { "printer-is-shared", "false" }));

    const int status = runLpadmin(QueueAdmin::addArguments("Front-Desk", prepared));
    // Only IPP Everywhere waits for cupsd.
    bool waited = false;
    QueueAdmin::DriverWait wait;
    wait.started = [&] { waited = true; };
    const QueueSnapshot snapshot = QueueAdmin::confirmAdded(client, "Front-Desk", status, prepared, wait);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(snapshot.ppd.has_value());
    const auto checks = snapshot.settings(prepared);
    ASSERT_EQ(checks.size(), 5u) << describeChecks(checks);
    for (const auto& check : checks)
        EXPECT_TRUE(check.applied()) << describeChecks(checks);
    EXPECT_EQ(checks[3].source, "ipp");
    EXPECT_EQ(checks[4].name, "driver (-m)");
}

TEST(QueueAdminAdd, AddsAQueueWithAPPDFileAndAPPDOption)
{
    PrivateCupsd::shared();
    CupsClient client;
    QueueSpec spec;
    spec.deviceURI = "file:///dev/null";
    spec.ppdFile = TestSupport::supportFile("PPDs/admin-office.ppd");
    spec.options = { { "PageSize", "A4" }, { "printer-is-shared", "no" } };
    const QueueSpec prepared = QueueAdmin::prepareAdd(client, "Büro", spec, false);
    EXPECT_EQ(prepared.options.size(), 2u); // an explicit printer-is-shared stays as it is

    const QueueSnapshot snapshot
        = QueueAdmin::confirmAdded(client, "Büro", runLpadmin(QueueAdmin::addArguments("Büro", prepared)), prepared);
    ASSERT_TRUE(snapshot.ppd.has_value());
    EXPECT_EQ(snapshot.ppd->attribute("NickName"), "Admin Office Printer");
    const auto checks = snapshot.settings(prepared);
    ASSERT_EQ(checks.size(), 4u) << describeChecks(checks);
    EXPECT_EQ(checks[1].name, "PageSize");
    EXPECT_EQ(checks[3].name, "driver (-P)");
    EXPECT_EQ(checks[3].value, "Admin Office Printer");
    EXPECT_EQ(checks[1].source, "ppd");
    EXPECT_EQ(checks[1].value, "A4");
    for (const auto& check : checks)
        EXPECT_TRUE(check.applied()) << describeChecks(checks);
}

TEST(QueueAdminAdd, ADeviceURIWithAPasswordReadsAsAppliedAndStaysHidden)
{
    PrivateCupsd::shared();
    CupsClient client;
    QueueSpec spec;
    spec.deviceURI = "ipp://scan:s3cret@127.0.0.1:9/ipp/print";
    const QueueSpec prepared = QueueAdmin::prepareAdd(client, "Remote", spec, false);
    const auto arguments = QueueAdmin::addArguments("Remote", prepared);
    EXPECT_EQ(QueueAdmin::displayCommand(arguments).find("s3cret"), std::string::npos);

    const auto checks = QueueAdmin::confirmAdded(client, "Remote", runLpadmin(arguments), prepared).settings(prepared);
    const SettingCheck* uri = checkNamed(checks, "device-uri (-v)");
    ASSERT_NE(uri, nullptr);
    EXPECT_TRUE(uri->applied()) << describeChecks(checks);
    EXPECT_EQ(describeChecks(checks).find("s3cret"), std::string::npos) << describeChecks(checks);
}

TEST(QueueAdminAdd, SharingRuleAppendsOrChecksPrinterIsShared)
{
    PrivateCupsd::shared();
    CupsClient client;
    struct Case {
        bool shared;
        std::optional<std::string> explicitValue;
        std::optional<std::string> appended; // the option the prepared spec ends with
        bool conflict;
    };
    const Case cases[] = {
        { true, std::nullopt, "true", false },
        { false, std::nullopt, "false", false },
        { true, "yes", std::nullopt, false },
        { true, "TRUE", std::nullopt, false },
        { true, "false", std::nullopt, true },
        { true, "true,true", std::nullopt, false },
        { false, "true", std::nullopt, false },
        { false, "nonsense", std::nullopt, false },
    };
    for (const auto& c : cases) {
        QueueSpec spec;
        spec.deviceURI = "file:///dev/null";
        if (c.explicitValue) spec.options = { { "PageSize", "A4" }, { "printer-is-shared", *c.explicitValue } };
        const std::string label = std::string(c.shared ? "shared " : "private ") + c.explicitValue.value_or("-");
        if (c.conflict) {
            EXPECT_EQ(thrownError([&] { QueueAdmin::prepareAdd(client, "New", spec, c.shared); }),
                "usage: --shared conflicts with -o printer-is-shared=" + *c.explicitValue)
                << label;
            continue;
        }
        const QueueSpec prepared = QueueAdmin::prepareAdd(client, "New", spec, c.shared);
        if (c.appended) {
            EXPECT_EQ(prepared.options, (std::vector<QueueSpec::Option> { { "printer-is-shared", *c.appended } }))
                << label;
        } else {
            EXPECT_EQ(prepared.options, spec.options) << label;
        }
    }
}

TEST(QueueAdminAdd, RefusesBadNamesMissingURIsExistingQueuesAndFailedRuns)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Taken");
    CupsClient client;
    QueueSpec spec;
    spec.deviceURI = "file:///dev/null";
    EXPECT_TRUE(isUsage([&] { QueueAdmin::prepareAdd(client, "Bad Name", spec, false); }));
    EXPECT_EQ(thrownError([&] { QueueAdmin::prepareAdd(client, "Fine", QueueSpec(), false); }),
        "usage: add needs -v <device-uri>");
    EXPECT_EQ(thrownError([&] { QueueAdmin::prepareAdd(client, "Taken", spec, false); }),
        "failed: queue Taken already exists (use set to change it)");
    EXPECT_EQ(thrownError([&] { QueueAdmin::confirmAdded(client, "Ghost", 1, spec); }),
        "failed: lpadmin exited 1; queue not added");
    EXPECT_EQ(thrownError([&] { QueueAdmin::confirmAdded(client, "Ghost", 0, spec); }),
        "failed: lpadmin exited 0 but Ghost does not exist");
}

// lpadmin -p changes a queue it finds: one that someone else adds after the
// look for an existing queue and before lpadmin runs is changed rather than
// added. cupsd's events tell the two apart.
TEST(QueueAdminAdd, AQueueSomeoneElseAddsBeforeLpadminRunsIsNotTakenForTheAdd)
{
    auto& cupsd = PrivateCupsd::shared();
    (void)cupsd;
    CupsClient client;
    QueueSpec spec;
    spec.deviceURI = "file:///dev/null";
    spec.model = "raw";
    const auto add = [&](const std::string& queue) {
        QueueChangeWatch watch;
        const QueueSpec prepared = QueueAdmin::prepareAdd(client, queue, spec, false, &watch);
        EXPECT_TRUE(watch.knows());
        const int status = runLpadmin(QueueAdmin::addArguments(queue, prepared));
        QueueAdmin::confirmAdded(client, queue, status, prepared, {}, &watch);
        EXPECT_FALSE(watch.knows());
    };
    EXPECT_NO_THROW(add("Mine"));
    // A preparation that fails leaves no watch running.
    QueueChangeWatch refused;
    EXPECT_THROW(QueueAdmin::prepareAdd(client, "Mine", spec, false, &refused), TarnelError);
    EXPECT_FALSE(refused.knows());
    {
        const TestSupport::StandInTools lpadmin("lpadmin",
            "/usr/sbin/lpadmin -p \"$2\" -E -v socket://other.example:9100 -m raw 2>/dev/null || exit 9\n"
            "exec /usr/sbin/lpadmin \"$@\"");
        const std::string user = Platform::loginName();
        EXPECT_EQ(thrownError([&] { add("Newq"); }),
            "failed: Not applied: cupsd reports that Newq was also added or changed by someone else while lpadmin "
            "ran (New printer \"Newq\" added by \""
                + user + "\". Printer \"Newq\" modified by \"" + user
                + "\".), so lpadmin may have changed their queue rather than added one. Check Newq before you use it");
    }

    // Which events show one run's add: it made exactly one, the queue added
    // or changed, and the deletions are someone else's.
    using Event = QueueChangeWatch::Event;
    const Event added { "printer-added", "" };
    const Event modified { "printer-modified", "" };
    const Event deleted { "printer-deleted", "" };
    const std::pair<std::vector<Event>, bool> cases[] = {
        { { added }, true },
        { { deleted, added }, true },
        { { deleted, deleted, added }, true },
        { {}, false },
        { { modified }, false },
        { { added, modified }, false },
        { { added, deleted }, false },
        { { added, deleted, added }, false },
    };
    for (const auto& [events, byOneRun] : cases) {
        std::string kinds;
        for (const auto& event : events)
            kinds += event.kind + " ";
        EXPECT_EQ(QueueChangeWatch::addedByOneRun(events), byOneRun) << kinds;
    }
}

TEST(QueueAdminPPDFiles, APPDFileThatIsNoRegularFileIsRefusedBeforeLpadminRuns)
{
    // lpadmin -P waits for ever on a FIFO without a writer or an endless
    // device: the prepare steps refuse them, and a directory, before it runs.
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Kept");
    CupsClient client;
    const TestSupport::TemporaryDirectory folder;
    const std::string fifo = folder.path() + "/driver.ppd";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> files[] = {
        { fifo, "a named pipe (FIFO)" },
        { "/dev/zero", "a device" },
        { folder.path(), "a directory" },
    };
    for (const auto& [path, kind] : files) {
        QueueSpec spec;
        spec.deviceURI = "file:///dev/null";
        spec.ppdFile = path;
        const std::string refusal
            = "usage: lpadmin not run: the PPD file (-P) " + path + " is " + kind + ", not a regular file";
        EXPECT_EQ(thrownError([&] { QueueAdmin::prepareAdd(client, "Piped", spec, false); }), refusal);
        EXPECT_EQ(thrownError([&] { QueueAdmin::prepareSet(client, "Kept", spec); }), refusal);
    }
    EXPECT_FALSE(client.queueExists("Piped"));
}

TEST(QueueAdminSet, ModifiesDescriptionLocationDeviceURIAndAnOption)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("Office", "admin-office.ppd");
    CupsClient client;

    QueueSpec spec;
    spec.deviceURI = "file:///dev/zero";
    spec.description = "Second floor";
    spec.location = "Hall, west";
    spec.options = { { "Duplex", "DuplexNoTumble" }, { "printer-error-policy", "abort-job" } };

    const QueueSnapshot snapshot = QueueAdmin::prepareSet(client, "Office", spec);
    const auto before = snapshot.settings(spec);
    ASSERT_EQ(before.size(), 5u) << describeChecks(before);
    EXPECT_EQ(before[0].value, "file:///dev/null");
    EXPECT_EQ(before[3].value, "None");
    for (const auto& check : before)
        EXPECT_FALSE(check.applied()) << describeChecks(before);

    const int status = runLpadmin(spec.lpadminArguments("Office"));
    const auto after = QueueAdmin::confirmSet(client, "Office", spec, snapshot, status);
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[3].source, "ppd");
    EXPECT_EQ(after[4].source, "ipp");
    for (const auto& check : after)
        EXPECT_TRUE(check.applied()) << describeChecks(after);
}

TEST(QueueAdminSet, AQuotedValueReachesCupsdWholeAndSetsNothingElse)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Plain");
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "Plain", "-o", "printer-is-shared=false" });
    CupsClient client;

    QueueSpec spec;
    spec.options = { { "note-default", "x printer-is-shared=true" }, { "remark-default", "say \"hi\" \\ {it's}" } };
    const QueueSnapshot before = QueueAdmin::prepareSet(client, "Plain", spec);
    const auto after
        = QueueAdmin::confirmSet(client, "Plain", spec, before, runLpadmin(spec.lpadminArguments("Plain")));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(after[0].applied()) << describeChecks(after);
    EXPECT_TRUE(after[1].applied()) << describeChecks(after);
    EXPECT_EQ(client.getPrinterAttributes("Plain", { "printer-is-shared" }).boolean("printer-is-shared"), false);
}

TEST(QueueAdminSet, RefusesEmptySpecsMissingQueuesAndFailedRuns)
{
    PrivateCupsd::shared();
    CupsClient client;
    QueueSpec spec;
    EXPECT_EQ(thrownError([&] { QueueAdmin::prepareSet(client, "Any", spec); }),
        "usage: set needs at least one of -o, -v, -D, -L, -m, -P");
    spec.description = "x";
    EXPECT_EQ(thrownError([&] { QueueAdmin::prepareSet(client, "Missing", spec); }), "failed: no such queue Missing");
    // A failed run is reported before cupsd is asked anything.
    EXPECT_EQ(thrownError([&] { QueueAdmin::confirmSet(client, "Missing", spec, QueueSnapshot(), 1); }),
        "failed: lpadmin exited 1; nothing verified");
}

TEST(QueueAdminSet, AnLpadminThatChangesNothingReadsAsNotApplied)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Stubborn");
    CupsClient client;
    TestSupport::StandInTools standIns;
    standIns.tool("lpadmin", "exit 0");

    QueueSpec spec;
    spec.description = "New text";
    spec.options = { { "printer-error-policy", "abort-job" }, { "NoSuchOption", "1" } };
    const QueueSnapshot before = QueueAdmin::prepareSet(client, "Stubborn", spec);
    const auto after
        = QueueAdmin::confirmSet(client, "Stubborn", spec, before, runLpadmin(spec.lpadminArguments("Stubborn")));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_FALSE(after[0].applied());
    EXPECT_FALSE(after[1].applied());
    ASSERT_TRUE(after[1].value.has_value());
    EXPECT_NE(*after[1].value, "abort-job");
    EXPECT_EQ(after[2].source, "not found");
    EXPECT_FALSE(after[2].applied());
}

TEST(QueueAdminAdd, UserInfoIsComparedWithoutItAndNeverShown)
{
    auto& cupsd = PrivateCupsd::shared();
    CupsClient client;
    struct Case {
        std::string queue;
        std::string uri;
    };
    // cupsd stores these as given and reports them without the user-info.
    const Case cases[] = {
        { "UserOnly", "ipp://scan@127.0.0.1:9/ipp/print" },
        { "OddPassword", "ipp://scan:a?b#c9x@127.0.0.1:9/ipp/print" },
    };
    for (const auto& c : cases) {
        QueueSpec spec;
        spec.deviceURI = c.uri;
        const QueueSpec prepared = QueueAdmin::prepareAdd(client, c.queue, spec, false);
        const auto checks = QueueAdmin::confirmAdded(
            client, c.queue, runLpadmin(QueueAdmin::addArguments(c.queue, prepared)), prepared)
                                .settings(prepared);
        const SettingCheck* uri = checkNamed(checks, "device-uri (-v)");
        ASSERT_NE(uri, nullptr) << c.uri;
        EXPECT_TRUE(uri->applied()) << describeChecks(checks);
        EXPECT_EQ(describeChecks(checks).find("a?b#c9x"), std::string::npos) << describeChecks(checks);
        EXPECT_EQ(cupsd.mustRun("/usr/bin/lpstat", { "-v", c.queue }).message(),
            "device for " + c.queue + ": ipp://127.0.0.1:9/ipp/print");
    }

    // lpadmin repeats a URI it refuses, password and all: its message is masked.
    for (const std::string uri : { "ipp://scan:s3cret@host:notaport/ipp/print", "ipp://scan:s3c/ret@host/ipp/print" }) {
        // A driver that cupsd always has; lpadmin refuses the URI before it looks at the driver.
        const ToolResult result
            = CupsTools::lpadmin({ "-p", "Refused", "-v", uri, "-m", "drv:///sample.drv/deskjet.ppd", "-E" });
        EXPECT_NE(result.status, 0);
        EXPECT_NE(result.logMessage().find("Bad device-uri"), std::string::npos) << result.logMessage();
        EXPECT_EQ(result.logMessage().find("s3c"), std::string::npos) << result.logMessage();
        // The deprecation notice that opens it stays in the log only.
        EXPECT_NE(result.logMessage().find("Printer drivers are deprecated"), std::string::npos);
        EXPECT_EQ(result.message().rfind("lpadmin: Bad device-uri \"ipp://scan:", 0), 0u) << result.message();
    }
}

TEST(QueueAdminAdd, ADriverThatLeavesNoPPDReadsAsNotApplied)
{
    auto& cupsd = PrivateCupsd::shared();
    CupsClient client;
    // IPP Everywhere for a printer that never answers: lpadmin exits 0 and
    // cupsd keeps the queue without a PPD. The wait ends at its limit.
    const TestSupport::StandInPrinter printer(std::nullopt);
    const auto [prepared, status] = addEverywhere(client, "Silent", printer);
    ASSERT_EQ(status, 0);
    int started = 0;
    QueueAdmin::DriverWait wait;
    wait.limit = std::chrono::milliseconds(1500);
    wait.started = [&] { ++started; };
    const auto start = std::chrono::steady_clock::now();
    const auto checks = QueueAdmin::confirmAdded(client, "Silent", status, prepared, wait).settings(prepared);
    EXPECT_GE(std::chrono::steady_clock::now() - start, wait.limit);
    EXPECT_EQ(started, 1);
    const SettingCheck* driver = checkNamed(checks, "driver (-m)");
    ASSERT_NE(driver, nullptr) << describeChecks(checks);
    EXPECT_FALSE(driver->applied());
    EXPECT_EQ(driver->value, std::nullopt);
    EXPECT_FALSE(std::ifstream(cupsd.directory() + "/ppd/Silent.ppd").good());
    // The raw queue is there all the same, and the error says so.
    EXPECT_EQ(CupsTools::run("/usr/bin/lpstat", { "-p", "Silent" }).status, 0);
    EXPECT_EQ(QueueAdmin::addedWithoutDriver("Silent", checks),
        "Silent was added all the same, as a raw queue without a driver, so the name Silent is taken: modify the "
        "queue to choose a driver, or delete it");
    // Not when the driver took, or when no driver was asked for.
    QueueSpec plain;
    plain.deviceURI = "file:///dev/null";
    EXPECT_EQ(
        QueueAdmin::addedWithoutDriver("Silent", QueueSnapshot::load(client, "Silent").settings(plain)), std::nullopt);
    cupsd.addQueueWithPPD("Office", "admin-office.ppd");
    QueueSpec file;
    file.ppdFile = TestSupport::supportFile("PPDs/admin-office.ppd");
    EXPECT_EQ(
        QueueAdmin::addedWithoutDriver("Office", QueueSnapshot::load(client, "Office").settings(file)), std::nullopt);
}

// Modify to IPP Everywhere while the printer never answers: lpadmin exits 0
// and the queue keeps its old PPD, so the driver did not change.
TEST(QueueAdminSet, IPPEverywhereTakesOnlyWithAPPDMadeForIt)
{
    auto& cupsd = PrivateCupsd::shared();
    const TestSupport::StandInPrinter printer(std::nullopt);
    cupsd.addQueueWithPPD("Office", "admin-office.ppd");
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "Office", "-v", printer.uri() });
    CupsClient client;
    QueueSpec spec;
    spec.model = "everywhere";
    const QueueSnapshot before = QueueAdmin::prepareSet(client, "Office", spec);
    const int status = runLpadmin(spec.lpadminArguments("Office"));
    ASSERT_EQ(status, 0);
    QueueAdmin::DriverWait wait;
    wait.limit = std::chrono::milliseconds(1500);
    const auto checks = QueueAdmin::confirmSet(client, "Office", spec, before, status, {}, ErrorKind::failed, wait);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].name, "driver (-m)");
    EXPECT_EQ(checks[0].wanted, "everywhere");
    EXPECT_EQ(checks[0].value, "Admin Office Printer");
    EXPECT_FALSE(checks[0].applied()) << describeChecks(checks);
    std::ifstream ppd(cupsd.directory() + "/ppd/Office.ppd");
    const std::string onDisk((std::istreambuf_iterator<char>(ppd)), std::istreambuf_iterator<char>());
    EXPECT_NE(onDisk.find("*NickName: \"Admin Office Printer\""), std::string::npos);

    // The NickName libcups gives the PPD it makes for such a printer.
    SettingCheck made = checks[0];
    made.value = "Acme Model 9 - IPP Everywhere";
    EXPECT_TRUE(made.applied());
    made.value = std::nullopt;
    EXPECT_FALSE(made.applied());
}

// The checks compare what cupsd stores, not its display texts: an enum reads
// as its number.
TEST(QueueAdminSet, ChecksCompareCupsdsRawValues)
{
    auto& cupsd = PrivateCupsd::shared();
    CupsClient client;
    QueueSpec spec;
    spec.deviceURI = "file:///dev/null";
    spec.options = { { "print-quality-default", "5" }, { "printer-state", "3" } };
    const QueueSpec prepared = QueueAdmin::prepareAdd(client, "Raw", spec, false);
    const auto added
        = QueueAdmin::confirmAdded(client, "Raw", runLpadmin(QueueAdmin::addArguments("Raw", prepared)), prepared)
              .settings(prepared);
    ASSERT_EQ(added.size(), 4u) << describeChecks(added);
    EXPECT_EQ(added[1].value, "5");
    EXPECT_EQ(added[2].value, "3");
    for (const auto& check : added)
        EXPECT_TRUE(check.applied()) << describeChecks(added);

    QueueSpec change;
    change.options = { { "print-quality-default", "3" } };
    const QueueSnapshot before = QueueAdmin::prepareSet(client, "Raw", change);
    EXPECT_EQ(before.settings(change)[0].value, "5");
    const auto after
        = QueueAdmin::confirmSet(client, "Raw", change, before, runLpadmin(change.lpadminArguments("Raw")));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].applied()) << describeChecks(after);
    std::string socket;
    for (const char c : cupsd.socketPath())
        socket += c == '/' ? std::string("%2F") : std::string(1, c);
    const auto witness = CupsTools::run("/usr/bin/ipptool",
        { "-tv", "ipp://" + socket + "/printers/Raw", "get-printer-attributes.test" }, CupsTools::Output::whole);
    EXPECT_NE(witness.message().find("print-quality-default (enum) = draft"), std::string::npos) << witness.message();
}

TEST(QueueAdminSet, AQueueGoneBeforeLpadminIsNotRecreatedAndFailuresCarryTheReason)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Vanishing");
    CupsClient client;
    QueueAdmin::requireExistingQueue(client, "Vanishing");
    cupsd.mustRun(CupsTools::lpadminPath, { "-x", "Vanishing" });
    EXPECT_EQ(
        thrownError([&] { QueueAdmin::requireExistingQueue(client, "Vanishing"); }), "failed: no such queue Vanishing");
    EXPECT_EQ(CupsTools::run("/usr/bin/lpstat", { "-p", "Vanishing" }).status, 1);

    // A modify that lpadmin refuses shows lpadmin's reason, without the notice.
    cupsd.addQueue("Stays");
    QueueSpec spec;
    spec.model = "drv:///sample.drv/no-such-driver.ppd";
    const ToolResult result = CupsTools::lpadmin(spec.lpadminArguments("Stays"));
    ASSERT_NE(result.status, 0);
    EXPECT_EQ(thrownError([&] {
        QueueAdmin::confirmSet(client, "Stays", spec, QueueSnapshot(), result.status, result.message());
    }),
        "failed: lpadmin exited 1; nothing verified: lpadmin: cups-driverd failed to get PPD file - see error_log "
        "for details.");
}

// --- A queue deleted just before lpadmin -p ---

// lpadmin -p creates a queue it does not find: with the queue deleted between
// Tarnel's read and lpadmin, every road that changes an existing queue reports
// that nothing was applied and that the queue there now is new. When cupsd's
// events show that the run itself added it, it is deleted again; when someone
// else added a queue of the name meanwhile, which lpadmin then changed, it
// stays, and the text says how to delete it.
TEST(QueueReplaced, EveryRoadSaysTheQueueIsNewAndNothingApplied)
{
    auto& cupsd = PrivateCupsd::shared();
    CupsClient client;
    const std::string deletedAgain = "Not applied: Front was deleted before lpadmin ran, so lpadmin made a new queue "
                                     "Front, which Tarnel deleted again; nothing of this change reached the queue you "
                                     "were changing";
    struct Road {
        std::string name;
        // The texts the road shows for its changes.
        std::function<std::vector<std::string>()> run;
    };
    const Road roads[] = {
        { "options editor",
            [&] {
                const auto outcome = OptionApplier::apply(
                    client, "Front", { { "PageSize", "Letter", false }, { "copies-default", "2", false } });
                std::vector<std::string> reasons;
                for (const auto& verdict : outcome.readBack)
                    reasons.push_back((verdict.applied ? "applied: " : "") + verdict.reason.value_or(""));
                return reasons;
            } },
        { "quick action",
            [&] {
                const auto outcome = QuickAction::named("duplex").value().run("Front", {}, {}, false, client);
                return std::vector<std::string> { (outcome.succeeded ? "succeeded: " : "")
                    + outcome.message.value_or("") };
            } },
        { "modify",
            [&] {
                QueueSpec spec;
                spec.location = "Hall";
                QueueChangeWatch watch;
                const QueueSnapshot before = QueueAdmin::prepareSet(client, "Front", spec, std::nullopt, &watch);
                const ToolResult result = CupsTools::lpadmin(spec.lpadminArguments("Front"));
                std::string text = thrownError([&] {
                    QueueAdmin::confirmSet(
                        client, "Front", spec, before, result.status, result.message(), {}, {}, &watch);
                });
                EXPECT_FALSE(watch.knows());
                return std::vector<std::string> { text.substr(text.find(':') + 2) };
            } },
    };
    // Someone else's queue, or the one lpadmin made: disabled, without the PPD.
    const auto theirs = [&](const std::string& device) {
        const std::string state = CupsTools::run("/usr/bin/lpstat", { "-p", "-v", "Front" }).message();
        EXPECT_NE(
            state.find("printer Front " + std::string(device.empty() ? "disabled" : "is idle")), std::string::npos)
            << state;
        EXPECT_NE(state.find(device), std::string::npos) << state;
        EXPECT_FALSE(std::ifstream(cupsd.directory() + "/ppd/Front.ppd").good());
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        cupsd.addQueueWithPPD("Front", "quick-ricoh.ppd");
        {
            const TestSupport::StandInTools lpadmin(
                "lpadmin", "/usr/sbin/lpadmin -x \"$2\" || exit 9\nexec /usr/sbin/lpadmin \"$@\"");
            const auto texts = road.run();
            for (const auto& text : texts)
                EXPECT_EQ(text, deletedAgain);
            EXPECT_FALSE(texts.empty());
        }
        EXPECT_FALSE(client.queueExists("Front"));

        cupsd.addQueueWithPPD("Front", "quick-ricoh.ppd");
        {
            const TestSupport::StandInTools lpadmin("lpadmin",
                "/usr/sbin/lpadmin -x \"$2\" || exit 9\n"
                "/usr/sbin/lpadmin -p \"$2\" -E -v socket://other.example:9100 -m raw 2>/dev/null || exit 9\n"
                "exec /usr/sbin/lpadmin \"$@\"");
            const auto texts = road.run();
            const std::string user = Platform::loginName();
            for (const auto& text : texts) {
                EXPECT_EQ(text,
                    "Not applied: Front was deleted before lpadmin ran, and cupsd reports that someone else added "
                    "Front again meanwhile (Printer \"Front\" deleted by \""
                        + user + "\". New printer \"Front\" added by \"" + user + "\". Printer \"Front\" modified by \""
                        + user
                        + "\".): the queue Front there now (without its driver) may be theirs, changed by lpadmin; "
                          "nothing of this change reached the queue you were changing");
            }
            EXPECT_FALSE(texts.empty());
        }
        theirs("socket://other.example:9100");
        cupsd.mustRun(CupsTools::lpadminPath, { "-x", "Front" });
    }

    // Without cupsd's events, nothing tells whose the new queue is: it stays.
    cupsd.addQueueWithPPD("Front", "quick-ricoh.ppd");
    {
        const TestSupport::StandInTools lpadmin(
            "lpadmin", "/usr/sbin/lpadmin -x \"$2\" || exit 9\nexec /usr/sbin/lpadmin \"$@\"");
        QueueSpec spec;
        spec.location = "Hall";
        const QueueSnapshot before = QueueAdmin::prepareSet(client, "Front", spec);
        const ToolResult result = CupsTools::lpadmin(spec.lpadminArguments("Front"));
        EXPECT_EQ(thrownError(
                      [&] { QueueAdmin::confirmSet(client, "Front", spec, before, result.status, result.message()); }),
            "failed: Not applied: Front was deleted before lpadmin ran, so lpadmin made a new queue Front (stopped, "
            "rejecting jobs, without its driver); nothing of this change reached the queue you were changing. Unless "
            "someone else added the new Front, delete it: Delete Printer… on Front, or /usr/sbin/lpadmin -x Front");
    }
    theirs("");
    cupsd.mustRun(CupsTools::lpadminPath, { "-x", "Front" });

    // Without a deletion, the same roads find the queue they read before.
    cupsd.addQueueWithPPD("Front", "quick-ricoh.ppd");
    QueueSpec spec;
    spec.location = "Hall";
    const QueueSnapshot before = QueueAdmin::prepareSet(client, "Front", spec);
    const auto after = QueueAdmin::confirmSet(
        client, "Front", spec, before, CupsTools::lpadmin(spec.lpadminArguments("Front")).status);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].applied()) << describeChecks(after);
    EXPECT_EQ(QueueSnapshot::replacedQueue("Front", before, QueueSnapshot::load(client, "Front")), std::nullopt);
}

// A queue deleted and added again while the user had it open: every road
// that was given the queue it was opened on refuses the new one before
// anything runs.
TEST(QueueReplaced, ARoadOpenedOnTheOldQueueRefusesTheNewOne)
{
    auto& cupsd = PrivateCupsd::shared();
    CupsClient client;
    cupsd.addQueueWithPPD("Reborn", "quick-ricoh.ppd");
    const auto opened = QueueSnapshot::Opened::of(
        client.getPrinterAttributes("Reborn", { "printer-uuid" }), "it was opened", "Again.");
    ASSERT_TRUE(opened);
    cupsd.mustRun(CupsTools::lpadminPath, { "-x", "Reborn" });
    cupsd.addQueueWithPPD("Reborn", "quick-ricoh.ppd");
    const std::string refused = "failed: Not applied: Reborn was deleted and added again since it was opened, so "
                                "nothing was changed on the new queue Reborn. Again.";

    QueueSpec spec;
    spec.location = "Hall";
    EXPECT_EQ(thrownError([&] { QueueAdmin::prepareSet(client, "Reborn", spec, opened); }), refused);
    EXPECT_EQ(thrownError([&] {
        OptionApplier::apply(client, "Reborn", { { "Duplex", "DuplexNoTumble", false } }, opened);
    }),
        refused);
    for (const char* action : { "duplex", "default" }) {
        EXPECT_EQ(thrownError([&] { QuickAction::named(action).value().run("Reborn", {}, {}, false, client, opened); }),
            refused)
            << action;
    }
    // Nothing reached the new queue.
    const IPPGroup now = client.getPrinterAttributes("Reborn", { "printer-location" });
    EXPECT_EQ(now.string("printer-location").value_or(""), "");
    EXPECT_EQ(QueueSnapshot::load(client, "Reborn").ppd->option("Duplex")->defaultChoice, "None");
    EXPECT_NE(client.getDefaultPrinter(), std::optional<std::string>("Reborn"));

    // The queue it was opened on passes.
    const auto same = QueueSnapshot::Opened::of(client.getPrinterAttributes("Reborn", { "printer-uuid" }), "", "");
    EXPECT_NO_THROW(QueueAdmin::prepareSet(client, "Reborn", spec, same));
    cupsd.mustRun(CupsTools::lpadminPath, { "-x", "Reborn" });
}

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

// cupsd answers an IPP Everywhere add or modify at once and makes the PPD
// afterwards from the printer's answer; the confirm steps wait for it.
TEST(QueueAdminEverywhere, AddAndModifyWaitForCupsdToMakeThePPD)
{
    auto& cupsd = PrivateCupsd::shared();
    const TestSupport::StandInPrinter printer(std::chrono::milliseconds(800));
    // libcups names the PPD it makes "<model> - IPP Everywhere".
    const auto everywhere = [](const std::optional<std::string>& nickName) {
        return nickName && nickName->ends_with(" - IPP Everywhere");
    };
    CupsClient client;
    int started = 0;
    QueueAdmin::DriverWait wait;
    wait.started = [&] { ++started; };

    const auto [prepared, status] = addEverywhere(client, "Everywhere", printer);
    ASSERT_EQ(status, 0);
    const auto added = QueueAdmin::confirmAdded(client, "Everywhere", status, prepared, wait).settings(prepared);
    const SettingCheck* driver = checkNamed(added, "driver (-m)");
    ASSERT_NE(driver, nullptr) << describeChecks(added);
    EXPECT_TRUE(driver->applied()) << describeChecks(added);
    EXPECT_TRUE(everywhere(driver->value)) << describeChecks(added);
    EXPECT_EQ(started, 1);
    EXPECT_GE(printer.requestCount(), 1u);
    EXPECT_NE(
        fileText(cupsd.directory() + "/ppd/Everywhere.ppd").find("*NickName: \"" + driver->value.value_or("?") + "\""),
        std::string::npos);
    EXPECT_NE(cupsd.mustRun("/usr/bin/lpoptions", { "-p", "Everywhere", "-l" }).message().find("cupsPrintQuality"),
        std::string::npos);

    // A queue with another driver keeps its PPD until cupsd has made the new one.
    cupsd.addQueueWithPPD("Office", "admin-office.ppd");
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "Office", "-v", printer.uri() });
    QueueSpec modify;
    modify.model = "everywhere";
    const QueueSnapshot before = QueueAdmin::prepareSet(client, "Office", modify);
    const int modified = runLpadmin(modify.lpadminArguments("Office"));
    ASSERT_EQ(modified, 0);
    const auto checks = QueueAdmin::confirmSet(client, "Office", modify, before, modified, {}, ErrorKind::failed, wait);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].applied()) << describeChecks(checks);
    EXPECT_TRUE(everywhere(checks[0].value)) << describeChecks(checks);
    EXPECT_EQ(started, 2);
    EXPECT_NE(
        fileText(cupsd.directory() + "/ppd/Office.ppd").find("*NickName: \"" + checks[0].value.value_or("?") + "\""),
        std::string::npos);
    // The new driver's options, not the old one's.
    const std::string options = cupsd.mustRun("/usr/bin/lpoptions", { "-p", "Office", "-l" }).message();
    EXPECT_NE(options.find("cupsPrintQuality"), std::string::npos) << options;
    EXPECT_EQ(options.find("Duplex"), std::string::npos) << options;
}
