// Printer actions, job actions, the default printer, deletion and the test
// page. Each runs a CUPS tool (or, to cancel one job, an IPP request), then
// reads the result back from cupsd and reports whether the change took.
// Every operation blocks its caller; the application runs them off the GUI
// thread.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/IPPTypes.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace DudiVed {

// One print job as listed.
struct JobSummary {
    int id = 0;
    std::string name;
    std::string user;
    // The queue the job is on, from job-printer-uri; empty when unknown.
    std::string queue;
    std::int64_t sizeK = 0;
    // The first positive of job-impressions-completed,
    // job-media-sheets-completed and job-impressions.
    std::optional<std::int64_t> pages;
    int state = 0;
    // job-state-reasons without "none".
    std::vector<std::string> reasons;
    // time-at-creation; absent when missing or below 1.
    std::optional<std::chrono::sys_seconds> submitted;

    JobSummary() = default;
    // Builds the row from a job attribute group; never fails.
    explicit JobSummary(const IPPGroup& group);

    std::string stateName() const;
    bool isHeld() const { return state == JobState::held; }
    // Pending, held, processing or stopped: not yet finished.
    bool isActive() const { return state >= JobState::pending && state <= JobState::stopped; }

    bool operator==(const JobSummary&) const = default;

    // The attributes every job request asks for.
    static const std::vector<std::string>& requestedAttributes();

    // The percent-decoded last non-empty path piece of a printer URI, as bytes
    // that need not be UTF-8 (the piece unchanged when its escapes are
    // invalid).
    static std::optional<std::string> queueName(const std::optional<std::string>& printerURI);
};

enum class PrinterAction { pause, resume, accept, reject, cancelAllJobs };

inline constexpr std::array<PrinterAction, 5> allPrinterActions = { PrinterAction::pause, PrinterAction::resume,
    PrinterAction::accept, PrinterAction::reject, PrinterAction::cancelAllJobs };

// The two switches a queue offers as it is now.
struct PrinterToggles {
    // Resume for a stopped queue, pause otherwise.
    PrinterAction pauseResume;
    // Reject while the queue accepts jobs, accept otherwise.
    PrinterAction acceptReject;

    bool operator==(const PrinterToggles&) const = default;
};
PrinterToggles printerToggles(std::optional<std::int64_t> printerState, bool accepting);

// "Pause", "Resume", "Accept Jobs", "Reject Jobs", "Cancel All Jobs".
std::string title(PrinterAction action);
// The symbol name of the action's icon ("pause.circle", ...).
std::string systemImage(PrinterAction action);
// The opening words of a status line that the queue name follows.
std::string pastTense(PrinterAction action);

// A job-level action.
struct JobAction {
    struct Move {
        std::string to;
        bool operator==(const Move&) const = default;
    };
    struct Cancel {
        bool operator==(const Cancel&) const = default;
    };
    struct Hold {
        bool operator==(const Hold&) const = default;
    };
    struct Release {
        bool operator==(const Release&) const = default;
    };
    std::variant<Move, Cancel, Hold, Release> value;

    static JobAction move(std::string to) { return { Move { std::move(to) } }; }
    static JobAction cancel() { return { Cancel {} }; }
    static JobAction hold() { return { Hold {} }; }
    static JobAction release() { return { Release {} }; }

    bool operator==(const JobAction&) const = default;
};

// "Cancel", "Hold", "Release", "Move to <queue>".
std::string title(const JobAction& action);
// "Canceled", "Held", "Released", "Moved to <queue>:".
std::string pastTense(const JobAction& action);

// The verified outcome of one action.
struct ActionOutcome {
    // The change was made and the read-back confirms it.
    bool succeeded = false;
    // The command as shown to the user.
    std::string command;
    // Why it failed or was not confirmed, or a note on a success.
    std::optional<std::string> message;

    bool operator==(const ActionOutcome&) const = default;
};

// The outcome of printing a test page and the job it made, once lp has
// reported one.
struct TestPageResult {
    ActionOutcome outcome;
    std::optional<int> jobID;

    bool operator==(const TestPageResult&) const = default;
};

namespace QueueActions {

    // Runs the action's tool and reads the queue back. A queue whose name
    // begins with "-" would be read as an option by cupsenable, cupsdisable,
    // cupsaccept and cupsreject, so for it the action is the IPP operation
    // instead (Pause-Printer, Resume-Printer, CUPS-Accept-Jobs,
    // CUPS-Reject-Jobs; command "IPP <operation> <queue>"). Cancelling all
    // jobs is always Cancel-Jobs ("IPP Cancel-Jobs <queue>"): cancel reads a
    // name it does not know as a job id, so a stale name such as "lab-7"
    // would cancel job 7 of another queue. A failed IPP operation is a failed
    // outcome. Throws only when the tool cannot be started
    // (std::system_error) or the read-back fails.
    ActionOutcome perform(PrinterAction action, const std::string& queue, CupsClient& client);

    // Acts on the jobs one after another, in order; one entry per distinct id
    // (a repeated id is done again and its later outcome kept). Never throws.
    std::map<int, ActionOutcome> perform(const JobAction& action, const std::vector<int>& jobIDs, CupsClient& client);

    // The step for one job; every failure becomes the outcome's message. A move
    // to a queue whose name begins with "-" is CUPS-Move-Job, not lpmove.
    ActionOutcome perform(const JobAction& action, int jobID, CupsClient& client);

    // lpadmin -d <queue>, then CUPS-Get-Default.
    ActionOutcome setDefault(const std::string& queue, CupsClient& client);

    // lpadmin -x <queue>, then whether the queue still exists.
    ActionOutcome deleteQueue(const std::string& queue, CupsClient& client);

    // The outcome of a delete from lpadmin's result and the read-back.
    ActionOutcome deleteOutcome(const std::string& queue, const ToolResult& result, bool stillExists);

    // Prints `candidate` when that file exists (CUPS's own test page by
    // default), else a generated one-page PDF, on the queue with lp, and checks
    // that the job lp reports is on that queue. Throws when lp cannot be
    // started, the page cannot be written or the job cannot be read back.
    TestPageResult printTestPage(
        const std::string& queue, CupsClient& client, const std::string& candidate = CupsTools::testPagePath);

    // The job id in lp's report ("request id is <queue>-<id> (1 file(s))"):
    // the first space-separated piece that begins with the queue name and "-",
    // followed by a decimal integer.
    std::optional<int> jobIDFromLpOutput(const std::string& output, const std::string& queue);

} // namespace QueueActions

} // namespace DudiVed

template <> struct std::hash<DudiVed::JobSummary> {
    std::size_t operator()(const DudiVed::JobSummary& job) const noexcept { return std::hash<int>()(job.id); }
};

template <> struct std::hash<DudiVed::JobAction> {
    std::size_t operator()(const DudiVed::JobAction& action) const noexcept
    {
        const auto* move = std::get_if<DudiVed::JobAction::Move>(&action.value);
        return action.value.index() * 31 + (move ? std::hash<std::string>()(move->to) : 0);
    }
};

template <> struct std::hash<DudiVed::ActionOutcome> {
    std::size_t operator()(const DudiVed::ActionOutcome& outcome) const noexcept
    {
        std::size_t seed = std::hash<std::string>()(outcome.command);
        seed = seed * 31 + (outcome.succeeded ? 1 : 0);
        if (outcome.message) seed = seed * 31 + std::hash<std::string>()(*outcome.message);
        return seed;
    }
};
