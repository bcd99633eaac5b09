// Running quick actions on fixture queues of a private cupsd: the applied
// profile and changes, the read-back, unavailable actions, user codes and the
// default printer.
#include "DudiVed/Queues/QuickActions.h"

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DudiVed;
using TestSupport::PrivateCupsd;

namespace {

// The masked form of a four-character secret code: the display command writes this same UTF-8
// sequence once per character in place of the code, so "Custom.1234" is shown as "Custom."
// followed by four of them.
const std::string bullets4 = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

// Looks the action up by exact id and runs it on a live queue with a fresh CupsClient. value()
// throws std::bad_optional_access for an id outside the catalogue, so a misspelt id fails the test
// loudly instead of running nothing.
QuickActionOutcome run(const std::string& id, const std::string& queue, std::optional<std::string> value = std::nullopt,
    std::optional<std::string> second = std::nullopt, bool clearing = false)
{
    CupsClient client;
    return QuickAction::named(id).value().run(queue, value, second, clearing, client);
}

std::string unavailableReason(const std::string& id, const std::string& queue,
    std::optional<std::string> value = std::nullopt, std::optional<std::string> second = std::nullopt,
    bool clearing = false)
{
    // Only QuickActionUnavailable is caught here; any other exception propagates and fails the
    // test.
    try {
        run(id, queue, value, second, clearing);
    } catch (const QuickActionUnavailable& unavailable) {
        return unavailable.reason;
    }
    // A run that returns normally yields this marker, so the comparison fails with a readable
    // value instead of an empty reason.
    return "(ran)";
}

// Flattens changes to key=value texts in their order and drops the secret flag, so they compare
// directly against the expected option lists and the -o arguments of the command.
std::vector<std::string> describe(const std::vector<OptionChange>& changes)
{
    std::vector<std::string> texts;
    for (const auto& change : changes)
        texts.push_back(change.key + "=" + change.value);
    return texts;
}

// Reads the queue's driver context back from cupsd through a new client, so assertions see what
// cupsd stored, not what the outcome reports.
DriverContext reload(const std::string& queue)
{
    CupsClient client;
    return DriverContext::load(client, queue);
}

} // namespace

