// What reaches the CUPS tools from the user: a value with a line break or
// another control character never runs a tool, whichever road it takes
// (add, modify, option defaults, quick actions, a reason), with printers.conf
// and the queue's PPD on disk as witness; a device-URI password with blanks
// stays masked in lpadmin's message.
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Options/OptionApplier.h"
#include "DudiVed/Queues/QueueAdmin.h"
#include "DudiVed/Queues/QuickActions.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace DudiVed;

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Joins the text of every file in the server root's ppd directory, so one search covers the PPD of
// each queue; directory_iterator throws if that directory is missing.
std::string everyPPD()
{
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(Platform::cupsServerRoot() + "/ppd"))
        text += fileText(entry.path().string());
    return text;
}

} // namespace

// Sends a value holding a control character down each road by which user text becomes a CUPS tool
// argument, then stops cupsd and checks that nothing of it reached printers.conf, a PPD or
// lpoptions.
TEST(ToolInput, ControlCharactersNeverReachPrintersConfOrAPPD)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueueWithPPD("office", "options-office.ppd");
    cupsd.addQueueWithPPD("xerox", "quick-xerox.ppd");
    CupsClient client;

    // The description tries to close the queue's block in printers.conf and open a new queue named
    // ghost, which would outlive a restart if it were written as is.
    const std::string ghost = "Front desk\n</Printer>\n<Printer ghost>\nDeviceURI file:///dev/null\nState Idle\n"
                              "Accepting Yes";
    // Starts with a line break, then adds PPD lines declaring an option named Injected, so any PPD
    // that took it whole would list that option.
    const std::string injectedOption = "\n*OpenUI *Injected/Injected: PickOne\n*DefaultInjected: Yes\n"
                                       "*Injected Yes/Yes: \"\"\n*CloseUI: *Injected";
    // Turns the spec into lpadmin arguments for an existing queue and runs the tool directly,
    // without the prepareAdd step that the add road goes through.
    const auto modify
        = [](const std::string& queue, QueueSpec spec) { CupsTools::lpadmin(spec.lpadminArguments(queue)); };
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    // One road per input path; the tab road shows that a control character other than a line break
    // is refused as well.
    const Road roads[] = {
        { "add with a description",
            [&] {
                QueueSpec spec;
                spec.deviceURI = "file:///dev/null";
                spec.description = ghost;
                CupsTools::lpadmin(
                    QueueAdmin::addArguments("front", QueueAdmin::prepareAdd(client, "front", spec, false)));
            } },
        { "modify the description",
            [&] {
                QueueSpec spec;
                spec.description = ghost;
                modify("office", spec);
            } },
        { "modify the location",
            [&] {
                QueueSpec spec;
                spec.location = "Room 2\r\nDenyUser root";
                modify("office", spec);
            } },
        { "modify the device URI",
            [&] {
                QueueSpec spec;
                spec.deviceURI = "file:///dev/null\nDenyUser root";
                modify("office", spec);
            } },
        { "an IPP default",
            [&] {
                OptionApplier::apply(
                    client, "office", { { "job-hold-until-default", "no-hold\nDenyUser root", false } });
            } },
        { "a custom string of the PPD",
            [&] {
                OptionApplier::apply(client, "office", { { "JobLabel", "Custom.x" + injectedOption, false } });
            } },
        { "a tab in a custom string",
            [&] {
                OptionApplier::apply(client, "office", { { "JobLabel", "Custom.x\ty", false } });
            } },
        { "a quick-action code",
            [&] {
                QuickAction::named("usercode")->run("xerox", "alice" + injectedOption, std::nullopt, false, client);
            } },
        { "a reason", [&] { CupsTools::disable("office", "gone\nDenyUser root"); } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // thrownError already fails the test at this line when a road throws nothing, so every
        // road must throw; the if only guards the empty optional, and the error must be a usage
        // error with the control-character wording.
        if (const auto error = DudiVedTests::thrownError(road.run)) {
            EXPECT_TRUE(error->as<TarnelError::Usage>()) << error->description();
            EXPECT_NE(
                error->description().find("can’t contain line breaks or other control characters"), std::string::npos)
                << error->description();
        }
    }

    // cupsd writes printers.conf when it stops; after a restart it has only
    // the queues it had.
    cupsd.stop();
    // After the stop, printers.conf must hold no ghost block, no DenyUser line, no description of
    // front, and no Stopped state that the disable road would have left on office.
    const std::string printersConf = fileText(Platform::cupsServerRoot() + "/printers.conf");
    EXPECT_EQ(printersConf.find("ghost"), std::string::npos) << printersConf;
    EXPECT_EQ(printersConf.find("DenyUser"), std::string::npos) << printersConf;
    EXPECT_EQ(printersConf.find("Front desk"), std::string::npos) << printersConf;
    EXPECT_EQ(printersConf.find("Stopped"), std::string::npos) << printersConf;
    // Neither the custom-string road nor the quick-action road may leave the Injected option in
    // any queue's PPD.
    EXPECT_EQ(everyPPD().find("Injected"), std::string::npos);
    // After the restart only queues that cupsd kept are there: office stays, while front and ghost
    // must not exist.
    cupsd.start();
    EXPECT_FALSE(client.queueExists("ghost"));
    EXPECT_FALSE(client.queueExists("front"));
    EXPECT_TRUE(client.queueExists("office"));
    // JobLabel must still be listed, which shows that lpoptions read the PPD; only then does the
    // missing Injected line prove anything.
    const ToolResult options = CupsTools::run("/usr/bin/lpoptions", { "-p", "office", "-l" });
    const std::string listed(options.standardOutput.begin(), options.standardOutput.end());
    EXPECT_EQ(listed.find("Injected"), std::string::npos) << listed;
    EXPECT_NE(listed.find("JobLabel"), std::string::npos) << listed;
}

