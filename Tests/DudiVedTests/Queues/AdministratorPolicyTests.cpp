// The IPP requests Tarnel sends itself, against a cupsd with Debian's stock
// policy: administrative operations only for the members of SystemGroup, who
// prove who they are with the socket's peer credentials (root with the local
// certificate as well).
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Queues/JobActions.h"
#include "DudiVed/Queues/PrinterActions.h"
#include "Support/EnvironmentVariable.h"
#include "Support/PrivateCupsd.h"
#include "Support/RunAsUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>

using namespace DudiVed;
using namespace TestSupport;

namespace {

// Accounts every Debian system has: daemon (group daemon) is made an
// administrator, nobody is not.
const char* const administrator = "daemon";
const char* const outsider = "nobody";

class AdministratorPolicy : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        cupsd = std::make_unique<PrivateCupsd>(PreparedQueues {}, AccessPolicy::stock(std::string("root ") + "daemon"));
    }
    static void TearDownTestSuite() { cupsd.reset(); }

    void SetUp() override
    {
        for (const char* user : { administrator, outsider }) {
            if (const auto reason = cannotRunAs(user))
                GTEST_SKIP() << "cannot run requests as " << user << ": " << *reason;
        }
    }

    static std::string describe(const ActionOutcome& outcome)
    {
        return std::string(outcome.succeeded ? "ok" : "failed") + " | " + outcome.command + " | "
            + outcome.message.value_or("");
    }

    // The outcome of the work, run as `user` with a client of its own.
    static std::string as(const std::string& user, const std::function<ActionOutcome(CupsClient&)>& work)
    {
        const std::string socket = cupsd->socketPath();
        const auto run = [&] {
            CupsClient client(socket);
            return describe(work(client));
        };
        return user == "root" ? run() : runAsUser(user, run);
    }

    static std::string jobsOn(const std::string& queue)
    {
        return cupsd->mustRun("/usr/bin/lpstat", { "-o", queue }).message();
    }

    // Whether cupsd's access log has a request of `operation` by `user` that
    // it answered with HTTP 200 and `status`.
    static bool logged(const std::string& user, const std::string& operation, const std::string& status)
    {
        const std::regex line(" - " + user + R"( \[[^\]]*\] "POST [^"]*" 200 [0-9]+ )" + operation + " " + status);
        return std::regex_search(cupsd->accessLog(), line);
    }

    static inline std::unique_ptr<PrivateCupsd> cupsd;
};

TEST_F(AdministratorPolicy, AdministratorsAndRootActOverIPP)
{
    for (const std::string user : { administrator, "root" }) {
        SCOPED_TRACE(user);
        cupsd->addQueue("Q1");
        cupsd->addQueue("-Q2");
        cupsd->pause("Q1");
        cupsd->submitJob("Q1");
        const int moved = cupsd->submitJob("Q1");
        const std::string id = std::to_string(moved);

        // Names beginning with "-" go by IPP rather than by the CUPS tools.
        EXPECT_EQ(
            as(user, [](CupsClient& client) { return QueueActions::perform(PrinterAction::pause, "-Q2", client); }),
            "ok | IPP Pause-Printer -Q2 | ");
        EXPECT_NE(
            cupsd->mustRun("/usr/bin/lpstat", { "-p" }).message().find("printer -Q2 disabled"), std::string::npos);
        EXPECT_EQ(
            as(user, [&](CupsClient& client) { return QueueActions::perform(JobAction::move("-Q2"), moved, client); }),
            "ok | IPP CUPS-Move-Job " + id + " -Q2 | ");
        EXPECT_NE(cupsd->mustRun("/usr/bin/lpstat", { "-o" }).message().find("-Q2-" + id), std::string::npos);
        EXPECT_EQ(
            as(user, [&](CupsClient& client) { return QueueActions::perform(JobAction::cancel(), moved, client); }),
            "ok | IPP Cancel-Job " + id + " | ");
        EXPECT_EQ(
            as(user, [](CupsClient& client) { return QueueActions::perform(PrinterAction::resume, "-Q2", client); }),
            "ok | IPP Resume-Printer -Q2 | ");
        EXPECT_EQ(
            as(user,
                [](CupsClient& client) { return QueueActions::perform(PrinterAction::cancelAllJobs, "Q1", client); }),
            "ok | IPP Cancel-Jobs Q1 | ");
        EXPECT_EQ(jobsOn("Q1"), "");
        EXPECT_TRUE(logged(user, "Cancel-Jobs", "successful-ok")) << cupsd->accessLog();
        EXPECT_TRUE(logged(user, "Pause-Printer", "successful-ok")) << cupsd->accessLog();
        cupsd->clear();
    }
}

