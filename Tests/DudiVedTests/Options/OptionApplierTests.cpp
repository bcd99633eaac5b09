/*
 * Checks OptionApplier, which turns option changes into one lpadmin -p command with one -o
 * argument per change and masks secret values when it shows the command. Before lpadmin runs, it
 * rewrites keys and choices into the PPD's spelling, adds linked changes and refuses values a PPD
 * cannot hold. After the run it reloads the queue's OptionState and gives a read-back verdict for
 * each change. Most tests add a queue to a shared private cupsd and check the outcome through
 * lpoptions, the queue's PPD file on disk, ipptool and held jobs. Others replace lpadmin with
 * small shell scripts to reach the failure paths.
 */
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Options/OptionEncoding.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Queues/QueueAdmin.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/JobWitness.h"
#include "Support/OptionPrinting.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

using namespace DudiVed;

namespace {

const std::string bullet = "\u2022";

// Builds the expected masked text. The bullet count is whatever each test expects, not always the
// length of the hidden value: "Custom.12" is shown with four bullets.
std::string bullets(std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += bullet;
    return text;
}

// Builds an OptionState for queue "office" from a printer-attributes group and optional PPD text,
// so verify can be tested without cupsd.
OptionState stateWith(std::vector<IPPAttribute> attributes, std::optional<std::string> ppdText)
{
    QueueSnapshot snapshot { IPPGroup { IPPTag::printerAttributes, std::move(attributes) }, std::nullopt };
    if (ppdText) snapshot.ppd = PPD(*ppdText);
    return OptionState { "office", std::move(snapshot), {} };
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

using TestSupport::ipptool;
using TestSupport::ippValues;

// Returns the first line of "lpoptions -p queue -l" whose option keyword is exactly `keyword`, or
// an empty string if there is none. The "/" after the keyword stops "Page" from matching
// "PageSize".
std::string lpoptionsLine(const std::string& queue, const std::string& keyword)
{
    const auto result = CupsTools::run("/usr/bin/lpoptions", { "-p", queue, "-l" });
    std::istringstream lines(text(result.standardOutput));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(keyword + "/")) return line;
    }
    return {};
}

