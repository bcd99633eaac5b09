#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/PrivateCupsd.h"
#include "Support/StandInTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <pthread.h>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace DudiVed;
using TestSupport::TemporaryDirectory;

namespace {

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Runs a shell script written to a temporary folder.
class ToolRunner : public ::testing::Test {
protected:
    std::string script(const std::string& name, const std::string& body) const
    {
        return folder.write(name, "#!/bin/sh\n" + body, true);
    }
    ToolResult runScript(const std::string& body, const std::vector<std::string>& arguments = {}) const
    {
        return CupsTools::run(script("tool.sh", body), arguments);
    }

    TemporaryDirectory folder;
};

// Points the CUPS tool paths at stand-ins for the length of a test.
struct ToolDirectory {
    explicit ToolDirectory(const std::string& directory) { CupsTools::setToolDirectory(directory); }
    ~ToolDirectory() { CupsTools::setToolDirectory(""); }
};

} // namespace

TEST_F(ToolRunner, CapturesStandardErrorAloneAsTheMessage)
{
    const ToolResult result = runScript("printf 'lpadmin: Unable to connect\\n' >&2\n");
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(text(result.standardError), "lpadmin: Unable to connect\n");
    EXPECT_TRUE(result.standardOutput.empty());
    EXPECT_EQ(result.message(), "lpadmin: Unable to connect");
}

TEST_F(ToolRunner, MessageIsStandardErrorThenStandardOutputWithNothingBetween)
{
    const ToolResult result = runScript("printf b\nprintf a >&2\n");
    EXPECT_EQ(result.message(), "ab");
}

TEST_F(ToolRunner, MessageTrimsUnicodeSpaceAndShowsInvalidBytesAsReplacement)
{
    // U+00A0 and U+0085 lead, U+3000 and a line break trail; the 0xFF byte
    // stays raw in the result.
    const ToolResult result = runScript("printf '\\302\\240\\302\\205 bad \\377 byte \\343\\200\\200\\n'\n");
    EXPECT_EQ(result.message(), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(result.standardOutput.size(), 20u);
    EXPECT_EQ(result.standardOutput[9], 0xFF);
}

TEST_F(ToolRunner, ExitStatusOneWithoutOutput)
{
    const ToolResult result = runScript("exit 1\n");
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.message(), "");
}

TEST_F(ToolRunner, KeepsExecutableAndArgumentsAsPassed)
{
    const std::string path = script("args.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    const std::vector<std::string> arguments = { "two words", "", "$HOME", "'quoted'", "*" };
    const ToolResult result = CupsTools::run(path, arguments);
    EXPECT_EQ(result.executable, path);
    EXPECT_EQ(result.arguments, arguments);
    // No shell in between: nothing is split, expanded or globbed.
    EXPECT_EQ(text(result.standardOutput), "[two words][][$HOME]['quoted'][*]");
}

TEST_F(ToolRunner, ChildKilledBySignalReports128PlusTheSignal)
{
    EXPECT_EQ(runScript("kill -KILL $$\n").status, 128 + SIGKILL);
    EXPECT_EQ(runScript("kill -TERM $$\nsleep 5\n").status, 128 + SIGTERM);
    EXPECT_FALSE(runScript("kill -KILL $$\n").succeeded());
}

TEST_F(ToolRunner, ChildGetsDefaultSignalHandlingWhateverTheCallerBlocksOrIgnores)
{
    // A worker thread may block signals and the program may ignore SIGPIPE;
    // neither may change how a tool behaves.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previousMask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe { };
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previousPipe), 0);

    const ToolResult terminated = runScript("kill -TERM $$\necho survived\n");
    // `yes` dies of SIGPIPE once `head` has gone; with SIGPIPE ignored it
    // would complain of a write error instead.
    const ToolResult piped = runScript("yes | head -c 10 >/dev/null\n");

    sigaction(SIGPIPE, &previousPipe, nullptr);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);

    EXPECT_EQ(terminated.status, 128 + SIGTERM) << terminated.message();
    EXPECT_EQ(piped.message(), "");
}

TEST_F(ToolRunner, LargeOutputOnBothStreamsAtOnceCompletes)
{
    // Several megabytes on each stream, written at the same time, far beyond
    // what a pipe holds.
    const ToolResult result = runScript("yes out | head -c 4000000 &\n"
                                        "yes err | head -c 3000001 >&2 &\n"
                                        "wait\n");
    EXPECT_TRUE(result.succeeded());
    ASSERT_EQ(result.standardOutput.size(), 4000000u);
    ASSERT_EQ(result.standardError.size(), 3000001u);
    EXPECT_EQ(text(Bytes(result.standardOutput.begin(), result.standardOutput.begin() + 8)), "out\nout\n");
    EXPECT_EQ(text(Bytes(result.standardError.end() - 8, result.standardError.end())), "rr\nerr\ne");
}

