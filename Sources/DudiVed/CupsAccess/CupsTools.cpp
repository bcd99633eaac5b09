#include "DudiVed/CupsAccess/CupsTools.h"

#include "DudiVed/Base/BlockingCalls.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/FileDescriptor.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsClient.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <span>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace DudiVed {

namespace {

    struct Pipe {
        FileDescriptor read;
        FileDescriptor write;
    };

    Pipe makePipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
        return Pipe { FileDescriptor(fds[0]), FileDescriptor(fds[1]) };
    }

    // A posix_spawn setup call's result: an error number thrown as the
    // launch error of the tool.
    void check(int error, const std::string& executable)
    {
        if (error != 0) throw std::system_error(error, std::generic_category(), "cannot run " + executable);
    }

    // posix_spawn's file actions and attributes, released on every path.
    struct SpawnSetup {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        explicit SpawnSetup(const std::string& executable)
        {
            check(posix_spawn_file_actions_init(&actions), executable);
            if (const int error = posix_spawnattr_init(&attributes); error != 0) {
                posix_spawn_file_actions_destroy(&actions);
                check(error, executable);
            }
        }
        ~SpawnSetup()
        {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
        }
        SpawnSetup(const SpawnSetup&) = delete;
        SpawnSetup& operator=(const SpawnSetup&) = delete;
    };

    // How the CUPS tools say that a request got no good answer: cupsd
    // replied so, or libcups gave up waiting for it.
    constexpr std::string_view noGoodAnswer = "server-error-internal-error";

    // Whether the cupsd the tools reach leaves a request of ours unanswered.
    bool cupsdSilent()
    {
        try {
            CupsClient(Platform::cupsServer().socketPath).getDefaultPrinter();
        } catch (const TarnelError& error) {
            return TarnelError::kindOf(error) == ErrorKind::timedOut;
        } catch (const std::exception&) {
        }
        return false;
    }

    // What may be set of every run: the folder of stand-in tools and the
    // deadline (by the tests), and the log of left-out output.
    std::mutex toolSettingsMutex;
    std::string toolDirectory;
    std::chrono::seconds runDeadline = CupsTools::deadline;
    CupsTools::LeftOutLog leftOutLog;

    // A text of the run's output with the run's secrets and the passwords of
    // the URIs among its arguments masked, wherever it repeats them.
    std::string maskedFor(const ToolResult& result, std::string text)
    {
        return SecretMasking::maskedText(
            SecretMasking::maskedSecrets(std::move(text), result.secrets), result.arguments);
    }

    // Hands the bytes left out of a run's output to the log, line by line (a
    // line longer than `longestLine` in pieces), as text masked as the run's
    // messages are (maskedFor): a whole line holds the whole URI. A run
    // without a log set keeps nothing.
    class LeftOutLines {
    public:
        explicit LeftOutLines(const ToolResult& result)
            : result_(result)
            , tool_(result.toolName())
        {
            std::lock_guard lock(toolSettingsMutex);
            log_ = leftOutLog;
        }
        LeftOutLines(const LeftOutLines&) = delete;
        LeftOutLines& operator=(const LeftOutLines&) = delete;

        void add(const Bytes& bytes)
        {
            if (!log_) return;
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
            const auto lastBreak = std::find(pending_.rbegin(), pending_.rend(), '\n');
            std::size_t complete = static_cast<std::size_t>(pending_.rend() - lastBreak);
            if (complete == 0 && pending_.size() > longestLine) complete = pending_.size();
            if (complete == 0) return;
            emit(std::span<const std::uint8_t>(pending_).first(complete));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(complete));
        }

        void flush()
        {
            if (log_ && !pending_.empty()) emit(pending_);
            pending_.clear();
        }

    private:
        static constexpr std::size_t longestLine = 1024 * 1024;

        void emit(std::span<const std::uint8_t> bytes) const { log_(tool_, maskedFor(result_, UTF8::decode(bytes))); }

        const ToolResult& result_;
        std::string tool_;
        CupsTools::LeftOutLog log_;
        Bytes pending_;
    };

    enum class Drained { whole, overLimit, pastDeadline };

    // What a run keeps of one stream: all of it, or its head and its tail,
    // whole lines of each where lines are shorter than those, the bytes
    // between handed to the left-out log as they leave the tail.
    class Collector {
    public:
        Collector(bool whole, LeftOutLines& leftOut)
            : whole_(whole)
            , leftOut_(leftOut)
        {
        }

        void add(const std::uint8_t* data, std::size_t size)
        {
            if (whole_ || !headDone_) {
                const std::size_t room = whole_ ? size : std::min(size, CupsTools::keptHead - kept_.size());
                kept_.insert(kept_.end(), data, data + room);
                data += room;
                size -= room;
                if (!whole_ && kept_.size() == CupsTools::keptHead) endHead();
            }
            tail_.insert(tail_.end(), data, data + size);
            // Cut in pieces, so the tail never holds much more than it keeps.
            if (tail_.size() >= 2 * CupsTools::keptTail + piece) dropFromTail(tail_.size() - CupsTools::keptTail);
        }

        // The bytes kept so far.
        std::size_t size() const { return kept_.size() + tail_.size(); }

        // Ends the collection: the bytes kept and where the left-out ones were.
        Bytes finish(std::optional<ToolResult::LeftOut>& leftOut)
        {
            if (tail_.size() > CupsTools::keptTail) dropFromTail(tail_.size() - CupsTools::keptTail);
            if (dropped_ > 0) {
                leftOut = ToolResult::LeftOut { kept_.size(), dropped_ };
            } else {
                kept_.insert(kept_.end(), held_.begin(), held_.end());
            }
            kept_.insert(kept_.end(), tail_.begin(), tail_.end());
            tail_.clear();
            return std::move(kept_);
        }

    private:
        // What is cut from the tail at a time, at the least.
        static constexpr std::size_t piece = 64 * 1024;

        // The head is full: it keeps its whole lines, and the line it cuts
        // waits to see whether anything is left out at all.
        void endHead()
        {
            headDone_ = true;
            const auto lastBreak = std::find(kept_.rbegin(), kept_.rend(), '\n');
            if (lastBreak == kept_.rend()) return;
            const auto cut = lastBreak.base();
            held_.assign(cut, kept_.end());
            kept_.erase(cut, kept_.end());
        }

        // Leaves out at least `count` bytes from the start of the tail, and
        // the rest of the line they end in.
        void dropFromTail(std::size_t count)
        {
            const auto lineEnd = std::find(tail_.begin() + static_cast<std::ptrdiff_t>(count), tail_.end(), '\n');
            if (lineEnd != tail_.end() && lineEnd - tail_.begin() < static_cast<std::ptrdiff_t>(count + piece))
                count = static_cast<std::size_t>(lineEnd - tail_.begin()) + 1;
            if (!held_.empty()) {
                leftOut_.add(held_);
                dropped_ += held_.size();
                held_.clear();
            }
            const Bytes gone(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(count));
            tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(count));
            dropped_ += count;
            leftOut_.add(gone);
        }

        bool whole_;
        LeftOutLines& leftOut_;
        bool headDone_ = false;
        Bytes kept_;
        // The end of the head after its last line break.
        Bytes held_;
        Bytes tail_;
        std::size_t dropped_ = 0;
    };

    // The milliseconds from now until `deadline` as poll takes them: rounded
    // up, so none only once it has passed; at most a day (poll waits again).
    int pollWait(std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 24 * 60 * 60 * 1000));
    }

    // Reads both pipes until both reach end of file, until standard output
    // holds more than `outputLimit` bytes, or until the deadline.
    Drained drain(int outFd, int errFd, Collector& out, Collector& err, std::size_t outputLimit,
        std::chrono::steady_clock::time_point deadline)
    {
        pollfd fds[2] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
        Collector* sinks[2] = { &out, &err };
        bool open[2] = { true, true };
        std::uint8_t buffer[65536];
        while (open[0] || open[1]) {
            for (int i = 0; i < 2; ++i)
                fds[i].fd = open[i] ? (i == 0 ? outFd : errFd) : -1;
            const int wait = pollWait(deadline);
            if (wait == 0) return Drained::pastDeadline;
            const int ready = ::poll(fds, 2, wait);
            if (ready < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "poll");
            }
            for (int i = 0; i < 2; ++i) {
                if (!open[i] || fds[i].revents == 0) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    sinks[i]->add(buffer, static_cast<std::size_t>(n));
                    if (out.size() > outputLimit) return Drained::overLimit;
                } else if (n == 0 || errno != EINTR) {
                    open[i] = false;
                }
            }
        }
        return Drained::whole;
    }

    constexpr std::string_view deprecationNotice = "Printer drivers are deprecated";

    bool holdsControl(std::string_view word)
    {
        return std::any_of(
            word.begin(), word.end(), [](char c) { return ASCII::isControl(static_cast<unsigned char>(c)); });
    }

    // What an argument stands for, named by the flag before it (never by
    // its value, which may be a secret), and the kind of its refusal.
    struct ArgumentName {
        std::string text;
        ErrorKind kind = ErrorKind::badInput;
    };

    ArgumentName argumentName(const std::vector<std::string>& arguments, std::size_t index)
    {
        struct Flag {
            std::string_view flag;
            std::string_view text;
            ErrorKind kind;
        };
        static const Flag flags[] = {
            { "-D", "the description (-D)", ErrorKind::badDescription },
            { "-L", "the location (-L)", ErrorKind::badLocation },
            { "-v", "the device URI (-v)", ErrorKind::badURI },
            { "-r", "the reason (-r)", ErrorKind::badInput },
            { "-P", "the PPD file (-P)", ErrorKind::badDriver },
            { "-m", "the driver (-m)", ErrorKind::badDriver },
            { "-p", "the queue name (-p)", ErrorKind::badName },
        };
        if (index > 0) {
            const std::string_view flag = arguments[index - 1];
            for (const auto& entry : flags) {
                if (flag == entry.flag) return { std::string(entry.text), entry.kind };
            }
            if (flag == "-o") {
                const std::string_view word = arguments[index];
                const std::string_view key = word.substr(0, word.find('='));
                if (key.size() == word.size() || holdsControl(key)) return { "an option keyword (-o)" };
                return { "the value of " + std::string(key) + " (-o)" };
            }
        }
        return { "argument " + std::to_string(index + 1) };
    }

    // The file name of a path: what follows its last "/".
    std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // Refuses words that would not reach the tool as given. A NUL byte would
    // silently cut a word short and run another command; a line break in a
    // value would reach printers.conf or the queue's PPD as a line of its own
    // (a "<Printer>" section, a "DenyUser" line, an "*OpenUI"), and the other
    // control characters have no place in anything a tool stores: nothing
    // runs for such a word.
    void checkWords(const std::string& executable, const std::vector<std::string>& arguments)
    {
        auto holdsNul = [](const std::string& word) { return word.find('\0') != std::string::npos; };
        if (holdsNul(executable) || std::any_of(arguments.begin(), arguments.end(), holdsNul))
            // The arguments stay out of the text: they may hold a secret.
            throw std::system_error(EINVAL, std::generic_category(),
                "cannot run " + UTF8::decode(executable.substr(0, executable.find('\0')))
                    + ": a word holds a NUL byte");
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            if (!holdsControl(arguments[i])) continue;
            const ArgumentName name = argumentName(arguments, i);
            throw TarnelError::usage(fileName(executable) + " not run: " + name.text
                    + " can’t contain line breaks or other control characters",
                name.kind);
        }
    }

    // Whether an environment entry chooses a locale: LANG, LANGUAGE or one
    // of the LC_ variables.
    bool choosesLocale(std::string_view entry)
    {
        const std::string_view name = entry.substr(0, entry.find('='));
        return name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_");
    }

    // The environment of every tool: this process's, with CUPS_SERVER set to
    // the socket of the cupsd that the library reads, whatever the
    // environment or client.conf say, and the locale fixed to C.UTF-8. The
    // tools then answer in the same words in every language the user may
    // have (ToolResult::failureKind reads them), and pass names and
    // descriptions through as UTF-8.
    std::vector<std::string> toolEnvironment()
    {
        const Platform::CupsServer server = Platform::cupsServer();
        if (server.refusal) throw TarnelError::failed(*server.refusal);
        std::vector<std::string> environment { "CUPS_SERVER=" + server.socketPath, "LANG=C.UTF-8", "LC_ALL=C.UTF-8" };
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("CUPS_SERVER=") && !choosesLocale(text)) environment.emplace_back(text);
        }
        return environment;
    }

    // The null-terminated list of C strings that exec takes, pointing into
    // `words`.
    std::vector<char*> execList(const std::string* first, const std::vector<std::string>& words)
    {
        std::vector<char*> list;
        list.reserve(words.size() + 2);
        if (first) list.push_back(const_cast<char*>(first->c_str()));
        for (const auto& word : words)
            list.push_back(const_cast<char*>(word.c_str()));
        list.push_back(nullptr);
        return list;
    }

    // Starts the tool with /dev/null as standard input, the two pipes' write
    // ends as its standard output and error, no other descriptor, a session
    // of its own and default signal handling.
    pid_t spawn(const std::string& executable, const std::vector<std::string>& arguments,
        const std::vector<std::string>& environment, int outFd, int errFd)
    {
        SpawnSetup setup(executable);
        check(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0), executable);
        check(posix_spawn_file_actions_adddup2(&setup.actions, outFd, 1), executable);
        check(posix_spawn_file_actions_adddup2(&setup.actions, errFd, 2), executable);
        // Our own descriptors are close-on-exec; this also keeps out any that the
        // program inherited or another library opened without that flag.
        check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3), executable);
        // A session of its own: a tool that wants a password cannot reach a
        // terminal. The calling thread's signal mask and the program's ignored
        // signals (SIGPIPE, typically) are not the tool's business.
        sigset_t noSignals;
        sigemptyset(&noSignals);
        sigset_t allSignals;
        sigfillset(&allSignals);
        check(posix_spawnattr_setsigmask(&setup.attributes, &noSignals), executable);
        check(posix_spawnattr_setsigdefault(&setup.attributes, &allSignals), executable);
        check(posix_spawnattr_setflags(
                  &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
            executable);

        const std::vector<char*> argv = execList(&executable, arguments);
        const std::vector<char*> envp = execList(nullptr, environment);
        pid_t pid = -1;
        const int spawnError
            = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
        if (spawnError != 0) throw std::system_error(spawnError, std::generic_category(), "cannot run " + executable);
        return pid;
    }

    // Reads the child's output into `result`, killing it and the processes
    // it started (its process group: the child leads a session of its own)
    // once standard output passes `outputLimit` or the deadline has come;
    // false for the deadline. On a failure the child is reaped before the
    // error goes on.
    bool collectOutput(pid_t pid, FileDescriptor& out, FileDescriptor& err, ToolResult& result,
        CupsTools::Output output, std::size_t outputLimit, std::chrono::steady_clock::time_point deadline)
    {
        LeftOutLines outLog(result);
        LeftOutLines errLog(result);
        Collector outCollector(output == CupsTools::Output::whole, outLog);
        Collector errCollector(false, errLog);
        const auto finish = [&] {
            result.standardOutput = outCollector.finish(result.standardOutputLeftOut);
            result.standardError = errCollector.finish(result.standardErrorLeftOut);
            outLog.flush();
            errLog.flush();
        };
        try {
            const Drained drained = drain(out.get(), err.get(), outCollector, errCollector, outputLimit, deadline);
            finish();
            if (drained != Drained::whole) {
                ::kill(-pid, SIGKILL);
                // A process that left the group may still hold the pipes:
                // nothing more is read.
                out.reset();
                err.reset();
            }
            return drained != Drained::pastDeadline;
        } catch (...) {
            finish();
            // Close our ends first so that a child still writing gets SIGPIPE
            // instead of blocking on a full pipe while we wait for it.
            out.reset();
            err.reset();
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) { }
            throw;
        }
    }

    // Waits for the child: its exit status, or 128 + the signal that ended
    // it.
    int exitStatus(pid_t pid)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
        }
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return -1;
    }

    // What one line of a tool's message says, after the tool's own "<tool>: "
    // prefix: the kind of failure it names, or failed. The words are the
    // CUPS tools' own in the C locale that every tool runs in; text the user
    // gave (a URI, a path, a name) is never read as such a word: it sits
    // inside a sentence, before its end.
    ErrorKind lineKind(std::string_view said)
    {
        // The reason that closes the line, after its last ": ".
        const std::size_t colon = said.rfind(": ");
        const std::string_view reason = colon == std::string_view::npos ? said : said.substr(colon + 2);
        for (const std::string_view refusal :
            { "Forbidden", "Unauthorized", "client-error-forbidden", "client-error-not-authorized" }) {
            if (ASCII::equalIgnoringCase(reason, refusal)) return ErrorKind::permission;
        }
        constexpr std::string_view job = "Job #";
        constexpr std::string_view missing = " does not exist.";
        const bool missingJob = said.size() > job.size() + missing.size() && said.starts_with(job)
            && said.ends_with(missing)
            && std::all_of(said.begin() + job.size(), said.end() - missing.size(), ASCII::isDigit);
        if (reason == "client-error-not-found" || said.ends_with("The printer or class does not exist.")
            || said.starts_with("Error - unknown destination ") || missingJob)
            return ErrorKind::notFound;
        if (said.starts_with("Bad device-uri")) return ErrorKind::badURI;
        if (said.starts_with("Printer name can only contain")) return ErrorKind::badName;
        for (const std::string_view driver :
            { "Unable to open PPD", "Bad PPD file", "Unable to copy PPD file", "Unable to create PPD file",
                "cups-driverd failed to get PPD file", "IPP Everywhere driver requires" }) {
            if (said.starts_with(driver)) return ErrorKind::badDriver;
        }
        return ErrorKind::failed;
    }

    // Whether cancel, given `queue` when no queue has that name, reads it as
    // something else than a queue: a job when the name begins with a digit
    // or its last "-" is followed by one, an option when it begins with "-".
    bool cancelMisreads(std::string_view queue)
    {
        const std::size_t dash = queue.rfind('-');
        return (!queue.empty() && ASCII::isDigit(queue.front())) || CupsTools::readsAsOption(queue)
            || (dash != std::string_view::npos && dash + 1 < queue.size() && ASCII::isDigit(queue[dash + 1]));
    }

} // namespace