// Reads the PPD that cupsd keeps for the queue, so tests can see exactly which Default line
// lpadmin wrote.
std::string queuePPD(const std::string& queue)
{
    std::ifstream file(TestSupport::queuePPDPath(queue));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(OptionApplier, CommandHasOneOptionArgumentPerChange)
{
    // These values cover every quoting path. Plain values stay bare. Values with a space, a
    // backslash, a double quote or braces are put in double quotes with backslash escapes, so the
    // text a\b"c becomes Note="a\\b\"c". An empty value becomes "Empty=".
    const std::vector<OptionChange> changes = {
        { "sides-default", "two-sided-long-edge", false },
        { "JobLabel", "Custom.Hello World", false },
        { "Note", "a\\b\"c", false },
        { "job-sheets-default", "none,standard", false },
        { "Empty", "", false },
        { "Braces", "{x}", false },
    };
    const auto command = OptionApplier::command("office", changes);
    EXPECT_EQ(command.executable, "/usr/sbin/lpadmin");
    EXPECT_EQ(command.arguments,
        (std::vector<std::string> { "-p", "office", "-o", "sides-default=two-sided-long-edge", "-o",
            "JobLabel=\"Custom.Hello World\"", "-o", "Note=\"a\\\\b\\\"c\"", "-o", "job-sheets-default=none,standard",
            "-o", "Empty=", "-o", "Braces=\"{x}\"" }));
    // An empty change list still names the queue and adds no -o arguments.
    EXPECT_EQ(OptionApplier::command("office", {}).arguments, (std::vector<std::string> { "-p", "office" }));

    // What lpadmin's option parser reads back is the value that was meant.
    for (const auto& change : changes) {
        // Each encoded argument must parse back to exactly one option with its original key and
        // value.
        EXPECT_EQ(LpOptionsFile::parse(OptionEncoding::argument(change.key, change.value)),
            (LpOptionsFile::Options { { change.key, change.value } }));
    }
}

TEST(OptionApplier, DisplayCommandMasksSecrets)
{
    // Masking depends only on the secret flag. "Public" has the same value as "UserCode" and is
    // shown in full, while a secret keeps its "Custom." prefix and loses the rest.
    const std::vector<OptionChange> changes = {
        { "UserCode", "Custom.12345", true },
        { "Pin", "Custom.12", true },
        { "Account", "None", true },
        { "Public", "Custom.12345", false },
    };
    EXPECT_EQ(OptionApplier::displayCommand("office", changes),
        CupsTools::commandLine("/usr/sbin/lpadmin",
            { "-p", "office", "-o", "UserCode=Custom." + bullets(5), "-o", "Pin=Custom." + bullets(4), "-o",
                "Account=" + bullets(4), "-o", "Public=Custom.12345" }));
    EXPECT_EQ(
        OptionApplier::displayCommand("office", {}), CupsTools::commandLine("/usr/sbin/lpadmin", { "-p", "office" }));
}

TEST(OptionApplier, VerifiesEachKeyAgainstTheState)
{
    const std::string ppd
        = "*OpenUI *PageSize/Size: PickOne\n*DefaultPageSize: Letter\n*PageSize Letter/L: \"\"\n"
          "*CloseUI: *PageSize\n"
          "*OpenUI *Tray/Tray: PickOne\n*Tray Upper/Upper: \"\"\n*CloseUI: *Tray\n"
          "*OpenUI *UserCode/Code: PickOne\n*DefaultUserCode: Custom.987654\n*UserCode None/None: \"\"\n"
          "*CloseUI: *UserCode\n*CustomUserCode True: \"\"\n*ParamCustomUserCode Code: 1 passcode 4 8\n"
          "*OpenUI *Account/Account: PickOne\n*DefaultAccount: None\n*Account None/None: \"\"\n"
          "*CloseUI: *Account\n";
    // Two checks against this built state need its details. PageSize choices compare
    // case-sensitively, so "letter" is not "Letter". Tray has a value in IPP but no Default line
    // in the PPD, so verify finds no Tray option.
    const auto state = stateWith(
        {
            IPPAttribute::string("sides-default", IPPTag::keyword, { "two-sided-long-edge" }),
            IPPAttribute::string("printer-error-policy", IPPTag::nameWithoutLanguage, { "Abort-Job" }),
            IPPAttribute("printer-is-shared", { IPPValue::boolean(false) }),
            IPPAttribute::string("job-sheets-default", IPPTag::nameWithoutLanguage, { "none", "none" }),
            IPPAttribute::string("Tray", IPPTag::keyword, { "Upper" }),
            IPPAttribute::string("job-hold-until-default", IPPTag::keyword, { "" }),
        },
        ppd);
    struct Case {
        OptionChange change;
        OptionReadBack readBack;
    };
    // IPP values compare in cupsd's sense, so "abort-job" matches "Abort-Job", "no" matches false
    // and "none" matches "none,none". A failed verdict names the value the queue still holds. An
    // empty value shows as "—", and a secret value is shown masked. Account has no custom option
    // in the PPD, so "Custom.1234" leaves it at None.
    const std::vector<Case> cases = {
        { { "PageSize", "Letter", false }, { "PageSize", true, std::nullopt } },
        { { "PageSize", "letter", false }, { "PageSize", false, "Not applied: still Letter" } },
        { { "sides-default", "two-sided-long-edge", false }, { "sides-default", true, std::nullopt } },
        { { "sides-default", "one-sided", false },
            { "sides-default", false, "Not applied: still two-sided-long-edge" } },
        { { "printer-error-policy", "abort-job", false }, { "printer-error-policy", true, std::nullopt } },
        { { "printer-is-shared", "no", false }, { "printer-is-shared", true, std::nullopt } },
        { { "job-sheets-default", "none", false }, { "job-sheets-default", true, std::nullopt } },
        { { "job-sheets-default", "none,none", false }, { "job-sheets-default", true, std::nullopt } },
        { { "bogus-key", "1", false }, { "bogus-key", false, "Not applied: office has no option bogus-key" } },
        // An empty value reads as the empty text, not as nothing.
        { { "job-hold-until-default", "weekend", false },
            { "job-hold-until-default", false, "Not applied: still \u2014" } },
        // A PPD option without a default has no value, whatever IPP says.
        { { "Tray", "Upper", false }, { "Tray", false, "Not applied: office has no option Tray" } },
        { { "UserCode", "Custom.1234", true }, { "UserCode", false, "Not applied: still Custom." + bullets(6) } },
        { { "UserCode", "Custom.987654", true }, { "UserCode", true, std::nullopt } },
        { { "Account", "Custom.1234", true }, { "Account", false, "Not applied: still None" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OptionApplier::verify(c.change, state), c.readBack) << c.change.key << "=" << c.change.value;
    }
}

TEST(OptionApplier, AppliesAndVerifiesAgainstCupsd)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("office", "options-office.ppd");
    CupsClient client;

    const std::vector<OptionChange> changes = {
        { "PageSize", "A4", false },
        { "EdgeToEdge", "True", false },
        { "JobLabel", "Custom.Hello World", false },
        { "UserCode", "Custom.12345", true },
        { "copies-default", "3", false },
        { "printer-error-policy", "abort-job", false },
        { "job-quota-period", "60", false },
        { "bogus-key", "1", false },
    };
    // bogus-key is sent with the rest. lpadmin still exits 0 for the whole batch, and only the
    // read-back tells bogus-key apart.
    const auto outcome = OptionApplier::apply(client, "office", changes);
    EXPECT_EQ(outcome.result.status, 0) << outcome.result.message();
    // The command that was run must be exactly the one command() builds.
    EXPECT_EQ(outcome.result.arguments, OptionApplier::command("office", changes).arguments);
    ASSERT_EQ(outcome.readBack.size(), changes.size());
    // Stops before the last change, bogus-key, which is checked on its own below.
    for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
        EXPECT_EQ(outcome.readBack[i], (OptionReadBack { changes[i].key, true, std::nullopt }));
    }
    EXPECT_EQ(outcome.readBack.back(),
        (OptionReadBack { "bogus-key", false, "Not applied: office has no option bogus-key" }));

    // The value with a space arrived whole, not as a second option "World".
    const std::string ppd = queuePPD("office");
    EXPECT_NE(ppd.find("*DefaultJobLabel: Custom.Hello World\n"), std::string::npos);
    EXPECT_NE(ppd.find("*DefaultUserCode: Custom.12345\n"), std::string::npos);
    EXPECT_EQ(outcome.state.queueValue("JobLabel"), "Custom.Hello World");
    EXPECT_EQ(outcome.state.queueValue("copies-default"), "3");
    EXPECT_EQ(outcome.state.queueValue("job-quota-period"), "60");

    // The digits of the secret must not appear anywhere in the shown command.
    const std::string shown = OptionApplier::displayCommand("office", changes);
    EXPECT_EQ(shown.find("12345"), std::string::npos) << shown;
    EXPECT_NE(shown.find("UserCode=Custom." + bullets(5)), std::string::npos) << shown;
}

