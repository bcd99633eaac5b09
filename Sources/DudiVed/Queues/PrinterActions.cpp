#include "DudiVed/Queues/PrinterActions.h"

#include "DudiVed/CupsAccess/CupsTools.h"
#include "DudiVed/CupsAccess/Format.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace DudiVed {

namespace {

    // The texts of an action: its title, its icon's symbol name and the
    // opening words of a status line.
    struct ActionTexts {
        const char* title;
        const char* systemImage;
        const char* pastTense;
    };

    const ActionTexts& texts(PrinterAction action)
    {
        // In the order of the cases.
        static constexpr ActionTexts table[] = {
            { "Pause", "pause.circle", "Paused" },
            { "Resume", "play.circle", "Resumed" },
            { "Accept Jobs", "checkmark.circle", "Accepting jobs on" },
            { "Reject Jobs", "nosign", "Rejecting jobs on" },
            { "Cancel All Jobs", "xmark.circle", "Canceled all jobs on" },
        };
        static_assert(std::size(table) == allPrinterActions.size());
        return table[static_cast<std::size_t>(action)];
    }

    // Whether the action goes to cupsd as an IPP operation rather than through
    // its tool. Cancelling all jobs always does: cancel reads a name it does
    // not know as a job id ("lab-7" as job 7, "3d-printer" as job 3), so a
    // queue deleted meanwhile would cost another queue a job.
    bool overIPP(PrinterAction action, const std::string& queue)
    {
        return action == PrinterAction::cancelAllJobs || CupsTools::readsAsOption(queue);
    }

    std::pair<std::uint16_t, const char*> ippOperation(PrinterAction action)
    {
        switch (action) {
        case PrinterAction::pause:
            return { IPPOperation::pausePrinter, "Pause-Printer" };
        case PrinterAction::resume:
            return { IPPOperation::resumePrinter, "Resume-Printer" };
        case PrinterAction::accept:
            return { IPPOperation::cupsAcceptJobs, "CUPS-Accept-Jobs" };
        case PrinterAction::reject:
            return { IPPOperation::cupsRejectJobs, "CUPS-Reject-Jobs" };
        case PrinterAction::cancelAllJobs:
            break;
        }
        return { IPPOperation::cancelJobs, "Cancel-Jobs" };
    }

    ToolResult runTool(PrinterAction action, const std::string& queue)
    {
        switch (action) {
        case PrinterAction::pause:
            return CupsTools::disable(queue);
        case PrinterAction::resume:
            return CupsTools::enable(queue);
        case PrinterAction::accept:
            return CupsTools::accept(queue);
        case PrinterAction::reject:
            return CupsTools::reject(queue);
        case PrinterAction::cancelAllJobs:
            break;
        }
        throw std::logic_error("cancelling all jobs goes over IPP");
    }

    // Why the jobs of the queue are not all cancelled; nothing when none is
    // left active.
    std::optional<std::string> jobsLeft(const std::string& queue, CupsClient& client)
    {
        const std::size_t left = client.getJobs(queue, "not-completed", { "job-id" }).size();
        if (left == 0) return std::nullopt;
        return std::to_string(left) + (left == 1 ? " job" : " jobs") + " still active";
    }

    // Why the queue read back does not show the action; nothing when it does.
    std::optional<std::string> queueStateMiss(PrinterAction action, const std::string& queue, CupsClient& client)
    {
        const IPPGroup printer = client.getPrinterAttributes(queue, { "printer-state", "printer-is-accepting-jobs" });
        const auto state = printer.integer("printer-state");
        const bool stopped = state == PrinterState::stopped;
        const bool accepting = printer.boolean("printer-is-accepting-jobs").value_or(true);
        switch (action) {
        case PrinterAction::pause:
            if (!stopped) return "still " + Format::printerState(state);
            break;
        case PrinterAction::resume:
            if (stopped) return "still stopped";
            break;
        case PrinterAction::accept:
            if (!accepting) return "still rejecting jobs";
            break;
        case PrinterAction::reject:
            if (accepting) return "still accepting jobs";
            break;
        case PrinterAction::cancelAllJobs:
            break;
        }
        return std::nullopt;
    }

} // namespace

PrinterToggles printerToggles(std::optional<std::int64_t> printerState, bool accepting)
{
    return { printerState == PrinterState::stopped ? PrinterAction::resume : PrinterAction::pause,
        accepting ? PrinterAction::reject : PrinterAction::accept };
}

std::string title(PrinterAction action) { return texts(action).title; }

std::string systemImage(PrinterAction action) { return texts(action).systemImage; }

std::string pastTense(PrinterAction action) { return texts(action).pastTense; }

namespace QueueActions {

    ActionOutcome perform(PrinterAction action, const std::string& queue, CupsClient& client,
        const std::optional<QueueSnapshot::Opened>& opened)
    {
        QueueSnapshot::requireOpenedQueue(client, queue, opened);
        std::string command;
        if (overIPP(action, queue)) {
            const auto [operation, name] = ippOperation(action);
            command = "IPP " + std::string(name) + " " + queue;
            try {
                client.printerOperation(operation, queue);
            } catch (const TarnelError& error) {
                return ActionOutcome::thrown(command, error);
            }
        } else {
            const ToolResult result = runTool(action, queue);
            if (!result.succeeded()) return ActionOutcome::failedRun(result);
            command = result.commandLine();
        }
        const auto reason
            = action == PrinterAction::cancelAllJobs ? jobsLeft(queue, client) : queueStateMiss(action, queue, client);
        return ActionOutcome::verdict(command, reason);
    }

} // namespace QueueActions

} // namespace DudiVed
