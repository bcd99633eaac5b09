/*
 * Checks the lpoptions reader in four ways: how it splits option text into name/value pairs, how
 * it merges the Dest and Default lines for one queue, where it finds the user's file and what it
 * gives when it cannot read it, and which default destination it picks. The later tests run the
 * real lpoptions and lpstat against a shared private cupsd and require the reader to agree with
 * them. HOME, LPDEST and PRINTER are changed only through scoped variables. The server-side
 * lpoptions file these tests write is removed afterwards so that later tests start without it.
 */
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionState.h"
#include "Support/EnvironmentVariable.h"
#include "Support/PrivateCupsd.h"
#include "Support/UserOverride.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DudiVed;
using Options = LpOptionsFile::Options;

TEST(LpOptionsFile, ParsesOptionTexts)
{
    struct Case {
        std::string text;
        Options options;
    };
    const std::vector<Case> cases = {
        { "", {} },
        { " \t\n ", {} },
        { "copies=2 collate sides=one-sided copies=3",
            { { "copies", "3" }, { "collate", "true" }, { "sides", "one-sided" } } },
        { "job-sheets='none,standard'", { { "job-sheets", "none,standard" } } },
        { "media=\"A4 Borderless\"", { { "media", "A4 Borderless" } } },
        { "a\\ b=1", { { "a\\", "true" }, { "b", "1" } } },
        { "x=a\\ b", { { "x", "a b" } } },
        { "x=\"say \\\"hi\\\"\"", { { "x", "say \"hi\"" } } },
        { "x={a b}", { { "x", "{a b}" } } },
        { "x=} y", { { "x", "} y" } } },
        { "x={a {b c} d} y=2", { { "x", "{a {b c} d}" }, { "y", "2" } } },
        { "x='a\"b' y=\"c'd\"", { { "x", "a\"b" }, { "y", "c'd" } } },
        { "x=\"open to the end", { { "x", "open to the end" } } },
        { "x=a\\", { { "x", "a\\" } } },
        { "x=a\\\r\nb y", { { "x", "a\r\nb" }, { "y", "true" } } },
        { "x=a\\\nb\r\ny", { { "x", "a\nb" }, { "y", "true" } } },
        { "x=a\vy=b\fz", { { "x", "a" }, { "y", "b" }, { "z", "true" } } },
        { "x=", { { "x", "" } } },
        { "=5", { { "", "5" } } },
        { "x=a\u00A0y=b", { { "x", "a\u00A0y=b" } } },
        { "x=a\tb\u2003c", { { "x", "a" }, { "b\u2003c", "true" } } },
        { "\"q\"=1", { { "\"q\"", "1" } } },
        { "x=caf\u00E9 y=\\\u00E9", { { "x", "caf\u00E9" }, { "y", "\u00E9" } } },
    };
    // Streaming c.text names the failing input, since the cases share one test.
    for (const auto& c : cases)
        EXPECT_EQ(LpOptionsFile::parse(c.text), c.options) << c.text;
}