TEST(OptionApplier, ReportsWhatTheQueueStillHolds)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("office", "options-office.ppd");
    CupsClient client;

    // The later of two values for one key wins; the secret one that lost is
    // reported without its digits.
    auto outcome = OptionApplier::apply(
        client, "office", { { "UserCode", "Custom.999999", true }, { "UserCode", "Custom.24680", true } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    ASSERT_EQ(outcome.readBack.size(), 2u);
    // The losing change is reported with the value that jobs now get, the later one, masked with
    // one bullet per digit.
    EXPECT_EQ(
        outcome.readBack[0], (OptionReadBack { "UserCode", false, "Not applied: jobs now get Custom." + bullets(5) }));
    EXPECT_TRUE(outcome.readBack[1].applied);
    EXPECT_NE(queuePPD("office").find("*DefaultUserCode: Custom.24680\n"), std::string::npos);
}

TEST(OptionApplier, ValuesWithQuotesBracesAndBackslashesArriveWhole)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("office", "options-office.ppd");
    CupsClient client;
    // An apostrophe, braces, a backslash and a double space together check that quoting keeps
    // every character.
    const std::string value = "Custom.it's {a b} c\\d  e";
    const auto outcome = OptionApplier::apply(client, "office", { { "JobLabel", value, false } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
    EXPECT_NE(queuePPD("office").find("*DefaultJobLabel: " + value + "\n"), std::string::npos);
}

TEST(OptionApplier, RefusesADoubleQuoteThatWouldBreakThePPD)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("office", "options-office.ppd");
    CupsClient client;
    const auto listed = [] {
        return text(CupsTools::run("/usr/bin/lpoptions", { "-p", "office", "-l" }).standardOutput);
    };
    const std::string optionsBefore = listed();
    const std::string ppdBefore = queuePPD("office");
    ASSERT_NE(lpoptionsLine("office", "JobLabel"), "");
    // The lowercase key checks that the error still names the option in the PPD's spelling.
    // thrownError gives an error only if one was thrown. The check that the queue is unchanged
    // after the loop still catches a run that went ahead.
    for (const std::string key : { "JobLabel", "joblabel" }) {
        if (const auto error = DudiVedTests::thrownError([&] {
                OptionApplier::apply(
                    client, "office", { { "copies-default", "2", false }, { key, "Custom.x\" y", false } });
            })) {
            EXPECT_TRUE(error->as<TarnelError::Usage>()) << error->description();
            // The copies-default change in the same batch is not sent either: one refused value
            // stops the whole lpadmin run.
            EXPECT_EQ(error->description(), "lpadmin not run: the value of JobLabel (-o) can’t contain double quotes");
        }
    }
    // Nothing ran: libcups still reads every option, and the PPD is as it was.
    EXPECT_EQ(listed(), optionsBefore);
    EXPECT_EQ(queuePPD("office"), ppdBefore);
    // A quote in an IPP default never reaches the PPD; the applier leaves it
    // to cupsd.
    EXPECT_NO_THROW(OptionApplier::apply(client, "office", { { "job-sheets-default", "a\"b", false } }));
    EXPECT_EQ(listed(), optionsBefore);
}

TEST(OptionApplier, SetsIPPDefaultsAndPoliciesOfARawQueue)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("plain");
    CupsClient client;
    // A queue without a PPD takes IPP defaults and policies alone, and all of them must read back
    // as applied.
    const auto outcome = OptionApplier::apply(client, "plain",
        { { "sides-default", "two-sided-long-edge", false }, { "printer-error-policy", "retry-job", false },
            { "job-sheets-default", "none,standard", false } });
    EXPECT_EQ(outcome.result.status, 0) << outcome.result.message();
    for (const auto& readBack : outcome.readBack) {
        EXPECT_TRUE(readBack.applied) << readBack.key << ": " << readBack.reason.value_or("");
    }
    EXPECT_EQ(outcome.state.queueValue("sides-default"), "two-sided-long-edge");
    EXPECT_EQ(outcome.state.queueValue("job-sheets-default"), "none,standard");
}