TEST_F(ToolRunner, ChildReadsEndOfFileFromStandardInput)
{
    const ToolResult result = runScript("if read line; then echo \"read $line\"; else echo eof; fi\n"
                                        "readlink /proc/self/fd/0\n");
    EXPECT_EQ(text(result.standardOutput), "eof\n/dev/null\n");
}

TEST_F(ToolRunner, ChildRunsInASessionOfItsOwn)
{
    // Field 6 of /proc/<pid>/stat is the session id.
    const ToolResult result = runScript("echo $$; cut -d' ' -f6 /proc/$$/stat\n");
    std::istringstream lines(text(result.standardOutput));
    long pid = 0;
    long session = 0;
    lines >> pid >> session;
    ASSERT_GT(pid, 0) << text(result.standardOutput);
    EXPECT_EQ(session, pid);
    EXPECT_NE(session, static_cast<long>(getsid(0)));
}

TEST_F(ToolRunner, RunsOnOtherThreadsDoNotWaitForALongChild)
{
    // Each long run leaves a sleeper behind that lives until the hold file
    // goes and keeps whatever descriptors it inherited. A pipe of a run on
    // another thread that leaked into one would keep that run from seeing end
    // of file: it would hang until the hold file is removed.
    const std::string hold = folder.write("hold", "");
    const std::string longTool
        = script("long.sh", "( while [ -e '" + hold + "' ]; do sleep 0.05; done ) </dev/null >/dev/null 2>&1 &\n");
    const std::string quickTool = script("quick.sh", "echo quick\n");
    std::atomic<bool> stop { false };
    auto longRuns = std::async(std::launch::async, [&] {
        int runs = 0;
        while (!stop) {
            CupsTools::run(longTool, {});
            ++runs;
        }
        return runs;
    });
    std::vector<std::future<int>> quickRuns;
    for (int thread = 0; thread < 4; ++thread) {
        quickRuns.push_back(std::async(std::launch::async, [&] {
            int good = 0;
            for (int i = 0; i < 40; ++i)
                good += text(CupsTools::run(quickTool, {}).standardOutput) == "quick\n";
            return good;
        }));
    }
    // Generous: this only keeps a hang from blocking the test until its
    // sleepers go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool allFinished = true;
    for (auto& run : quickRuns)
        allFinished &= run.wait_until(deadline) == std::future_status::ready;
    stop = true;
    std::filesystem::remove(hold);
    EXPECT_TRUE(allFinished);
    for (auto& run : quickRuns)
        EXPECT_EQ(run.get(), 40);
    EXPECT_GT(longRuns.get(), 0);
}

TEST_F(ToolRunner, ChildHoldsNoDescriptorsBeyondItsStandardStreams)
{
    // The runner's own pipes never reach the child under another number.
    const ToolResult result = runScript("for fd in /proc/$$/fd/*; do n=${fd##*/}; [ $n -gt 2 ] && "
                                        "readlink $fd; done; true\n");
    EXPECT_EQ(text(result.standardOutput).find("pipe:"), std::string::npos) << text(result.standardOutput);
}

TEST_F(ToolRunner, LaunchFailureThrowsTheSystemError)
{
    struct Case {
        std::string path;
        std::vector<std::string> arguments;
        std::errc error;
    };
    const Case cases[] = {
        { folder.path() + "/missing", {}, std::errc::no_such_file_or_directory },
        { folder.write("plain.sh", "#!/bin/sh\n", false), {}, std::errc::permission_denied },
        { folder.path(), {}, std::errc::permission_denied },
        // A NUL byte cannot be passed on; cutting the word there would run
        // another command.
        { std::string("/bin/true\0x", 11), {}, std::errc::invalid_argument },
        { script("echo.sh", "echo ran\n"), { "-x", std::string("Office\0-x", 9) }, std::errc::invalid_argument },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto error = DudiVedTests::thrownError<std::system_error>([&] { CupsTools::run(c.path, c.arguments); });
        if (!error) continue;
        EXPECT_EQ(error->code(), std::make_error_code(c.error)) << error->what();
        // The arguments may hold secrets; the error never repeats them.
        for (const auto& argument : c.arguments) {
            if (argument.find('\0') != std::string::npos) {
                EXPECT_EQ(std::string(error->what()).find(argument.substr(0, argument.find('\0'))), std::string::npos)
                    << error->what();
            }
        }
    }
}