TEST(LpOptionsFile, MergesEveryLineOfTheQueue)
{
    struct Case {
        std::string text;
        Options options;
    };
    // Dest and Default match in any case, and so does the queue name, but "office/mono" is an
    // instance and does not count as "office". Options of later matching lines override earlier
    // ones. CR and CRLF end a line but U+2028 does not, so in that case "Dest other copies=9" is
    // read as more options of the office line and copies becomes 9. A line whose first word is
    // another keyword, such as "Printer", or that names no options adds nothing.
    const std::vector<Case> cases = {
        { "Default office\nDest office sides=two-sided-long-edge\n", { { "sides", "two-sided-long-edge" } } },
        { "Dest office copies=2 media=A4\nDest office copies=3\n", { { "copies", "3" }, { "media", "A4" } } },
        { "Dest Office copies=2\n", { { "copies", "2" } } },
        { "dest office copies=2\nDEFAULT office media=A4", { { "copies", "2" }, { "media", "A4" } } },
        { "Dest office/mono copies=2\n", {} },
        { "Dest office  copies=2\n", { { "copies", "2" } } },
        { "  Dest   office   copies=2 sides=one-sided", { { "copies", "2" }, { "sides", "one-sided" } } },
        { "Dest other copies=9\r\nDest office copies=2\r\n", { { "copies", "2" } } },
        { "Dest other copies=9\rDest office copies=2", { { "copies", "2" } } },
        { "Dest office copies=2\u2028Dest other copies=9", { { "copies", "9" }, { "other", "true" } } },
        { "Dest\toffice\vcopies=2 # a note\n", { { "copies", "2" } } },
        // Only the first "#" is looked at, as CUPS does.
        { "Dest office title=a\\#b # note", { { "title", "a#b" }, { "#", "true" }, { "note", "true" } } },
        { "# Dest office copies=2\nDest\nDest office", {} },
        { "Default office copies=1 media=A4", { { "copies", "1" }, { "media", "A4" } } },
        { "Printer office copies=2", {} },
        { "Dest office copies=2\tcollate", { { "copies", "2" }, { "collate", "true" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LpOptionsFile::options("office", c.text), c.options) << c.text;
}

// A missing file, a file that is not valid UTF-8, a directory, a FIFO and /dev/zero all yield an
// empty set rather than an error. The FIFO and /dev/zero cases would hang the test if the reader
// blocked or read without limit.
TEST(LpOptionsFile, ReadsTheUsersFileAndGivesNothingWhenItCannot)
{
    const TestSupport::TemporaryDirectory home;
    // The trailing slash on HOME checks that the path comes out without a doubled slash.
    const TestSupport::EnvironmentVariable scoped("HOME", home.path() + "/");
    EXPECT_EQ(LpOptionsFile::userFileURL(), home.path() + "/.cups/lpoptions");
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", LpOptionsFile::userFileURL()), Options {});

    home.write(".cups/lpoptions", "Dest office copies=2 media=\"A4 Borderless\"\n");
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", LpOptionsFile::userFileURL()),
        (Options { { "copies", "2" }, { "media", "A4 Borderless" } }));

    const std::string latin1 = home.write("latin1", "Dest office media=A4 x=caf\xE9\n");
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", latin1), Options {});
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", home.path()), Options {});
    // Neither a FIFO without a writer nor an endless device is waited for.
    const std::string fifo = home.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", fifo), Options {});
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", "/dev/zero"), Options {});
}

TEST(LpOptionsFile, FallsBackToThePasswordEntryWithoutHome)
{
    // With HOME unset, the user's file is looked for under the password entry's home directory. A
    // home of "/" gives "/.cups/lpoptions" rather than "//.cups/lpoptions".
    const TestSupport::EnvironmentVariable scoped("HOME", std::nullopt);
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string home = entry->pw_dir;
    EXPECT_EQ(LpOptionsFile::userFileURL(), (home == "/" ? "" : home) + "/.cups/lpoptions");
}

namespace {

// What `lpoptions -p <queue>` shows: the queue's options as CUPS sees them
// for this user, the lpoptions file included.
Options shownByLpoptions(const std::string& queue)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    const auto result = cupsd.mustRun("/usr/bin/lpoptions", { "-p", queue });
    // The output goes through the reader's own parser, so only the file handling is compared, not
    // the option syntax.
    return LpOptionsFile::parse(std::string(result.standardOutput.begin(), result.standardOutput.end()));
}

// The reader against lpoptions on one file: every option the reader finds is
// shown with the same value, and every option that the file changes in what
// lpoptions shows is found by the reader.
void expectReadAsLpoptionsDoes(const std::string& path, const Options& baseline, const std::string& what)
{
    SCOPED_TRACE(what);
    const Options shown = shownByLpoptions("lpoptions-reader");
    const Options read = LpOptionsFile::optionsFromFile("lpoptions-reader", path);
    for (const auto& [name, value] : read) {
        const auto found = shown.find(name);
        EXPECT_TRUE(found != shown.end() && found->second == value) << name << "=" << value;
    }
    for (const auto& [name, value] : shown) {
        const auto before = baseline.find(name);
        // An option with the value the queue showed before the file existed comes from the queue,
        // not from the file, so the reader is not asked to find it.
        if (before != baseline.end() && before->second == value) continue;
        EXPECT_EQ(read.count(name), 1u) << name << "=" << value;
    }
}

} // namespace

TEST(LpOptionsFile, ReadsFilesAsLpoptionsDoes)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("lpoptions-reader");
    const TestSupport::TemporaryDirectory home;
    const TestSupport::EnvironmentVariable scoped("HOME", home.path());
    const std::string path = home.path() + "/.cups/lpoptions";
    // Taken before lpoptions writes the file, so it holds only what the queue itself shows.
    const Options baseline = shownByLpoptions("lpoptions-reader");

    // As lpoptions itself writes it.
    cupsd.mustRun("/usr/bin/lpoptions",
        { "-p", "lpoptions-reader", "-o", "media=A4", "-o", "job-sheets=none,standard", "-o", "number-up=2" });
    expectReadAsLpoptionsDoes(path, baseline, "written by lpoptions");
    // The banner pages that lpoptions keeps as "job-sheets" override the
    // queue's job-sheets-default.
    CupsClient client;
    // OptionState::load must report the user's "job-sheets" from the file as an override of the
    // queue's job-sheets-default.
    EXPECT_EQ(TestSupport::userOverride(OptionState::load(client, "lpoptions-reader"), "job-sheets-default"),
        "none,standard");

    // Hand-edited.
    const std::vector<std::string> files = {
        "Dest lpoptions-reader copies=2\nDest lpoptions-reader copies=3 media=A4\n",
        "Default lpoptions-reader copies=2\nDest lpoptions-reader media=A5\n",
        "dest LPOPTIONS-READER copies=2\nDEFAULT lpoptions-reader media=A4\n",
        "Dest lpoptions-reader copies=2\u00A0media=A4\n",
        "Dest lpoptions-reader copies=2\tmedia=A4\n",
        "Dest\tlpoptions-reader\tcopies=2\n",
        "  Dest lpoptions-reader copies=2 # a note\n",
        "Dest lpoptions-reader job-name=a\\#b\n",
        "Dest lpoptions-reader/mono copies=2\nDest other copies=4\n",
        "Dest lpoptions-reader copies=2\r\nDest lpoptions-reader media=A4\rDest lpoptions-reader sides=one-sided",
        "Dest lpoptions-reader copies=2\vmedia=A4\n",
    };
    // Each text replaces the whole file, so every case is read on its own against the same
    // baseline.
    for (const auto& text : files) {
        home.write(".cups/lpoptions", text);
        expectReadAsLpoptionsDoes(path, baseline, text);
    }
    // Run as root, lpoptions keeps what it writes in the server's folder too;
    // later tests must not see it.
    std::filesystem::remove(cupsd.directory() + "/lpoptions");
}