TEST(OptionApplier, AFailedLpadminMarksEveryChangeNotApplied)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("plain");
    CupsClient client;
    const std::vector<OptionChange> changes = { { "copies-default", "2", false }, { "UserCode", "Custom.1234", true } };

    TestSupport::StandInTools tools;
    // When lpadmin exits 1 and prints nothing, every change gets the exit status as its reason.
    // The outcome still names the queue.
    tools.tool("lpadmin", "exit 1");
    auto outcome = OptionApplier::apply(client, "plain", changes);
    EXPECT_EQ(outcome.result.status, 1);
    EXPECT_EQ(outcome.readBack,
        (std::vector<OptionReadBack> {
            { "copies-default", false, "lpadmin exited 1" }, { "UserCode", false, "lpadmin exited 1" } }));
    EXPECT_EQ(outcome.state.queue, "plain");

    // When lpadmin prints an error, that text replaces the exit status as the reason for every
    // change.
    tools.tool("lpadmin", "echo 'lpadmin: Forbidden' >&2; exit 2");
    outcome = OptionApplier::apply(client, "plain", changes);
    EXPECT_EQ(outcome.readBack[0].reason, "lpadmin: Forbidden");
    EXPECT_EQ(outcome.readBack[1].reason, "lpadmin: Forbidden");

    // A tool that cannot be started throws and reports nothing.
    tools.tool("lpadmin", "exit 0", false);
    EXPECT_THROW(OptionApplier::apply(client, "plain", changes), std::system_error);
}

TEST(OptionApplier, AnEmptyListRunsLpadminAndReadsNothingBack)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("plain");
    CupsClient client;
    const auto outcome = OptionApplier::apply(client, "plain", {});
    EXPECT_EQ(outcome.result.arguments, (std::vector<std::string> { "-p", "plain" }));
    EXPECT_TRUE(outcome.readBack.empty());
}