std::string ToolResult::commandLine() const { return CupsTools::commandLine(executable, arguments); }

std::string ToolResult::toolName() const { return fileName(executable); }

namespace {

    // A stream kept as its head and tail, as text: a line between them says
    // how much was left out.
    std::string keptText(const Bytes& kept, const std::optional<ToolResult::LeftOut>& leftOut)
    {
        if (!leftOut) return UTF8::decode(kept);
        const std::span<const std::uint8_t> all(kept);
        const std::size_t at = std::min(leftOut->at, kept.size());
        return UTF8::decode(all.first(at)) + "\n… " + NumberText::decimal(leftOut->bytes)
            + " bytes left out (the log has them) …\n" + UTF8::decode(all.subspan(at));
    }

    // Standard error, then standard output, as text.
    std::string keptStreams(const ToolResult& result)
    {
        return keptText(result.standardError, result.standardErrorLeftOut)
            + keptText(result.standardOutput, result.standardOutputLeftOut);
    }

} // namespace

std::string ToolResult::message() const
{
    // lpadmin opens many of its errors with a notice that says nothing about
    // them; the log keeps it (logMessage).
    std::string text = keptStreams(*this);
    for (std::size_t at = text.find(deprecationNotice); at != std::string::npos; at = text.find(deprecationNotice)) {
        const std::size_t lineStart = text.rfind('\n', at);
        const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
        const std::size_t lineEnd = text.find('\n', at);
        text.erase(begin, lineEnd == std::string::npos ? std::string::npos : lineEnd + 1 - begin);
    }
    text = maskedFor(*this, UTF8::trimWhitespace(text));
    return cupsdSilent ? "cupsd did not answer: " + text : text;
}