TEST_F(AdministratorPolicy, OthersStillGetThePermissionError)
{
    cupsd->addQueue("Q1");
    cupsd->pause("Q1");
    cupsd->submitJob("Q1");
    // A check of the set-up, not of Tarnel: the private cupsd runs the stock
    // policy, under which the CUPS tools refuse the outsider too. So the
    // refusal below is that policy's answer, not one Tarnel's request earned.
    const std::string tool = runAsUser(outsider, [] {
        const auto result = CupsTools::run(CupsTools::cancelPath, { "-a", "Q1" });
        return std::to_string(result.status) + " " + result.message();
    });
    ASSERT_NE(tool.rfind("0 ", 0), 0U) << "the set-up is not the stock policy: " << tool;

    const std::string outcome = as(
        outsider, [](CupsClient& client) { return QueueActions::perform(PrinterAction::cancelAllJobs, "Q1", client); });
    EXPECT_EQ(outcome, "failed | IPP Cancel-Jobs Q1 | HTTP 403 Forbidden from cupsd for POST /printers/Q1");
    EXPECT_NE(jobsOn("Q1"), "");
    cupsd->clear();
}

// An administrator who reads German: the tools answer in English whatever the
// user's language, so a refusal is still known as one and its words as the
// library expects them.
TEST_F(AdministratorPolicy, ToolsAnswerTheSameUnderAGermanLocale)
{
    const std::filesystem::path locales = std::filesystem::path(testing::TempDir()) / "tarnel-locales";
    std::filesystem::create_directories(locales);
    const bool made = [&] {
        try {
            return CupsTools::run(
                "/usr/bin/localedef", { "-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string() })
                .succeeded();
        } catch (const std::exception&) {
            return false;
        }
    }();
    if (!made) GTEST_SKIP() << "cannot make the de_DE.UTF-8 locale here";
    std::filesystem::permissions(locales,
        std::filesystem::perms::all & ~std::filesystem::perms::others_write & ~std::filesystem::perms::group_write);
    EnvironmentVariable path("LOCPATH", locales.string());
    EnvironmentVariable lang("LANG", std::string("de_DE.UTF-8"));
    EnvironmentVariable all("LC_ALL", std::string("de_DE.UTF-8"));
    EnvironmentVariable language("LANGUAGE", std::string("de"));
    cupsd->addQueue("Q1");

    const std::vector<std::string> change { "-p", "Q1", "-L", "Flur" };
    // Whether this machine's CUPS speaks German at all: the same refusal with
    // the user's locale left to the tool.
    const std::string german = runAsUser(outsider, [&] {
        std::vector<std::string> arguments { "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8", "LOCPATH=" + locales.string(),
            CupsTools::lpadminPath };
        arguments.insert(arguments.end(), change.begin(), change.end());
        return CupsTools::run("/usr/bin/env", arguments).message();
    });
    if (german.find("Forbidden") != std::string::npos) GTEST_SKIP() << "this CUPS has no German messages: " << german;

    const std::string refused = runAsUser(outsider, [&] {
        const ToolResult result = CupsTools::lpadmin(change);
        return std::string(result.failureKind() == ErrorKind::permission ? "permission" : "other") + " | "
            + result.message();
    });
    EXPECT_EQ(refused.rfind("permission | ", 0), 0U) << refused << " (German: " << german << ")";
    EXPECT_NE(refused.find("Forbidden"), std::string::npos) << refused;
    cupsd->clear();
}

} // namespace