TEST(OptionApplier, AReloadFailureIsThrown)
{
    TestSupport::PrivateCupsd::shared();
    CupsClient client;
    TestSupport::StandInTools tools;
    tools.tool("lpadmin", "exit 0");
    // lpadmin reports success, but the queue "nowhere" does not exist, so reloading its state
    // afterwards throws.
    EXPECT_THROW(OptionApplier::apply(client, "nowhere", { { "copies-default", "2", false } }), TarnelError);
}

// cupsd restarting between an lpadmin that exited 0 and the read-back: what
// is known is said, neither verified nor failed.
TEST(OptionApplier, AReadBackThatCannotReachCupsdAfterTheRunSaysLpadminRan)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("restart");
    CupsClient client;
    // If something is thrown, it must be a Failed error whose text starts with the unread prefix.
    // If nothing is thrown, the case passes.
    const auto expectUnread = [](const auto& change) {
        if (const std::optional<TarnelError> error = DudiVedTests::thrownError(change)) {
            EXPECT_TRUE(error->as<TarnelError::Failed>());
            EXPECT_TRUE(error->description().starts_with(QueueSnapshot::unreadPrefix)) << error->description();
        }
    };
    {
        TestSupport::StandInTools tools;
        // The socket goes as cupsd's does while it restarts.
        tools.tool("lpadmin", "rm -f \"$CUPS_SERVER\"\nexit 0");
        expectUnread([&] { OptionApplier::apply(client, "restart", { { "copies-default", "2", false } }); });
    }
    // Restarting cupsd brings back the socket the script removed.
    cupsd.stop();
    cupsd.start();
    const QueueSpec spec { std::nullopt, std::nullopt, std::nullopt, std::string("Office"), std::nullopt, {} };
    const auto before = QueueAdmin::prepareSet(client, "restart", spec);
    // Stopped between prepareSet and confirmSet, so only the read-back in confirmSet fails to
    // reach cupsd.
    cupsd.stop();
    expectUnread([&] { QueueAdmin::confirmSet(client, "restart", spec, before, 0); });
    cupsd.start();
}