TEST_F(ToolRunner, RefusesControlCharactersInAnyArgumentAndRunsNothing)
{
    // The stand-in would leave a file behind if it ran.
    const std::string tool = script("lpadmin", "touch \"$(dirname \"$0\")/ran\"\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        { { "-p", "Office", "-D", "Front desk\n</Printer>\n<Printer ghost>" },
            "lpadmin not run: the description (-D) can’t contain line breaks or other control characters" },
        { { "-p", "Office", "-L", "Room\r2" },
            "lpadmin not run: the location (-L) can’t contain line breaks or other "
            "control characters" },
        { { "-p", "Office", "-v", "ipp://alice:se\tcret@host/ipp/print" },
            "lpadmin not run: the device URI (-v) can’t contain line breaks or other control characters" },
        { { "-p", "Office", "-o", "job-hold-until-default=no-hold\nDenyUser root" },
            "lpadmin not run: the value of job-hold-until-default (-o) can’t contain line breaks or other control "
            "characters" },
        { { "-p", "Office", "-o", "Job\x1BLabel=x" },
            "lpadmin not run: an option keyword (-o) can’t contain line breaks or other control characters" },
        { { "-r", "gone\x7F", "Office" },
            "lpadmin not run: the reason (-r) can’t contain line breaks or other control characters" },
        { { "\f" }, "lpadmin not run: argument 1 can’t contain line breaks or other control characters" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (const auto error = DudiVedTests::thrownError([&] { CupsTools::run(tool, c.arguments); })) {
            ASSERT_TRUE(error->as<TarnelError::Usage>()) << error->description();
            EXPECT_EQ(error->description(), c.message);
        }
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "/ran")) << c.message;
    }
    // A word without control characters runs; bullets, blanks and quotes are
    // no control characters.
    CupsTools::run(tool, { "-D", "Büro 2 \"Nord\" \u2022\u2022" });
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/ran"));
}

TEST_F(ToolRunner, ACommandLinePastedIntoAShellRunsTheSameWords)
{
    const std::string tool = script("words", "for a in \"$@\"; do printf '[%s]' \"$a\"; done\n");
    const std::string pwned = folder.path() + "/pwned";
    const std::vector<std::string> words = { "it's", "a b", "", "$(touch " + pwned + ")", "a;touch " + pwned, "`x`",
        "*", "~", "#x", "\"q\"", "a\\b", "{a,b}", "!x", "x=y", "a|b", "Büro \u2022\u2022\u2022\u2022", "''" };
    const ToolResult result = CupsTools::run("/bin/sh", { "-c", CupsTools::commandLine(tool, words) });
    std::string expected;
    for (const auto& word : words)
        expected += "[" + word + "]";
    EXPECT_EQ(text(result.standardOutput), expected) << text(result.standardError);
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST(CupsToolsCommandLine, QuotesEveryWordAShellWouldReadOtherwise)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* line;
    };
    const Case cases[] = {
        { { "-p", "Office", "-D", "Second floor" }, "/usr/sbin/lpadmin -p Office -D 'Second floor'" },
        { { "-o", "price=$5" }, "/usr/sbin/lpadmin -o 'price=$5'" },
        { { "-o", "name=\"x\"" }, "/usr/sbin/lpadmin -o 'name=\"x\"'" },
        // A single quote ends the quoted stretch, is written escaped, and a
        // new stretch begins.
        { { "it's" }, "/usr/sbin/lpadmin 'it'\\''s'" },
        { { "a\tb", "a;b", "a\\b", "a&b", "*", "a|b", "$(x)", "`x`", "~x", "#x", "{a,b}", "a>b" },
            "/usr/sbin/lpadmin 'a\tb' 'a;b' 'a\\b' 'a&b' '*' 'a|b' '$(x)' '`x`' '~x' '#x' '{a,b}' 'a>b'" },
        // An empty word is a word of its own.
        { { "-r", "", "Office" }, "/usr/sbin/lpadmin -r '' Office" },
        { { "-o", "sides-default=two-sided-long-edge", "-o", "RIUserCode=Custom.\u2022\u2022\u2022\u2022", "-v",
              "ipp://h:631/ipp/print" },
            "/usr/sbin/lpadmin -o sides-default=two-sided-long-edge -o RIUserCode=Custom.\u2022\u2022\u2022\u2022 -v "
            "ipp://h:631/ipp/print" },
        { {}, "/usr/sbin/lpadmin" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CupsTools::commandLine(CupsTools::lpadminPath, c.arguments), c.line);
    }
    EXPECT_EQ(CupsTools::commandLine("/opt/my tools/lp", { "x" }), "'/opt/my tools/lp' x");
}

