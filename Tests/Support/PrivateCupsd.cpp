/*
 * Runs a cupsd owned by the test process. The constructor lays out a temporary server root, writes
 * cups-files.conf and cupsd.conf, and copies in any prepared queues. It then points CUPS_SERVER
 * and related variables at the folder and starts the daemon as a foreground child, waiting until
 * its Unix socket accepts connections. stop and start may be called again on the same folder; the
 * destructor stops the child, deletes the folder and restores the saved environment. The other
 * members drive cupsd through the CUPS command-line tools via CupsTools::run, throwing when a tool
 * fails.
 */
#include "Support/PrivateCupsd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to execve so cupsd inherits the variables the constructor set with setenv.
extern char** environ;

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

    // The access rules of Debian's stock cupsd.conf.
    const char* const stockPolicy = R"(Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType Basic
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)";

    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700, which
    // is why the constructor widens it afterwards.
    std::string makeTemporaryDirectory(const char* prefix)
    {
        std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        return pattern;
    }

    void writeFile(const std::string& path, const std::string& contents)
    {
        // A failure to open or to write shows up as the stream's failed state after the write, and
        // then becomes an exception.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
        if (!out) throw std::runtime_error("cannot write " + path);
    }

    // cupsd counts as ready once a connect to its socket succeeds; the connection is closed at
    // once. A missing socket file and a socket not yet listening both give false.
    bool canConnect(const std::string& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The address is zero-initialised and at most size-1 bytes are copied, so sun_path always
        // ends with a zero byte.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

} // namespace

std::string supportFile(const std::string& relativePath)
{
    // The base folder is the TARNEL_TEST_SUPPORT_DIR macro, which must be defined when this file
    // is compiled.
    return std::string(TARNEL_TEST_SUPPORT_DIR) + "/" + relativePath;
}

PrivateCupsd::PrivateCupsd()
    : PrivateCupsd(PreparedQueues {})
{
}

PrivateCupsd::PrivateCupsd(const PreparedQueues& prepared)
    : PrivateCupsd(prepared, AccessPolicy::open())
{
}