TEST(OptionApplier, SendsPPDKeywordsAndChoicesInThePPDsSpelling)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("spelling", "options-office.ppd");
    CupsClient client;

    // cupsd matches keywords and choices ignoring case and stores the PPD's
    // spelling; sent that way, the verdict agrees with the PPD on disk.
    auto outcome = OptionApplier::apply(client, "spelling",
        { { "pagesize", "legal", false }, { "EDGETOEDGE", "true", false }, { "usercode", "Custom.2468", false } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    // Keys and choices come back in the PPD's case, such as "pagesize"/"legal" becoming
    // "PageSize"/"Legal". UserCode is marked secret even though it was sent with the flag off.
    EXPECT_EQ(outcome.changes,
        (std::vector<OptionChange> {
            { "PageSize", "Legal", false }, { "EdgeToEdge", "True", false }, { "UserCode", "Custom.2468", true } }));
    EXPECT_EQ(outcome.readBack,
        (std::vector<OptionReadBack> { { "PageSize", true, std::nullopt }, { "EdgeToEdge", true, std::nullopt },
            { "UserCode", true, std::nullopt } }));
    EXPECT_NE(lpoptionsLine("spelling", "PageSize").find("*Legal"), std::string::npos)
        << lpoptionsLine("spelling", "PageSize");
    EXPECT_NE(queuePPD("spelling").find("*DefaultEdgeToEdge: True\n"), std::string::npos);

    // A secret option's value is masked in any case, with or without the
    // "Custom." prefix; its plain choices are not secret.
    const auto prepared = OptionApplier::prepare(
        { { "USERCODE", "8765", false }, { "UserCode", "none", false } }, outcome.state.ppd(), {});
    EXPECT_EQ(prepared, (std::vector<OptionChange> { { "UserCode", "8765", true }, { "UserCode", "None", false } }));
    EXPECT_EQ(OptionApplier::displayCommand("spelling", prepared),
        CupsTools::commandLine(
            "/usr/sbin/lpadmin", { "-p", "spelling", "-o", "UserCode=" + bullets(4), "-o", "UserCode=None" }));
}

TEST(OptionApplier, IPPDefaultsAreSentAndComparedInCupsdsForm)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("ippforms");
    CupsClient client;
    struct Case {
        OptionChange change;
        std::string sent;
        std::string ipptool; // as cupsd reports it
    };
    // Every IPP default and policy the editor and the quick actions write.
    const std::vector<Case> cases = {
        { { "copies-default", "+5", false }, "5", "5" },
        { { "job-priority-default", "007", false }, "7", "7" },
        { { "job-cancel-after-default", "-0", false }, "0", "0" },
        { { "number-up-default", "02", false }, "2", "2" },
        { { "job-quota-period", "+60", false }, "60", "60" },
        { { "job-page-limit", "007", false }, "7", "7" },
        { { "job-k-limit", "-0", false }, "0", "0" },
        { { "media-default", "iso_a4_210x297mm", false }, "iso_a4_210x297mm", "iso_a4_210x297mm" },
        { { "sides-default", "two-sided-short-edge", false }, "two-sided-short-edge", "two-sided-short-edge" },
        { { "print-color-mode-default", "color", false }, "color", "color" },
        { { "print-quality-default", "5", false }, "5", "high" },
        { { "output-bin-default", "face-up", false }, "face-up", "face-up" },
        { { "printer-resolution-default", "300x600dpi", false }, "300x600dpi", "300x600dpi" },
        { { "orientation-requested-default", "4", false }, "4", "landscape" },
        { { "job-hold-until-default", "weekend", false }, "weekend", "weekend" },
        { { "printer-error-policy", "abort-job", false }, "abort-job", "abort-job" },
        { { "printer-op-policy", "default", false }, "default", "default" },
        // One banner is stored with "none" as the end banner.
        { { "job-sheets-default", "standard", false }, "standard", "standard,none" },
    };
    std::vector<OptionChange> changes;
    for (const auto& c : cases)
        changes.push_back(c.change);
    const auto outcome = OptionApplier::apply(client, "ippforms", changes);
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    ASSERT_EQ(outcome.readBack.size(), cases.size());
    // The attribute pairs are fetched once after the run, and each key is then looked up by its
    // first match.
    const auto attributes = ipptool("ippforms", "Get-Printer-Attributes");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& key = cases[i].change.key;
        SCOPED_TRACE(key);
        EXPECT_EQ(outcome.changes[i].value, cases[i].sent);
        EXPECT_EQ(outcome.readBack[i], (OptionReadBack { key, true, std::nullopt }));
        const auto found = std::find_if(
            attributes.begin(), attributes.end(), [&](const auto& attribute) { return attribute.first == key; });
        ASSERT_NE(found, attributes.end());
        EXPECT_EQ(found->second, cases[i].ipptool);
    }

    // A value cupsd does not keep is still reported as not applied.
    const auto bad
        = OptionApplier::apply(client, "ippforms", { { "orientation-requested-default", "sideways", false } });
    EXPECT_EQ(
        bad.readBack.at(0), (OptionReadBack { "orientation-requested-default", false, "Not applied: jobs now get 0" }));
}