TEST(QuickActionRun, AppliesTheResolvedProfileAndVerifiesEveryChange)
{
    // Every fixture queue a case uses is added with its PPD before any action runs on it.
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("RicohModel", "quick-ricoh-mc251fw.ppd");
    cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
    cupsd.addQueueWithPPD("HP", "quick-hp.ppd");
    cupsd.addQueueWithPPD("Generic", "quick-generic.ppd");
    cupsd.addQueueWithPPD("Plain", "quick-plain.ppd");
    cupsd.addQueueWithPPD("Xerox", "quick-xerox.ppd");

    struct Case {
        const char* queue;
        const char* action;
        const char* profile;
        std::vector<std::string> changes;
    };
    // A colour action also sets the IPP colour mode that jobs ask for.
    const std::vector<Case> cases = {
        { "RicohModel", "bw", "ricoh-m-c251fw", { "HQColorMode=BW", "print-color-mode-default=monochrome" } },
        { "RicohModel", "color", "ricoh-m-c251fw", { "HQColorMode=COLOR", "print-color-mode-default=color" } },
        { "RicohModel", "duplex", "ricoh-m-c251fw", { "Duplex=DuplexNoTumble" } },
        { "RicohModel", "simplex", "ricoh-m-c251fw", { "Duplex=None" } },
        { "RicohModel", "letter", "ricoh-m-c251fw", { "PageSize=Letter" } },
        { "Ricoh", "bw", "ricoh", { "ColorModel=Gray", "print-color-mode-default=monochrome" } },
        { "Ricoh", "letter", "ricoh", { "PageSize=Letter", "RIPaperPolicy=NearestSizeAdjust" } },
        { "Ricoh", "duplex", "ricoh", { "Duplex=DuplexNoTumble" } },
        { "HP", "bw", "hp", { "HPColorMode=grayscale", "print-color-mode-default=monochrome" } },
        { "HP", "color", "hp", { "HPColorMode=colorsmart", "print-color-mode-default=color" } },
        { "HP", "duplex", "generic", { "Duplex=DuplexNoTumble" } },
        { "Generic", "color", "generic", { "ColorModel=RGB", "print-color-mode-default=color" } },
        { "Generic", "letter", "generic", { "PageSize=Letter" } },
        { "Xerox", "bw", "xerox", { "XROutputColor=PrintAsGrayscale", "print-color-mode-default=monochrome" } },
        // No PPD option for colour: the IPP job-template default.
        { "Plain", "bw", "generic", { "print-color-mode-default=monochrome" } },
        { "Plain", "color", "generic", { "print-color-mode-default=color" } },
    };
    // The cases run in order against the same queues, so each queue keeps the defaults set by the
    // cases before it; the checks after the loop depend on that order.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + c.action);
        const auto outcome = run(c.action, c.queue);
        // The expected command is lpadmin -p <queue> with one -o per change in the profile's
        // order; for the two-change letter case that gives "-o PageSize=Letter -o
        // RIPaperPolicy=NearestSizeAdjust".
        std::string command = std::string("/usr/sbin/lpadmin -p ") + c.queue;
        for (const auto& change : c.changes)
            command += " -o " + change;
        EXPECT_EQ(outcome.command, command);
        EXPECT_TRUE(outcome.succeeded);
        // A success carries no message; if one appears anyway, it is streamed into the failure
        // output.
        EXPECT_FALSE(outcome.message) << outcome.message.value_or("");
        // ASSERT ends this case before profile is dereferenced when it is empty.
        ASSERT_TRUE(outcome.profile);
        EXPECT_EQ(outcome.profile->id(), c.profile);
        EXPECT_EQ(describe(outcome.changes), c.changes);
        // ASSERT keeps the index loop inside both vectors: there is one read-back per change, in
        // the same order, each confirmed with no note.
        ASSERT_EQ(outcome.readBack.size(), c.changes.size());
        for (std::size_t i = 0; i < outcome.readBack.size(); ++i) {
            EXPECT_EQ(outcome.readBack[i], (OptionReadBack { outcome.changes[i].key, true, std::nullopt }));
        }
    }
    // The read-back is the queue as cupsd now reports it.
    const auto ricoh = reload("Ricoh");
    // The "Ricoh" queue ran bw, letter and duplex in that order, so its PPD keeps ColorModel=Gray
    // from bw and the paper policy from letter.
    EXPECT_EQ(ricoh.ppd->option("RIPaperPolicy")->defaultChoice, "NearestSizeAdjust");
    EXPECT_EQ(ricoh.ppd->option("ColorModel")->defaultChoice, "Gray");
    // "Plain" ran bw and then color, so the IPP default reads color, the later of the two.
    EXPECT_EQ(reload("Plain").attributes->string("print-color-mode-default"), "color");
}

TEST(QuickActionRun, SetsAndClearsAUserCodeWithTheCodeMasked)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
    cupsd.addQueueWithPPD("RicohModel", "quick-ricoh-mc251fw.ppd");
    // The catalogue action is kept to read the stored code back from reloaded contexts.
    const auto usercode = QuickAction::named("usercode").value();

    const auto set = run("usercode", "Ricoh", "1234");
    EXPECT_TRUE(set.succeeded) << set.message.value_or("");
    // The command masks the secret value after "Custom.", while the changes keep the real code
    // together with its secret flag; the enable flag is never secret.
    EXPECT_EQ(set.command, "/usr/sbin/lpadmin -p Ricoh -o RIEnableUserCode=True -o RIUserCode=Custom." + bullets4);
    EXPECT_EQ(set.changes,
        (std::vector<OptionChange> { { "RIEnableUserCode", "True", false }, { "RIUserCode", "Custom.1234", true } }));
    EXPECT_EQ(set.readBack.size(), 2u);
    // currentCode returns the bare code, with the "Custom." prefix of the reloaded PPD default
    // stripped.
    EXPECT_EQ(usercode.currentCode(reload("Ricoh")), "1234");

    // Clearing ignores the typed values.
    const auto cleared = run("usercode", "Ricoh", "999", "7", true);
    EXPECT_TRUE(cleared.succeeded) << cleared.message.value_or("");
    EXPECT_EQ(cleared.command, "/usr/sbin/lpadmin -p Ricoh -o RIEnableUserCode=False -o RIUserCode=None");
    EXPECT_EQ(describe(cleared.changes), (std::vector<std::string> { "RIEnableUserCode=False", "RIUserCode=None" }));
    // After clearing, the user-code option's default is None, so no current code is read.
    EXPECT_FALSE(usercode.currentCode(reload("Ricoh")));

    // The model profile has no user code; the Ricoh profile after it does.
    const auto model = run("usercode", "RicohModel", "55");
    EXPECT_TRUE(model.succeeded) << model.message.value_or("");
    // The outcome names the profile that supplied the mapping, which is not the one that matched
    // first.
    EXPECT_EQ(model.profile->id(), "ricoh");
    EXPECT_EQ(usercode.currentCode(reload("RicohModel")), "55");
}