// The default destination against lpstat -d, which takes it as lp does:
// LPDEST, then PRINTER unless it is "lp", then the user's file, then the
// server's.
TEST(LpOptionsFile, DefaultDestinationIsTheOneLpstatNames)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    for (const char* queue : { "dd-env", "dd-printer", "dd-user", "dd-server" })
        cupsd.addQueue(queue);
    const TestSupport::TemporaryDirectory home;
    const TestSupport::EnvironmentVariable scoped("HOME", home.path());
    const std::string serverFile = cupsd.directory() + "/lpoptions";
    struct Case {
        std::optional<std::string> lpdest;
        std::optional<std::string> printer;
        std::string userFile;
        std::string serverFile;
        // The queue, and the variable or file that names it.
        std::string queue;
        std::string from;
    };
    const std::string user = home.path() + "/.cups/lpoptions";
    // Checked in priority order. LPDEST wins over all three others, and its "/draft" instance is
    // dropped from the queue. PRINTER comes next. A PRINTER of "lp" is skipped in favour of the
    // user's file. With neither variable set, the server's file is used.
    const Case cases[] = {
        { "dd-env", "dd-printer", "Default dd-user\n", "Default dd-server\n", "dd-env", "LPDEST" },
        { "dd-env/draft", std::nullopt, "", "", "dd-env", "LPDEST" },
        { std::nullopt, "dd-printer", "Default dd-user\n", "", "dd-printer", "PRINTER" },
        // "lp" is the generic name that libcups passes over.
        { std::nullopt, "lp", "Default dd-user\n", "", "dd-user", user },
        { std::nullopt, std::nullopt, "", "Default dd-server\n", "dd-server", serverFile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " " + c.queue);
        const TestSupport::EnvironmentVariable lpdest("LPDEST", c.lpdest);
        const TestSupport::EnvironmentVariable printer("PRINTER", c.printer);
        home.write(".cups/lpoptions", c.userFile);
        // Truncated on every case, so an empty serverFile string leaves no Default line from an
        // earlier case.
        std::ofstream(serverFile, std::ios::trunc) << c.serverFile;

        const auto found = LpOptionsFile::defaultDestination();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->queue, c.queue);
        // The source is the variable's name when one named the queue, else the path of the file
        // that did.
        EXPECT_EQ(found->variable.empty() ? found->file : found->variable, c.from);
        // lpstat names the instance too; the queue is what comes before it.
        const auto shown = cupsd.mustRun("/usr/bin/lpstat", { "-d" });
        const std::string line(shown.standardOutput.begin(), shown.standardOutput.end());
        // Everything from the first "/" or line break on is cut, so an instance name that lpstat
        // prints does not count in the comparison.
        EXPECT_EQ(line.substr(0, line.find_first_of("/\n")), "system default destination: " + c.queue);
    }
    std::filesystem::remove(serverFile);
}