// Masking is checked twice: first on a shell script that mimics lpadmin's device-URI error, then
// on the real lpadmin, with passwords holding a space, a tab or a quote.
TEST(ToolInput, APasswordWithBlanksStaysMaskedInLpadminsMessage)
{
    TestSupport::PrivateCupsd::shared();
    // The tab password is refused before any tool runs, so the catch below expects that case and
    // only that case.
    for (const std::string password : { "open sesame", "open\tsesame", "1234 5678", "a\" b" }) {
        SCOPED_TRACE(password);
        const std::string uri = "ipp://alice:" + password + "@192.0.2.1/ipp/print";
        ToolResult result;
        try {
            // With sh -c, "lpadmin" fills $0 and the URI fills $1, so the script prints the URI
            // unchanged into a message shaped like lpadmin's and exits with 1.
            result = CupsTools::run(
                "/bin/sh", { "-c", "printf 'lpadmin: Bad device-uri \"%s\".\\n' \"$1\" >&2; exit 1", "lpadmin", uri });
        } catch (const TarnelError&) {
            // A tab is refused before anything runs; nothing to mask then.
            EXPECT_NE(password.find('\t'), std::string::npos);
            continue;
        }
        // Only the password part becomes a bullet; the user name before it and the host and path
        // after it stay readable, so the message still points at the right printer.
        const std::string message = result.message();
        EXPECT_EQ(message.find("sesame"), std::string::npos) << message;
        EXPECT_EQ(message.find("5678"), std::string::npos) << message;
        EXPECT_NE(message.find("ipp://alice:\u2022"), std::string::npos) << message;
        EXPECT_NE(message.find("@192.0.2.1/ipp/print"), std::string::npos) << message;
    }

    // The real lpadmin, with a password that holds a blank.
    const ToolResult result = CupsTools::lpadmin(
        { "-p", "lab", "-E", "-v", "ipp://alice:open sesame@192.0.2.1/ipp/print", "-m", "raw", "-D", "x\"y" });
    // Both the message and the log message are searched, so neither one may show the password.
    const std::string message = result.message() + "\n" + result.logMessage();
    EXPECT_EQ(message.find("sesame"), std::string::npos) << message;
    EXPECT_NE(message.find("ipp://alice:\u2022"), std::string::npos) << message;
}
