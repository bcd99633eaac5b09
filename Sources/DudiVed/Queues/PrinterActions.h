// The queue-level actions: pause, resume, accept, reject and cancelling all
// jobs, with their texts. Each runs its CUPS tool (or an IPP operation), then
// reads the queue back from cupsd and reports whether the change took. It
// blocks its caller; the application runs it off the GUI thread.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVed/Queues/ActionOutcome.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace DudiVed {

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

namespace QueueActions {

    // Runs the action's tool and reads the queue back. A queue whose name
    // begins with "-" would be read as an option by cupsenable, cupsdisable,
    // cupsaccept and cupsreject, so for it the action is the IPP operation
    // instead (Pause-Printer, Resume-Printer, CUPS-Accept-Jobs,
    // CUPS-Reject-Jobs; command "IPP <operation> <queue>"). Cancelling all
    // jobs is always Cancel-Jobs ("IPP Cancel-Jobs <queue>"): cancel reads a
    // name it does not know as a job id, so a stale name such as "lab-7"
    // would cancel job 7 of another queue. A failed IPP operation is a failed
    // outcome. With `opened`, the queue as the user saw it, a queue of that
    // name added since is refused before anything runs
    // (QueueSnapshot::requireOpenedQueue, thrown). Throws only then, when
    // the tool cannot be started (std::system_error) or when the read-back
    // fails.
    ActionOutcome perform(PrinterAction action, const std::string& queue, CupsClient& client,
        const std::optional<QueueSnapshot::Opened>& opened = std::nullopt);

} // namespace QueueActions

} // namespace DudiVed