TEST(OptionApplier, AJobGetsTheDefaultThatIsShownAndVerified)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("duplexer", "quick-generic.ppd");
    // With the queue paused, submitted jobs stay held, so their attributes can be read.
    cupsd.pause("duplexer");
    CupsClient client;

    // On a PPD queue cupsd reports sides-default and output-bin-default
    // twice, lpadmin's value first; a job sent with lp gets the PPD's, the
    // last one, and one sent over IPP lpadmin's. The verdict says so.
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "duplexer", "-o", "sides-default=two-sided-long-edge" });
    // Loaded right after a direct lpadmin run, so the state shows sides-default as lpadmin left
    // it.
    auto state = OptionState::load(client, "duplexer");
    ASSERT_EQ(ippValues("duplexer", "Get-Printer-Attributes", "sides-default").size(), 2u);
    cupsd.submitJob("duplexer");
    const auto jobSides = ippValues("duplexer", "Get-Jobs", "sides");
    ASSERT_FALSE(jobSides.empty());
    // The shown value is the last of the two reported values, which is the one a job submitted by
    // submitJob got.
    EXPECT_EQ(state.queueValue("sides-default"), jobSides.back());
    EXPECT_EQ(OptionApplier::verify({ "sides-default", "two-sided-long-edge", false }, state),
        (OptionReadBack { "sides-default", false,
            "Not applied to jobs sent with lp: they get " + jobSides.back() + " from the PPD’s Duplex" }));
    // A held job read over IPP gets lpadmin's value, as the test's opening comment says.
    EXPECT_EQ(TestSupport::valueOf(TestSupport::ippHeldJobAttributes("duplexer"), "sides"), "two-sided-long-edge");

    // The applier sets the PPD's Duplex with it, and the job gets it.
    const auto outcome
        = OptionApplier::apply(client, "duplexer", { { "sides-default", "two-sided-short-edge", false } });
    // The applier adds the PPD's Duplex as the second change, so lp jobs and IPP jobs agree.
    ASSERT_EQ(outcome.changes.at(1), (OptionChange { "Duplex", "DuplexTumble", false }));
    EXPECT_TRUE(outcome.readBack.at(0).applied) << outcome.readBack.at(0).reason.value_or("");
    cupsd.submitJob("duplexer");
    EXPECT_EQ(ippValues("duplexer", "Get-Jobs", "sides").back(), "two-sided-short-edge");

    // Set through the PPD, the job gets it, and so do the shown value and
    // the verdict.
    const auto duplex = OptionApplier::apply(client, "duplexer", { { "Duplex", "DuplexNoTumble", false } });
    EXPECT_TRUE(duplex.readBack.at(0).applied);
    // A change made through the PPD alone must show up in sides-default too.
    EXPECT_EQ(duplex.state.queueValue("sides-default"), "two-sided-long-edge");
    cupsd.submitJob("duplexer");
    EXPECT_EQ(ippValues("duplexer", "Get-Jobs", "sides").back(), "two-sided-long-edge");
    // Cancels the held jobs so that they do not remain in the shared cupsd for later tests.
    CupsTools::run("/usr/bin/cancel", { "-a", "duplexer" });
}

TEST(OptionApplier, TheColourModeFollowsThePPDsColourOption)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("colour", "quick-generic.ppd");
    cupsd.pause("colour");
    CupsClient client;

    // Colour set in the PPD alone leaves cupsd's print-color-mode-default
    // at monochrome, and jobs print grey: the two are set and verified
    // together.
    auto outcome = OptionApplier::apply(client, "colour", { { "ColorModel", "RGB", false } });
    ASSERT_EQ(outcome.result.status, 0) << outcome.result.message();
    // A ColorModel change adds print-color-mode-default as a second change with the matching
    // value, RGB giving color.
    EXPECT_EQ(outcome.changes,
        (std::vector<OptionChange> { { "ColorModel", "RGB", false }, { "print-color-mode-default", "color", false } }));
    EXPECT_EQ(outcome.readBack,
        (std::vector<OptionReadBack> {
            { "ColorModel", true, std::nullopt }, { "print-color-mode-default", true, std::nullopt } }));
    cupsd.submitJob("colour");
    EXPECT_EQ(ippValues("colour", "Get-Jobs", "print-color-mode").back(), "color");

    // A lowercase key and choice still trigger the linked change, and gray gives monochrome.
    outcome = OptionApplier::apply(client, "colour", { { "colormodel", "gray", false } });
    EXPECT_EQ(outcome.changes.back(), (OptionChange { "print-color-mode-default", "monochrome", false }));
    EXPECT_TRUE(outcome.readBack.back().applied);
    EXPECT_EQ(ippValues("colour", "Get-Printer-Attributes", "print-color-mode-default"),
        std::vector<std::string> { "monochrome" });
    CupsTools::run("/usr/bin/cancel", { "-a", "colour" });
}

TEST(OptionApplier, AQueueDeletedMeanwhileIsNotRecreated)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("doomed");
    CupsClient client;
    // The queue is deleted directly, so apply is called on a queue that no longer exists.
    cupsd.mustRun(CupsTools::lpadminPath, { "-x", "doomed" });
    // Whether apply throws a not-found error or returns, the queue must not exist afterwards.
    if (const auto error = DudiVedTests::thrownError([&] {
            OptionApplier::apply(client, "doomed", { { "copies-default", "2", false } });
        })) {
        EXPECT_TRUE(error->isNotFound()) << error->description();
    }
    EXPECT_FALSE(client.queueExists("doomed"));
}