std::string ToolResult::logMessage() const { return maskedFor(*this, UTF8::trimWhitespace(keptStreams(*this))); }

std::string ToolResult::failureMessage(std::string_view who) const
{
    std::string text = message();
    if (text.empty()) return CupsTools::exitedText(who, status);
    return text;
}

ErrorKind ToolResult::failureKind() const
{
    if (cupsdSilent) return ErrorKind::timedOut;
    const std::string text = message();
    const std::string prefix = toolName() + ": ";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        if (line.starts_with(prefix)) line.remove_prefix(prefix.size());
        if (const ErrorKind kind = lineKind(line); kind != ErrorKind::failed) return kind;
        start = end + 1;
    }
    return ErrorKind::failed;
}

namespace CupsTools {

    std::string exitedText(std::string_view who, int status)
    {
        std::string text = who.empty() ? std::string() : std::string(who) + " ";
        return text + "exited " + std::to_string(status);
    }

    std::string toolPath(const std::string& path)
    {
        std::lock_guard lock(toolSettingsMutex);
        if (toolDirectory.empty()) return path;
        const std::string candidate = toolDirectory + "/" + fileName(path);
        struct stat st { };
        return ::stat(candidate.c_str(), &st) == 0 ? candidate : path;
    }

    void setToolDirectory(const std::string& directory)
    {
        std::lock_guard lock(toolSettingsMutex);
        toolDirectory = directory;
    }

