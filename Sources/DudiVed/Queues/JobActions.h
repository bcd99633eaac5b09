// The job-level actions: cancel, hold, release and move, with their texts.
// Each runs its CUPS tool (or an IPP request), then reads the job back from
// cupsd and reports whether the change took. They block their caller; the
// application runs them off the GUI thread.
#pragma once

#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Options/QueueSnapshot.h"
#include "DudiVed/Queues/ActionOutcome.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace DudiVed {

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

// The queues a job action was chosen on, as the user saw them: the queue
// whose jobs were listed, as it was when they were listed, and a move's
// destination, as it was when the queue list that offered it was read.
struct JobQueues {
    std::string queue;
    std::optional<QueueSnapshot::Opened> listed = std::nullopt;
    std::optional<QueueSnapshot::Opened> destination = std::nullopt;
};

// "Cancel", "Hold", "Release", "Move to <queue>".
std::string title(const JobAction& action);
// "Canceled", "Held", "Released", "Moved to <queue>:".
std::string pastTense(const JobAction& action);

namespace QueueActions {

    // Acts on the jobs one after another, in order; one entry per distinct id
    // (a repeated id is done again and its later outcome kept). When a queue
    // of `seen` was deleted and added again since the user saw it
    // (QueueSnapshot::requireOpenedQueue), nothing runs and every job's
    // outcome says so. Never throws.
    std::map<int, ActionOutcome> perform(
        const JobAction& action, const std::vector<int>& jobIDs, CupsClient& client, const JobQueues& seen = {});

    // The step for one job; every failure becomes the outcome's message. A move
    // to a queue whose name begins with "-" is CUPS-Move-Job, not lpmove.
    ActionOutcome perform(const JobAction& action, int jobID, CupsClient& client);

} // namespace QueueActions

} // namespace DudiVed

template <> struct std::hash<DudiVed::JobAction> {
    std::size_t operator()(const DudiVed::JobAction& action) const noexcept
    {
        const auto* move = std::get_if<DudiVed::JobAction::Move>(&action.value);
        return action.value.index() * 31 + (move ? std::hash<std::string>()(move->to) : 0);
    }
};