TEST(QuickActionRun, AppliesTheSecondValueOfAProfileThatHasOne)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("Xerox", "quick-xerox.ppd");
    const auto usercode = QuickAction::named("usercode").value();

    // The second argument feeds the profile's second input, which adds a third change.
    const auto set = run("usercode", "Xerox", "alice", "42");
    EXPECT_TRUE(set.succeeded) << set.message.value_or("");
    EXPECT_EQ(set.profile->id(), "xerox");
    // Text parameters are not secret: the command shows the values.
    EXPECT_EQ(set.command,
        "/usr/sbin/lpadmin -p Xerox -o XRAccountingSystem=XSA -o AcctUserID=Custom.alice -o "
        "AcctAccountID=Custom.42");
    // One read-back per change: the accounting system, the user ID and the account ID.
    EXPECT_EQ(set.readBack.size(), 3u);
    const auto context = reload("Xerox");
    EXPECT_EQ(usercode.currentCode(context), "alice");
    EXPECT_EQ(usercode.currentSecondValue(context), "42");

    // Clearing needs no first value; it still resets all three options to None, whatever second
    // value is passed.
    const auto cleared = run("usercode", "Xerox", std::nullopt, "42", true);
    EXPECT_TRUE(cleared.succeeded) << cleared.message.value_or("");
    EXPECT_EQ(describe(cleared.changes),
        (std::vector<std::string> { "XRAccountingSystem=None", "AcctUserID=None", "AcctAccountID=None" }));
    EXPECT_FALSE(usercode.currentCode(reload("Xerox")));
}

TEST(QuickActionRun, UnavailableActionsThrowBeforeAnyToolRuns)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("HP", "quick-hp.ppd");
    cupsd.addQueueWithPPD("Canon", "quick-canon.ppd");
    cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
    cupsd.addQueueWithPPD("Plain", "quick-plain.ppd");
    cupsd.addQueue("Raw");
    // Any lpadmin run leaves a mark.
    const TestSupport::StandInTools lpadmin(
        "lpadmin", "touch \"$(dirname \"$0\")/ran\"\nexec /usr/sbin/lpadmin \"$@\"\n");

    // Each case throws during resolution: a reason the profile declares itself, one that also
    // covers the clearing form, a second value the profile does not take, a clearing form no
    // profile maps, and a PPD keyword the queue lacks.
    EXPECT_EQ(unavailableReason("usercode", "HP", "1234"), "HP drivers have no accounting code option");
    EXPECT_EQ(unavailableReason("usercode", "Canon", std::nullopt, std::nullopt, true),
        "Canon department IDs are set by the Canon driver, not the PPD");
    EXPECT_EQ(unavailableReason("usercode", "Ricoh", "12", "34"), "Ricoh takes one value for usercode, not two");
    EXPECT_EQ(unavailableReason("color", "Ricoh", std::nullopt, std::nullopt, true),
        "Not available for RICOH IM C3000 PS (no driver profile maps color-clear)");
    EXPECT_EQ(
        unavailableReason("duplex", "Plain"), "Not available for Generic Plain Printer (no Duplex=DuplexNoTumble)");
    // A queue without a PPD is resolved on its printer attributes alone.
    EXPECT_EQ(unavailableReason("color", "Raw"), "Not available for Local Raw Printer (no ColorModel=CMYK)");

    // A queue that does not exist: the attribute request's error.
    if (const auto error = DudiVedTests::thrownError([&] { run("color", "Nowhere"); })) {
        EXPECT_TRUE(error->isNotFound()) << error->description();
    }
    // None of the calls above reached lpadmin, including the lookup of the missing queue.
    EXPECT_FALSE(std::filesystem::exists(lpadmin.path() + "/ran"));

    // The stand-in itself works: a real run leaves the mark.
    EXPECT_TRUE(run("bw", "HP").succeeded);
    // The mark now exists, which shows the earlier absence was not the script failing to write it.
    EXPECT_TRUE(std::filesystem::exists(lpadmin.path() + "/ran"));
}