    void setDeadline(std::optional<std::chrono::seconds> limit)
    {
        std::lock_guard lock(toolSettingsMutex);
        runDeadline = limit.value_or(deadline);
    }

    void setLeftOutLog(LeftOutLog log)
    {
        std::lock_guard lock(toolSettingsMutex);
        leftOutLog = std::move(log);
    }

    ToolResult run(const std::string& executable, const std::vector<std::string>& arguments, Output output,
        std::size_t outputLimit, std::vector<ToolResult::Secret> secrets)
    {
        BlockingCalls::announce("tool run");
        checkWords(executable, arguments);
        const std::chrono::seconds limit = [] {
            std::lock_guard lock(toolSettingsMutex);
            return runDeadline;
        }();
        std::vector<std::string> environment = toolEnvironment();
        Pipe out = makePipe();
        Pipe err = makePipe();
        const pid_t pid = spawn(executable, arguments, environment, out.write.get(), err.write.get());
        const auto deadline = std::chrono::steady_clock::now() + limit;
        out.write.reset();
        err.write.reset();

        ToolResult result;
        result.executable = executable;
        result.arguments = arguments;
        result.secrets = std::move(secrets);
        const bool finished = collectOutput(pid, out.read, err.read, result, output, outputLimit, deadline);
        result.status = exitStatus(pid);
        if (!result.succeeded() && result.message().find(noGoodAnswer) != std::string::npos)
            result.cupsdSilent = cupsdSilent();
        if (!finished) {
            throw TarnelError::failed(
                result.toolName() + " did not finish within " + NumberText::decimal(limit.count()) + " s",
                ErrorKind::timedOut);
        }
        return result;
    }