TEST_F(ToolRunner, WrappersRunTheirToolWithItsArgumentWords)
{
    // Each stand-in prints its own name and then one bracketed word per argument.
    for (const char* tool :
        { "lpadmin", "cupsenable", "cupsdisable", "cupsaccept", "cupsreject", "cancel", "lp", "lpmove" }) {
        script(tool, "printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done\n");
    }
    ToolDirectory tools(folder.path());
    struct Case {
        ToolResult result;
        const char* output;
    };
    const Case cases[] = {
        { CupsTools::lpadmin({ "-p", "Office", "-E" }), "lpadmin [-p] [Office] [-E]" },
        { CupsTools::enable("Office"), "cupsenable [Office]" },
        { CupsTools::disable("Office"), "cupsdisable [Office]" },
        { CupsTools::disable("Office", "out of paper"), "cupsdisable [-r] [out of paper] [Office]" },
        { CupsTools::disable("Office", ""), "cupsdisable [-r] [] [Office]" },
        { CupsTools::accept("Front Desk"), "cupsaccept [Front Desk]" },
        { CupsTools::reject("Office"), "cupsreject [Office]" },
        { CupsTools::reject("Office", "moving"), "cupsreject [-r] [moving] [Office]" },
        { CupsTools::cancelAll("Office"), "cancel [-a] [Office]" },
        { CupsTools::hold(42), "lp [-i] [42] [-H] [hold]" },
        { CupsTools::release(7), "lp [-i] [7] [-H] [resume]" },
        { CupsTools::move(12, "Back Office"), "lpmove [12] [Back Office]" },
        { CupsTools::setDefault("Office"), "lpadmin [-d] [Office]" },
        { CupsTools::deleteQueue("Office"), "lpadmin [-x] [Office]" },
        { CupsTools::printTestPage("Office", "/tmp/page 1.pdf"),
            "lp [-d] [Office] [-t] [Test Page] [/tmp/page 1.pdf]" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.result.standardOutput), c.output);
        EXPECT_TRUE(c.result.succeeded());
    }
    EXPECT_EQ(cases[3].result.commandLine(), folder.path() + "/cupsdisable -r 'out of paper' Office");
}

TEST_F(ToolRunner, CancelAllRefusesANameThatCancelReadsAsAJobOrAnOption)
{
    const std::string ran = folder.path() + "/ran";
    script("cancel", "echo \"$2\" >> '" + ran + "'\n");
    ToolDirectory tools(folder.path());
    struct Case {
        const char* queue;
        bool runs;
    };
    const Case cases[] = {
        { "lab-7", false }, // job 7
        { "3d-printer", false }, // job 3
        { "Lab-2-b-10", false }, // job 10
        { "-x", false }, // an option
        { "-", false }, // the current job
        { "Office", true },
        { "lab-x7", true },
        { "lab-", true },
        { "a-b", true },
        { "Room3", true },
    };
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        if (c.runs) {
            EXPECT_TRUE(CupsTools::cancelAll(c.queue).succeeded());
            expected += std::string(c.queue) + "\n";
        } else if (const auto error = DudiVedTests::thrownError([&] { CupsTools::cancelAll(c.queue); })) {
            EXPECT_NE(error->as<TarnelError::Usage>(), nullptr);
            EXPECT_EQ(error->kind(), ErrorKind::badName);
            EXPECT_EQ(error->description(),
                "cancel not run: it reads a queue name like " + std::string(c.queue)
                    + " as a job or an option once no queue has it");
        }
    }
    std::ifstream file(ran);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), expected);
}

