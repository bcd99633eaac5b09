/*
 * Applies a job action (cancel, hold, release or move) to one or more jobs and checks each result
 * by reading the job back. perform first calls change. change uses the IPP client for cancels and
 * for moves whose destination the tool would read as an option, and the CUPS command-line tools
 * otherwise. Only when the change is made does readBack fetch the job and compare its state or
 * queue with the action.
 */
#include "DudiVed/Queues/JobActions.h"

#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/Queues/JobSummary.h"

#include <exception>

namespace DudiVed {

namespace {

    // Makes the change: the command as shown once it is made, else the
    // failed outcome (with an empty command when the tool cannot be
    // started).
    std::variant<std::string, ActionOutcome> change(const JobAction& action, int jobID, CupsClient& client)
    {
        const std::string id = std::to_string(jobID);
        std::string command;
        ToolResult result;
        // command stays empty until an IPP step names it, so a tool that throws while starting
        // gives an outcome with an empty command.
        try {
            if (std::holds_alternative<JobAction::Cancel>(action.value)) {
                command = "IPP Cancel-Job " + id;
                client.cancelJob(jobID);
                return command;
            }
            if (std::holds_alternative<JobAction::Hold>(action.value)) {
                result = CupsTools::hold(jobID);
            } else if (std::holds_alternative<JobAction::Release>(action.value)) {
                result = CupsTools::release(jobID);
            } else {
                const std::string& to = std::get<JobAction::Move>(action.value).to;
                // A destination that CupsTools::readsAsOption flags goes over IPP, so the tool
                // never has to parse it.
                if (CupsTools::readsAsOption(to)) {
                    command = "IPP CUPS-Move-Job " + id + " " + to;
                    client.moveJob(jobID, to);
                    return command;
                }
                result = CupsTools::move(jobID, to);
            }
        } catch (const std::exception& error) {
            return ActionOutcome::thrown(command, error);
        }
        // A tool that ran but failed ends here, and no read-back follows.
        if (!result.succeeded()) return ActionOutcome::failedRun(result);
        return result.commandLine();
    }

    // Why the job read back does not show the action; nothing when it does.
    std::optional<std::string> jobReadBackFailure(const JobAction& action, const JobSummary& job)
    {
        if (std::holds_alternative<JobAction::Cancel>(action.value)) {
            // A cancel must read back as exactly canceled; a job that completed or aborted instead
            // counts as not applied.
            if (job.state == JobState::canceled) return std::nullopt;
            return "still " + job.stateName();
        }
        if (std::holds_alternative<JobAction::Hold>(action.value)) {
            if (job.isHeld()) return std::nullopt;
            return "still " + job.stateName();
        }
        if (std::holds_alternative<JobAction::Release>(action.value)) {
            if (!job.isHeld()) return std::nullopt;
            return std::string("still held");
        }
        const auto& move = std::get<JobAction::Move>(action.value);
        // A move succeeds only when the job's queue equals the destination exactly.
        if (job.queue == move.to) return std::nullopt;
        return "still on " + job.queue;
    }

    // Reads the job back after the change that `command` made. A cancelled
    // job that cupsd no longer knows counts as cancelled.
    ActionOutcome readBack(const JobAction& action, int jobID, std::string command, CupsClient& client)
    {
        const std::string failure = "Couldn’t read job " + std::to_string(jobID) + " back: ";
        JobSummary job;
        try {
            job = JobSummary(client.getJobAttributes(jobID, JobSummary::requestedAttributes()));
        } catch (const TarnelError& error) {
            // After a cancel, a job reported as not found counts as success. Any other error, or
            // not found after hold, release or move, fails with "Couldn’t read job N back: " in
            // front of the error text.
            if (std::holds_alternative<JobAction::Cancel>(action.value) && error.isNotFound())
                return { true, command, std::nullopt };
            return ActionOutcome::thrown(command, error, failure);
        } catch (const std::exception& error) {
            return ActionOutcome::thrown(command, error, failure);
        }
        return ActionOutcome::verdict(std::move(command), jobReadBackFailure(action, job));
    }

} // namespace

std::string title(const JobAction& action)
{
    if (const auto* move = std::get_if<JobAction::Move>(&action.value)) return "Move to " + move->to;
    if (std::holds_alternative<JobAction::Cancel>(action.value)) return "Cancel";
    if (std::holds_alternative<JobAction::Hold>(action.value)) return "Hold";
    return "Release";
}

std::string pastTense(const JobAction& action)
{
    // Only the Move text ends with a colon.
    if (const auto* move = std::get_if<JobAction::Move>(&action.value)) return "Moved to " + move->to + ":";
    if (std::holds_alternative<JobAction::Cancel>(action.value)) return "Canceled";
    if (std::holds_alternative<JobAction::Hold>(action.value)) return "Held";
    return "Released";
}

namespace QueueActions {

    std::map<int, ActionOutcome> perform(const JobAction& action, const std::vector<int>& jobIDs, CupsClient& client)
    {
        // Jobs are handled one after another in the given order. A job ID listed twice is acted on
        // twice and keeps its last outcome, and the map is ordered by job ID, not by input order.
        std::map<int, ActionOutcome> outcomes;
        for (const int jobID : jobIDs)
            outcomes.insert_or_assign(jobID, perform(action, jobID, client));
        return outcomes;
    }

    ActionOutcome perform(const JobAction& action, int jobID, CupsClient& client)
    {
        // The read-back runs only when change returned a command; a failed change is returned as
        // it is.
        auto made = change(action, jobID, client);
        if (auto* failed = std::get_if<ActionOutcome>(&made)) return std::move(*failed);
        return readBack(action, jobID, std::get<std::string>(std::move(made)), client);
    }

} // namespace QueueActions

} // namespace DudiVed