TEST(QuickActionRun, MakesTheQueueTheServerDefault)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Office");
    cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");

    for (const char* queue : { "Office", "Ricoh" }) {
        SCOPED_TRACE(queue);
        // The typed values and the clearing flag are passed only to show that the default action
        // ignores them; the command is lpadmin -d <queue> alone.
        const auto outcome = run("default", queue, "ignored", "ignored", true);
        EXPECT_EQ(outcome.command, std::string("/usr/sbin/lpadmin -d ") + queue);
        EXPECT_TRUE(outcome.succeeded) << outcome.message.value_or("");
        EXPECT_FALSE(outcome.message);
        // No profile, no option changes and no read-back: setting the default printer bypasses
        // driver resolution entirely.
        EXPECT_FALSE(outcome.profile);
        EXPECT_TRUE(outcome.readBack.empty());
        EXPECT_TRUE(outcome.changes.empty());
        CupsClient client;
        // The server default is checked right after each run, so it follows the loop, first
        // "Office" and then "Ricoh".
        EXPECT_EQ(client.getDefaultPrinter(), queue);
    }
    // lpadmin's own failure is the outcome's message.
    const auto missing = run("default", "Nowhere");
    EXPECT_FALSE(missing.succeeded);
    EXPECT_EQ(missing.command, "/usr/sbin/lpadmin -d Nowhere");
    EXPECT_FALSE(missing.message.value_or("").empty());
}

TEST(QuickActionRun, AnUnconfirmedChangeFailsWithoutShowingTheQueuesCode)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
    // A different custom code is stored first, so the change that never gets applied leaves an old
    // value that can be reported.
    cupsd.mustRun(CupsTools::lpadminPath, { "-p", "Ricoh", "-o", "RIUserCode=Custom.5678" });
    // lpadmin takes only the first change.
    const TestSupport::StandInTools lpadmin("lpadmin", "exec /usr/sbin/lpadmin \"$1\" \"$2\" \"$3\" \"$4\"\n");

    const auto outcome = run("usercode", "Ricoh", "1234");
    EXPECT_FALSE(outcome.succeeded);
    // The reason shows the code still stored on the queue, masked the same way as in the command,
    // so neither the old code nor the typed one appears in it.
    const std::string reason = "Not applied: still Custom." + bullets4;
    EXPECT_EQ(outcome.message, reason);
    // Each change is confirmed on its own: the applied first change passes, and only the dropped
    // one carries the reason.
    EXPECT_EQ(outcome.readBack,
        (std::vector<OptionReadBack> { { "RIEnableUserCode", true, std::nullopt }, { "RIUserCode", false, reason } }));
    // The typed code appears nowhere in the command, because the secret value is masked there.
    EXPECT_EQ(outcome.command.find("1234"), std::string::npos);
}

TEST(QuickActionRun, AFailedLpadminIsAnOutcome)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueueWithPPD("Ricoh", "quick-ricoh.ppd");
    {
        // The script writes one line to stderr and exits with status 1 without changing anything.
        const TestSupport::StandInTools lpadmin("lpadmin", "echo 'lpadmin: Unable to change Ricoh' >&2\nexit 1\n");
        const auto outcome = run("letter", "Ricoh");
        EXPECT_FALSE(outcome.succeeded);
        // That stderr text becomes the outcome's message, and every change's read-back is marked
        // unconfirmed with the same text.
        EXPECT_EQ(outcome.message, "lpadmin: Unable to change Ricoh");
        EXPECT_EQ(outcome.readBack,
            (std::vector<OptionReadBack> { { "PageSize", false, "lpadmin: Unable to change Ricoh" },
                { "RIPaperPolicy", false, "lpadmin: Unable to change Ricoh" } }));
        EXPECT_EQ(outcome.command, "/usr/sbin/lpadmin -p Ricoh -o PageSize=Letter -o RIPaperPolicy=NearestSizeAdjust");
    }
    {
        // With no output to report, the message falls back to the exit status, here 3.
        const TestSupport::StandInTools lpadmin("lpadmin", "exit 3\n");
        const auto outcome = run("duplex", "Ricoh");
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.message, "lpadmin exited 3");
    }
}