TEST(CupsToolsCancelAll, AStaleNameNeverCancelsAnotherQueuesJob)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    cupsd.addQueue("Other");
    cupsd.pause("Other");
    const int job = cupsd.submitJob("Other");
    const std::string stale = "lab-" + std::to_string(job);
    // "cancel -a lab-<job>" with no queue lab-<job> cancels that job of Other.
    EXPECT_TRUE(DudiVedTests::thrownError([&] { CupsTools::cancelAll(stale); }));
    const auto active = [&] { return text(cupsd.mustRun("/usr/bin/lpstat", { "-o", "Other" }).standardOutput); };
    EXPECT_NE(active().find("Other-" + std::to_string(job)), std::string::npos) << active();

    EXPECT_TRUE(CupsTools::cancelAll("Other").succeeded());
    EXPECT_EQ(active(), "");
}

namespace {

// Whether the process has ended: gone, or a zombie that nobody reaped yet.
bool hasEnded(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

} // namespace

TEST_F(ToolRunner, ARunPastItsDeadlineEndsAndKillsEveryProcessOfTheTool)
{
    // A tool that never exits, with a child of its own that holds the
    // output open: the run ends at its deadline, says so, and neither of
    // them lives on.
    const std::string child = folder.path() + "/child";
    const TestSupport::StandInTools tools(
        "lpadmin", "sleep 100000 &\necho $! > '" + child + ".new' && mv '" + child + ".new' '" + child + "'\nwait\n");
    // On a busy machine the shell may not have started its child by a short
    // deadline; a longer one gives it the time.
    for (int seconds = 1; seconds <= 32 && !std::filesystem::exists(child); seconds *= 2) {
        tools.setDeadline(std::chrono::seconds(seconds));
        if (const auto error = DudiVedTests::thrownError([] {
                CupsTools::lpadmin({ "-p", "Office", "-P", "/dev/null" });
            })) {
            EXPECT_EQ(error->description(), "lpadmin did not finish within " + std::to_string(seconds) + " s");
            EXPECT_TRUE(error->as<TarnelError::Failed>());
        }
    }
    long pid = 0;
    std::ifstream(child) >> pid;
    ASSERT_GT(pid, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hasEnded(pid) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(hasEnded(pid));
}

TEST_F(ToolRunner, ModelsParsesLpinfoLines)
{
    // Empty lines, a model alone, a model with one trailing space, leading
    // spaces, every kind of line break and an invalid byte.
    script("lpinfo",
        "printf '\\n"
        "only-model\\n"
        "trailing-space \\n"
        "   drv:///sample.drv/generic.ppd Generic PostScript Printer\\r\\n"
        "lsb/usr/a.ppd  Two  spaces \\r"
        "b.ppd B\\013c.ppd C\\014d.ppd D\\302\\205e.ppd E\\342\\200\\250f.ppd F\\342\\200\\251"
        "g.ppd Bad \\377 byte'\n");
    ToolDirectory tools(folder.path());
    using Pair = std::pair<std::string, std::string>;
    const std::vector<Pair> expected = {
        { "drv:///sample.drv/generic.ppd", "Generic PostScript Printer" },
        { "lsb/usr/a.ppd", " Two  spaces " },
        { "b.ppd", "B" },
        { "c.ppd", "C" },
        { "d.ppd", "D" },
        { "e.ppd", "E" },
        { "f.ppd", "F" },
        { "g.ppd", "Bad \xEF\xBF\xBD byte" },
    };
    EXPECT_EQ(CupsTools::models(), expected);
}

TEST_F(ToolRunner, ModelsThrowsFailedWithLpinfosMessage)
{
    script("lpinfo", "echo 'lpinfo: Unable to connect to server' >&2\nexit 1\n");
    ToolDirectory tools(folder.path());
    const auto error = DudiVedTests::thrownError([] { CupsTools::models(); });
    ASSERT_TRUE(error);
    EXPECT_NE(error->as<TarnelError::Failed>(), nullptr);
    EXPECT_EQ(error->description(), "lpinfo -m: lpinfo: Unable to connect to server");
}

TEST(CupsToolsModels, ListsTheDriversOfTheRealCupsd)
{
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    const auto models = CupsTools::models();
    ASSERT_FALSE(models.empty());
    bool sample = false;
    for (const auto& [model, name] : models) {
        EXPECT_FALSE(model.empty());
        EXPECT_FALSE(name.empty()) << model;
        EXPECT_EQ(model.find(' '), std::string::npos);
        if (model.rfind("drv:///sample.drv/", 0) == 0) sample = true;
    }
    EXPECT_TRUE(sample);
    // Every line of lpinfo's own output is one pair.
    const auto raw = cupsd.mustRun(CupsTools::lpinfoPath, { "-m" });
    const std::string output = text(raw.standardOutput);
    EXPECT_EQ(static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')), models.size());
}
