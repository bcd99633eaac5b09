#include "DudiVed/Queues/ActionOutcome.h"

#include <utility>

namespace DudiVed {

ActionOutcome ActionOutcome::failedRun(const ToolResult& result)
{
    return { false, result.commandLine(), result.failureMessage() };
}

ActionOutcome ActionOutcome::verdict(std::string command, const std::optional<std::string>& reason)
{
    if (!reason) return { true, std::move(command), std::nullopt };
    return { false, std::move(command), "Not applied: " + *reason };
}

} // namespace DudiVed
