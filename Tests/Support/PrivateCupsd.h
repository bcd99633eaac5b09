// A private cupsd for tests: its own configuration, spool, logs and socket in a
// fresh temporary folder, queues on file:///dev/null. Starting it points this
// process (and the CUPS tools it runs) at it through CUPS_SERVER.
#pragma once

#include "DudiVed/CupsAccess/CupsTools.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace TestSupport {

// Queues that cupsd finds in its folder when it first starts, so that hundreds
// of them take no lpadmin run each.
struct PreparedQueues {
    // The text of printers.conf.
    std::string printersConf;
    // A queue name and the PPD file copied to ppd/<name>.ppd.
    std::vector<std::pair<std::string, std::string>> ppds;
    // Files written into the spool folder (a job's control file c<id> and its
    // document d<id>-001), which cupsd loads as jobs when it starts.
    std::vector<std::pair<std::string, std::string>> spoolFiles;
    // Lines added to the end of cupsd.conf.
    std::string cupsdConf;
};

// Who may do what on the private cupsd.
struct AccessPolicy {
    // Every operation for everyone, without authentication.
    static AccessPolicy open() { return {}; }
    // Debian's stock cupsd.conf: DefaultAuthType Basic and the default
    // policy, which limits administrative operations to the members of
    // `systemGroups` (SystemGroup, space-separated), authenticated.
    static AccessPolicy stock(std::string systemGroups) { return { true, std::move(systemGroups) }; }

    bool stockPolicy = false;
    std::string systemGroups;
};

class PrivateCupsd {
public:
    // Creates the folder and starts cupsd; throws std::runtime_error when it
    // does not come up.
    PrivateCupsd();
    // The same, with the prepared queues written before cupsd starts.
    explicit PrivateCupsd(const PreparedQueues& prepared);
    // The same under an access policy. The environment it sets for this
    // process (CUPS_SERVER and the like) is put back when it goes.
    PrivateCupsd(const PreparedQueues& prepared, const AccessPolicy& policy);
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // The one instance of this process, started on first use and stopped when
    // the process exits.
    static PrivateCupsd& shared();
    // The shared instance when something has started it, else null.
    static PrivateCupsd* sharedIfStarted();

    const std::string& directory() const { return directory_; }
    std::string socketPath() const { return directory_ + "/cups.sock"; }
    // cupsd's access log: one line per request, with the authenticated user.
    std::string accessLog() const;
    bool running() const { return pid_ > 0; }

    // Stops cupsd (the socket file goes with it) and starts it again on the
    // same folder, keeping its queues.
    void stop();
    void start();

    // Runs a tool against this cupsd; throws std::runtime_error with the
    // command and its output when it fails.
    DudiVed::ToolResult mustRun(const std::string& executable, const std::vector<std::string>& arguments);

    // lpadmin -p <name> -E -v file:///dev/null <driver...>; the driver defaults
    // to "-m raw" (no PPD).
    void addQueue(const std::string& name, const std::vector<std::string>& driver = { "-m", "raw" });
    // A queue with a fixture PPD from Tests/Support/PPDs, given with -P.
    void addQueueWithPPD(const std::string& name, const std::string& fixturePPD);
    void pause(const std::string& queue);
    // Deletes every queue (the server default goes with its queue) and every
    // job, finished ones included, so that the next test of the same process
    // finds cupsd as freshly started.
    void clear();
    // Submits a small text job and gives its id.
    int submitJob(const std::string& queue, const std::string& title = "test job");

    // The drivers cupsd lists (lpinfo -m) as (model, name) pairs, of one
    // scheme only ("drv", "file" or a driver program's name, as the model
    // begins) and, when given, of one make and model (lpinfo's
    // --include-schemes and --make-and-model). With thousands of drivers
    // installed, a list of every one keeps cupsd busy long enough on a
    // loaded machine for lpinfo to give up: a test asks for what it reads.
    std::vector<std::pair<std::string, std::string>> drivers(
        const std::string& scheme, const std::string& makeAndModel = {});
    // Whether cupsd lists `model`, asked as drivers() asks.
    bool listsDriver(const std::string& model, const std::string& makeAndModel = {});
    // The schemes of the drivers of this machine: "drv" (driver information
    // files), "file" (PPD files) and the name of every driver program.
    static std::vector<std::string> driverSchemes();

private:
    void writeConfiguration(const AccessPolicy& policy);

    std::string directory_;
    pid_t pid_ = -1;
    // The environment this cupsd replaced, by name.
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

// Path of a file under Tests/Support.
std::string supportFile(const std::string& relativePath);

// A fresh temporary folder, removed with its contents when the object goes.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file (mode 0644, or 0755 when executable) and gives its path.
    std::string write(const std::string& name, const std::string& contents, bool executable = false) const;

private:
    std::string path_;
};

} // namespace TestSupport
