// Changing queue defaults: one lpadmin run for all changes, then a reload of
// the queue's option state and a verdict per key.
#include "DudiVed/OptionEditing.h"
#include "DudiVed/OptionEncoding.h"

namespace DudiVed::OptionApplier {

Command command(const std::string& queue, const std::vector<OptionChange>& changes)
{
    Command result { CupsTools::lpadminPath, { "-p", queue } };
    result.arguments.reserve(2 + 2 * changes.size());
    for (const auto& change : changes) {
        result.arguments.emplace_back("-o");
        result.arguments.push_back(OptionEncoding::argument(change.key, change.value));
    }
    return result;
}

std::string displayCommand(const std::string& queue, const std::vector<OptionChange>& changes)
{
    std::vector<OptionChange> shown = changes;
    for (auto& change : shown) {
        if (change.isSecret) change.value = OptionEncoding::masked(change.value);
    }
    const Command masked = command(queue, shown);
    return CupsTools::commandLine(masked.executable, masked.arguments);
}

Outcome apply(CupsClient& client, const std::string& queue, const std::vector<OptionChange>& changes)
{
    const Command lpadmin = command(queue, changes);
    ToolResult result = CupsTools::run(CupsTools::toolPath(lpadmin.executable), lpadmin.arguments);
    OptionState state = OptionState::load(client, queue);

    std::vector<OptionReadBack> readBack;
    readBack.reserve(changes.size());
    if (!result.succeeded()) {
        std::string reason = result.message();
        if (reason.empty()) reason = "lpadmin exited " + std::to_string(result.status);
        for (const auto& change : changes)
            readBack.push_back(OptionReadBack { change.key, false, reason });
    } else {
        for (const auto& change : changes)
            readBack.push_back(verify(change, state));
    }
    return Outcome { std::move(result), std::move(readBack), std::move(state) };
}

OptionReadBack verify(const OptionChange& change, const OptionState& state)
{
    const std::optional<std::string> current = state.queueValue(change.key);
    if (!current) {
        return OptionReadBack { change.key, false, "Not applied: " + state.queue + " has no option " + change.key };
    }
    const PPD* ppd = state.ppd();
    const bool isPPDKey = ppd && ppd->findOption(change.key);
    const bool applied = isPPDKey ? *current == change.value : QueueSnapshot::matches(current, change.value);
    if (applied) return OptionReadBack { change.key, true, std::nullopt };
    const std::string shown = change.isSecret ? OptionEncoding::masked(*current) : *current;
    return OptionReadBack { change.key, false, "Not applied: still " + shown };
}

} // namespace DudiVed::OptionApplier
