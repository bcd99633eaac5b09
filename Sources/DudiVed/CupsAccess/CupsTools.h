// Running the CUPS command-line tools as child processes with their output
// captured.
#pragma once

#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/CupsAccess/IPPTypes.h"

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudiVed {

// The outcome of one tool run.
struct ToolResult {
    std::string executable;
    std::vector<std::string> arguments;
    // The exit status, or 128 + the signal that ended the child.
    int status = 0;
    Bytes standardOutput;
    Bytes standardError;

    bool succeeded() const { return status == 0; }
    std::string commandLine() const;
    // The executable's file name, as the user knows the tool ("lpadmin").
    std::string toolName() const;
    // Standard error, then standard output, as text, trimmed at both ends, for
    // the user: passwords of URIs masked (SecretMasking::maskedText), lines
    // of lpadmin's "Printer drivers are deprecated" notice left out.
    std::string message() const;
    // The same with every line kept, for the log.
    std::string logMessage() const;
    // Why a run that exited non-zero failed: message(), or when that is
    // empty the exit status as CupsTools::exitedText words it for `who`.
    std::string failureMessage(std::string_view who = {}) const;
    // What the message of a run that failed says went wrong: the first line
    // that names a kind decides (permission for "Forbidden", notFound for
    // "The printer or class does not exist.", badURI for "Bad device-uri …",
    // badDriver for a PPD or driver that could not be used, badName for a
    // queue name lpadmin refused), failed when none does. Every tool runs in
    // the C locale, so these words hold in every language.
    ErrorKind failureKind() const;
};

namespace CupsTools {

    inline constexpr const char* lpadminPath = "/usr/sbin/lpadmin";
    inline constexpr const char* cupsenablePath = "/usr/sbin/cupsenable";
    inline constexpr const char* cupsdisablePath = "/usr/sbin/cupsdisable";
    inline constexpr const char* cupsacceptPath = "/usr/sbin/cupsaccept";
    inline constexpr const char* cupsrejectPath = "/usr/sbin/cupsreject";
    inline constexpr const char* cancelPath = "/usr/bin/cancel";
    inline constexpr const char* lpPath = "/usr/bin/lp";
    inline constexpr const char* lpmovePath = "/usr/sbin/lpmove";
    inline constexpr const char* lpinfoPath = "/usr/sbin/lpinfo";
    inline constexpr const char* gzipPath = "/usr/bin/gzip";
    inline constexpr const char* testPagePath = "/usr/share/cups/data/testprint";

    // How long a tool may run before it is taken for stuck. No tool run here
    // takes this long unless it waits for something that never comes (a FIFO,
    // a cupsd that accepts and never answers): lpadmin gives up on a silent
    // cupsd by itself after about three minutes, and an IPP Everywhere add
    // waits at most about a minute for the printer.
    inline constexpr std::chrono::seconds deadline { 300 };

    // Runs the program at `executable` (never through a shell or a search path)
    // and waits for it, with both outputs drained as it runs. The child reads
    // /dev/null, runs in a session of its own with default signal handling,
    // and inherits no descriptor beyond its three standard ones. Its
    // CUPS_SERVER is the socket of Platform::cupsServer, so every tool
    // reaches the cupsd the library reads, and its locale is C.UTF-8 (LANG
    // and LC_ALL set, LANGUAGE and the other LC_ variables left out), so it
    // answers in the words failureKind reads whatever the user's language.
    // Throws std::system_error when it cannot be started (EINVAL when a word
    // holds a NUL byte), TarnelError::usage when an argument holds another
    // control character (line breaks, tab, DEL; nothing runs, and the text
    // names the argument by its flag, never its value, and the kind by the
    // flag: badURI for -v, badDescription for -D and so on), and
    // TarnelError::failed when the CUPS server named is another host. Once
    // standard output holds more than `outputLimit` bytes, the child and the
    // processes it started are killed
    // and the run ends with what was read (more than the limit, so the caller
    // can tell). When the run has not ended by the deadline, they are killed
    // too and the run throws TarnelError::failed "<tool> did not finish
    // within <n> s".
    ToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
        std::size_t outputLimit = std::numeric_limits<std::size_t>::max());

    // How a tool's exit status reads to the user: "<who> exited <status>"
    // ("lpadmin exited 1"), or "exited <status>" when `who` is empty.
    std::string exitedText(std::string_view who, int status);

    // The one-line display form of a command, quoted so that a POSIX shell
    // reads back the same words (an empty word shows as ''); never run.
    std::string commandLine(const std::string& executable, const std::vector<std::string>& arguments);

    // Whether a tool that takes `queue` as a plain argument (cupsenable,
    // cupsdisable, cupsaccept, cupsreject, lpmove) would read it as an
    // option. lpadmin and lp take queues as option values ("-p", "-d",
    // "-x"), where a leading "-" is safe.
    constexpr bool readsAsOption(std::string_view queue) { return queue.starts_with('-'); }

    // The installed drivers as (model, name) pairs from "lpinfo -m".
    std::vector<std::pair<std::string, std::string>> models();

    ToolResult lpadmin(const std::vector<std::string>& arguments);
    ToolResult enable(const std::string& queue);
    ToolResult disable(const std::string& queue, const std::optional<std::string>& reason = std::nullopt);
    ToolResult accept(const std::string& queue);
    ToolResult reject(const std::string& queue, const std::optional<std::string>& reason = std::nullopt);
    // cancel reads a queue name it does not know as a job: "lab-7" as job 7
    // and "3d-printer" as job 3, of whichever queue holds them. A queue
    // deleted meanwhile would then cost another queue a job, so a name of
    // that form, or one that it would read as an option ("-x"), is refused
    // with TarnelError::usage before cancel runs. The store cancels all jobs
    // with IPP Cancel-Jobs, which names the queue by its URI.
    ToolResult cancelAll(const std::string& queue);
    ToolResult hold(int jobID);
    ToolResult release(int jobID);
    ToolResult move(int jobID, const std::string& to);
    ToolResult setDefault(const std::string& queue);
    ToolResult deleteQueue(const std::string& queue);
    ToolResult printTestPage(const std::string& queue, const std::string& file);

    // The path a tool constant resolves to. Tests may point tools at stand-ins
    // with setToolDirectory; the product never does.
    std::string toolPath(const std::string& path);
    // For tests only: run every tool from `directory` (by its base name) when a
    // file of that name exists there; an empty text restores the real paths.
    void setToolDirectory(const std::string& directory);
    // For tests only: the deadline of every run from now on; nothing restores
    // `deadline`.
    void setDeadline(std::optional<std::chrono::seconds> limit);

} // namespace CupsTools

} // namespace DudiVed