PrivateCupsd::PrivateCupsd(const PreparedQueues& prepared, const AccessPolicy& policy)
{
    directory_ = makeTemporaryDirectory("tarnel-cupsd-");
    // cupsd drops to the lp user for its helpers, which must reach the folder.
    ::chmod(directory_.c_str(), 0755);
    // These match the paths written into cups-files.conf; home is where HOME points and where
    // submitJob writes its files.
    for (const char* sub : { "spool", "spool/tmp", "cache", "state", "log", "ppd", "home" }) {
        fs::create_directories(directory_ + "/" + sub);
    }
    ::chmod((directory_ + "/spool/tmp").c_str(), 01777);
    writeConfiguration(policy);
    // These lines are appended after writeConfiguration's text, so they come after the policy
    // section.
    if (!prepared.cupsdConf.empty()) {
        std::ofstream(directory_ + "/cupsd.conf", std::ios::binary | std::ios::app) << prepared.cupsdConf;
    }
    for (const auto& [name, contents] : prepared.spoolFiles)
        writeFile(directory_ + "/spool/" + name, contents);
    // printers.conf is only written when prepared text is given; otherwise cupsd starts with no
    // queues.
    if (!prepared.printersConf.empty()) writeFile(directory_ + "/printers.conf", prepared.printersConf);
    for (const auto& [queue, source] : prepared.ppds) {
        const std::string target = directory_ + "/ppd/" + queue + ".ppd";
        // Overwriting means a queue listed twice keeps its last PPD; the 0644 mode lets cupsd and
        // its helpers read the copy whatever mode the source had.
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        ::chmod(target.c_str(), 0644);
    }

    // A socket path in CUPS_SERVER makes the CUPS library and tools in this process and its
    // children talk to this cupsd. LC_ALL=C keeps their output untranslated for the parsing done
    // in clear and submitJob.
    const std::pair<const char*, std::string> environment[]
        = { { "CUPS_SERVER", socketPath() }, { "CUPS_SERVERROOT", directory_ },
              { "CUPS_STATEDIR", directory_ + "/state" }, { "HOME", directory_ + "/home" }, { "LC_ALL", "C" } };
    for (const auto& [name, value] : environment) {
        // A variable that was absent is saved as nullopt, so the destructor unsets it rather than
        // setting it empty.
        const char* was = std::getenv(name);
        savedEnvironment_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    // start comes after setenv so the forked cupsd inherits the new environment.
    start();
}

PrivateCupsd::~PrivateCupsd()
{
    // cupsd is stopped before its folder is removed, and the environment is restored last.
    stop();
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

std::string PrivateCupsd::accessLog() const
{
    std::ifstream log(directory_ + "/log/access_log");
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

namespace {
    // Set only by shared(), so sharedIfStarted returns null until some code has called shared().
    PrivateCupsd* startedShared = nullptr;
}

PrivateCupsd& PrivateCupsd::shared()
{
    // Destroyed at exit, which stops cupsd.
    static PrivateCupsd instance;
    // Assigned on every call; the address is always that of the one static instance.
    startedShared = &instance;
    return instance;
}

PrivateCupsd* PrivateCupsd::sharedIfStarted() { return startedShared; }

void PrivateCupsd::writeConfiguration(const AccessPolicy& policy)
{
    const std::string& d = directory_;
    writeFile(d + "/cups-files.conf",
        "ServerRoot " + d
            + "\n"
              "RequestRoot "
            + d
            + "/spool\n"
              "TempDir "
            + d
            + "/spool/tmp\n"
              "CacheDir "
            + d
            + "/cache\n"
              "StateDir "
            + d
            + "/state\n"
              "ErrorLog "
            + d
            + "/log/error_log\n"
              "AccessLog "
            + d
            + "/log/access_log\n"
              "PageLog "
            + d
            + "/log/page_log\n"
              "Printcap "
            + d
            + "/printcap\n"
              "FileDevice Yes\n"
            + (policy.stockPolicy ? "SystemGroup " + policy.systemGroups + "\n" : std::string()));
    // Under the stock policy cupsd.conf is just the log level, the Listen socket and the fixed
    // policy text, and the open configuration below is not written.
    if (policy.stockPolicy) {
        writeFile(d + "/cupsd.conf", "LogLevel warn\nListen " + d + "/cups.sock\n" + stockPolicy);
        return;
    }
    // The open policy asks for no authentication and leaves every operation unrestricted, so any
    // user may act on any job.
    writeFile(d + "/cupsd.conf",
        "LogLevel warn\n"
        "Listen "
            + d
            + "/cups.sock\n"
              "Browsing No\n"
              "BrowseLocalProtocols none\n"
              "DefaultShared No\n"
              "WebInterface No\n"
              "DefaultAuthType None\n"
              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
              "<Policy default>\n"
              "  JobPrivateAccess all\n  JobPrivateValues none\n"
              "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
              "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
              "</Policy>\n");
}

void PrivateCupsd::start()
{
    // Already running: start does nothing, so calling it twice starts only one cupsd.
    if (pid_ > 0) return;
    const std::string conf = directory_ + "/cupsd.conf";
    const std::string files = directory_ + "/cups-files.conf";
    const std::string output = directory_ + "/log/cupsd.out";
    // -f keeps cupsd in the foreground, so the forked child is cupsd itself and kill and waitpid
    // reach it; -c and -s name the two configuration files.
    std::vector<std::string> words = { "/usr/sbin/cupsd", "-f", "-c", conf, "-s", files };
    // argv points into words, whose buffers stay alive in the child until execve.
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // fork and exec rather than posix_spawn: the child asks to be stopped when
    // the test process dies, so a crashed or killed test leaves no cupsd behind.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start cupsd: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the child has been reparented and the death
        // signal will never arrive, so it exits at once.
        if (::getppid() != parent) ::_exit(127);
        // stdin comes from /dev/null and stdout and stderr append to log/cupsd.out, which start
        // reads if cupsd exits early; close_range then closes every other inherited descriptor.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Exit status 127 marks a child that failed before or at exec; start sees it only as an
        // early exit.
        if (in < 0 || out < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close_range(3, ~0U, 0);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }

    // Thousands of prepared jobs are read before the socket opens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Polls every 5 ms for up to 90 seconds.
    while (!canConnect(socketPath())) {
        int status = 0;
        // WNOHANG reaps the child only if it has already exited; its console output and error_log
        // together form the exception text.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream log(output);
            std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
            std::ifstream errorLog(directory_ + "/log/error_log");
            text += std::string((std::istreambuf_iterator<char>(errorLog)), std::istreambuf_iterator<char>());
            throw std::runtime_error("cupsd exited at start-up: " + text);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The child is killed before throwing, so a start that times out leaves no cupsd
            // running.
            stop();
            throw std::runtime_error("cupsd did not open " + socketPath());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PrivateCupsd::stop()
{
    // With no child, stop returns at once, so the destructor may call it after an earlier stop or
    // a failed start.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // SIGTERM is followed by up to 10 seconds of polling. After that comes SIGKILL and a blocking
    // wait, so the child is always reaped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    ::unlink(socketPath().c_str());
}

DudiVed::ToolResult PrivateCupsd::mustRun(const std::string& executable, const std::vector<std::string>& arguments)
{
    DudiVed::ToolResult result = DudiVed::CupsTools::run(executable, arguments);
    // The exception text is the command line with its exit status, then the tool's message.
    if (!result.succeeded()) {
        throw std::runtime_error(
            DudiVed::CupsTools::exitedText(result.commandLine(), result.status) + ": " + result.message());
    }
    return result;
}

void PrivateCupsd::addQueue(const std::string& name, const std::vector<std::string>& driver)
{
    std::vector<std::string> arguments = { "-p", name, "-E", "-v", "file:///dev/null" };
    arguments.insert(arguments.end(), driver.begin(), driver.end());
    mustRun(DudiVed::CupsTools::lpadminPath, arguments);
}

void PrivateCupsd::addQueueWithPPD(const std::string& name, const std::string& fixturePPD)
{
    // The PPD is taken from the PPDs folder under the test support directory.
    addQueue(name, { "-P", supportFile("PPDs/" + fixturePPD) });
}

void PrivateCupsd::pause(const std::string& queue) { mustRun(DudiVed::CupsTools::cupsdisablePath, { queue }); }

void PrivateCupsd::clear()
{
    // With cupsd stopped lpstat could not reach it, so nothing is cleared.
    if (!running()) return;
    // "lpstat -e" names one queue a line; with none it prints nothing.
    const auto listed = mustRun("/usr/bin/lpstat", { "-e" }).standardOutput;
    std::istringstream queues(std::string(listed.begin(), listed.end()));
    // Each non-empty line is a queue name, deleted one lpadmin run at a time before the job
    // history is purged.
    for (std::string queue; std::getline(queues, queue);) {
        if (!queue.empty()) mustRun(DudiVed::CupsTools::lpadminPath, { "-x", queue });
    }
    // Finished jobs stay in the history until purged.
    mustRun(DudiVed::CupsTools::cancelPath, { "-a", "-x" });
}

std::vector<std::pair<std::string, std::string>> PrivateCupsd::drivers(
    const std::string& scheme, const std::string& makeAndModel)
{
    std::vector<std::string> arguments = { "--include-schemes", scheme };
    // --make-and-model is passed only when given, and -m always comes last.
    if (!makeAndModel.empty()) arguments.insert(arguments.end(), { "--make-and-model", makeAndModel });
    arguments.emplace_back("-m");
    const DudiVed::ToolResult result = DudiVed::CupsTools::run(DudiVed::CupsTools::lpinfoPath, arguments);
    // lpinfo says client-error-not-found, and fails, when nothing matches.
    if (!result.succeeded() && result.message().find("client-error-not-found") != std::string::npos) return {};
    if (!result.succeeded()) {
        throw std::runtime_error(
            DudiVed::CupsTools::exitedText(result.commandLine(), result.status) + ": " + result.message());
    }
    std::vector<std::pair<std::string, std::string>> listed;
    std::istringstream lines(std::string(result.standardOutput.begin(), result.standardOutput.end()));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) listed.emplace_back(line.substr(0, space), line.substr(space + 1));
    }
    return listed;
}

bool PrivateCupsd::listsDriver(const std::string& model, const std::string& makeAndModel)
{
    const std::size_t colon = model.find(':');
    const std::string scheme = colon == std::string::npos ? "file" : model.substr(0, colon);
    const auto listed = drivers(scheme, makeAndModel);
    return std::any_of(listed.begin(), listed.end(), [&](const auto& driver) { return driver.first == model; });
}

std::vector<std::string> PrivateCupsd::driverSchemes()
{
    std::vector<std::string> schemes = { "drv", "file" };
    std::error_code error;
    // The error_code overload means a missing driver folder gives just drv and file instead of
    // throwing.
    for (const auto& program : std::filesystem::directory_iterator("/usr/lib/cups/driver", error))
        schemes.push_back(program.path().filename().string());
    return schemes;
}

int PrivateCupsd::submitJob(const std::string& queue, const std::string& title)
{
    // Every submission overwrites the same document file in the private folder.
    const std::string file = directory_ + "/home/job.txt";
    writeFile(file, "Tarnel test job\n");
    // The tool runner refuses control characters in arguments; a title with a
    // tab, as other clients may send, reaches lp through a file and a shell.
    const bool plain = std::none_of(title.begin(), title.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Control characters are bytes below 0x20 and DEL (0x7F).
        return byte < 0x20 || byte == 0x7F;
    });
    const std::string titleFile = directory_ + "/home/job-title.txt";
    if (!plain) writeFile(titleFile, title);
    // In the sh -c form $0 is lp, $1 the queue, $2 the title file and $3 the document; command
    // substitution drops any trailing newlines from the title.
    const auto result = plain ? mustRun(DudiVed::CupsTools::lpPath, { "-d", queue, "-t", title, file })
                              : mustRun("/bin/sh",
                                  { "-c", "exec \"$0\" -d \"$1\" -t \"$(cat \"$2\")\" \"$3\"",
                                      DudiVed::CupsTools::lpPath, queue, titleFile, file });
    // "request id is <queue>-<id> (1 file(s))"
    const std::string text = result.message();
    const auto open = text.find(" (");
    const auto dash = text.rfind('-', open);
    if (open == std::string::npos || dash == std::string::npos)
        throw std::runtime_error("unexpected lp output: " + text);
    // stoi throws if the text between the dash and " (" is not a number.
    return std::stoi(text.substr(dash + 1, open - dash - 1));
}

TemporaryDirectory::TemporaryDirectory()
    : path_(makeTemporaryDirectory("tarnel-test-"))
{
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

std::string TemporaryDirectory::write(const std::string& name, const std::string& contents, bool executable) const
{
    const std::string path = path_ + "/" + name;
    // A name with slashes creates its subfolders first, so "a/b.txt" lands in a new folder a.
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, contents);
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
}

} // namespace TestSupport
