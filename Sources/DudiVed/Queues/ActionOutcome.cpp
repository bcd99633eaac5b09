/*
 * Builds ActionOutcome values for the three ways an action can end: a tool that failed, a step
 * that threw, and a read-back verdict. Only a verdict with no reason gives success.
 */
#include "DudiVed/Queues/ActionOutcome.h"

#include <utility>

namespace DudiVed {

ActionOutcome ActionOutcome::failedRun(const ToolResult& result)
{
    return { false, result.commandLine(), result.failureMessage(), result.failureKind() };
}

ActionOutcome ActionOutcome::thrown(std::string command, const std::exception& error, const std::string& prefix)
{
    return { false, std::move(command), prefix + error.what(), TarnelError::kindOf(error) };
}

ActionOutcome ActionOutcome::verdict(std::string command, const std::optional<std::string>& reason)
{
    if (!reason) return { true, std::move(command), std::nullopt };
    return { false, std::move(command), "Not applied: " + *reason };
}

} // namespace DudiVed