    std::string commandLine(const std::string& executable, const std::vector<std::string>& arguments)
    {
        // As a POSIX shell reads it back: a word that is empty or holds a
        // blank, a control character or a character the shell would expand
        // or act on is wrapped in single quotes, an embedded single quote
        // written as '\''. Pasted into a shell, the line runs what was run.
        static constexpr std::string_view special = "'\"$`\\;&|<>()*?[]{}!^#~";
        std::string line;
        auto add = [&line](const std::string& word) {
            const bool plain = !word.empty() && std::none_of(word.begin(), word.end(), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte <= ' ' || byte == 0x7F || special.find(c) != std::string_view::npos;
            });
            if (plain) {
                line += word;
                return;
            }
            line += '\'';
            for (const char c : word) {
                if (c == '\'') {
                    line += "'\\''";
                } else {
                    line += c;
                }
            }
            line += '\'';
        };
        add(executable);
        for (const auto& a : arguments) {
            line += ' ';
            add(a);
        }
        return line;
    }

    std::vector<std::pair<std::string, std::string>> models()
    {
        const ToolResult result = run(toolPath(lpinfoPath), { "-m" }, Output::whole);
        if (!result.succeeded()) throw TarnelError::failed("lpinfo -m: " + result.message());
        const std::string text = UTF8::decode(result.standardOutput);
        std::vector<std::pair<std::string, std::string>> pairs;
        std::size_t i = 0;
        auto lineBreakLength = [&text](std::size_t at) -> std::size_t {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '\r') return (at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
            if (c == '\n' || c == '\v' || c == '\f') return 1;
            if (text.compare(at, 2, "\xC2\x85") == 0) return 2;
            if (text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0) return 3;
            return 0;
        };
        while (i <= text.size()) {
            std::size_t end = i;
            std::size_t breakLength = 0;
            while (end < text.size() && (breakLength = lineBreakLength(end)) == 0)
                ++end;
            const std::string line = text.substr(i, end - i);
            i = end + (end < text.size() ? breakLength : 1);
            std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos) continue;
            const std::size_t space = line.find(' ', start);
            if (space == std::string::npos || space + 1 >= line.size()) continue;
            pairs.emplace_back(line.substr(start, space - start), line.substr(space + 1));
        }
        return pairs;
    }

    ToolResult lpadmin(const std::vector<std::string>& arguments) { return run(toolPath(lpadminPath), arguments); }
    ToolResult enable(const std::string& queue) { return run(toolPath(cupsenablePath), { queue }); }
    ToolResult disable(const std::string& queue, const std::optional<std::string>& reason)
    {
        if (reason) return run(toolPath(cupsdisablePath), { "-r", *reason, queue });
        return run(toolPath(cupsdisablePath), { queue });
    }
    ToolResult accept(const std::string& queue) { return run(toolPath(cupsacceptPath), { queue }); }
    ToolResult reject(const std::string& queue, const std::optional<std::string>& reason)
    {
        if (reason) return run(toolPath(cupsrejectPath), { "-r", *reason, queue });
        return run(toolPath(cupsrejectPath), { queue });
    }
    ToolResult cancelAll(const std::string& queue)
    {
        if (cancelMisreads(queue)) {
            throw TarnelError::usage("cancel not run: it reads a queue name like " + UTF8::decode(queue)
                    + " as a job or an option once no queue has it",
                ErrorKind::badName);
        }
        return run(toolPath(cancelPath), { "-a", queue });
    }
    ToolResult hold(int jobID) { return run(toolPath(lpPath), { "-i", std::to_string(jobID), "-H", "hold" }); }
    ToolResult release(int jobID) { return run(toolPath(lpPath), { "-i", std::to_string(jobID), "-H", "resume" }); }
    ToolResult move(int jobID, const std::string& to)
    {
        return run(toolPath(lpmovePath), { std::to_string(jobID), to });
    }
    ToolResult setDefault(const std::string& queue) { return run(toolPath(lpadminPath), { "-d", queue }); }
    ToolResult deleteQueue(const std::string& queue) { return run(toolPath(lpadminPath), { "-x", queue }); }
    ToolResult printTestPage(const std::string& queue, const std::string& file)
    {
        return run(toolPath(lpPath), { "-d", queue, "-t", "Test Page", file });
    }

} // namespace CupsTools

} // namespace DudiVed
