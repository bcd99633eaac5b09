// Changing queue defaults: one lpadmin run for all changes, then a reload of
// the queue's option state and a verdict per key.
#include "DudiVed/ASCII.h"
#include "DudiVed/NumberText.h"
#include "DudiVed/OptionEditing.h"
#include "DudiVed/OptionEncoding.h"

#include <algorithm>
#include <cstdint>

namespace DudiVed::OptionApplier {

namespace {

    constexpr std::string_view colourModeKey = "print-color-mode-default";

    // An integer in canonical decimal ("+5" → "5", "007" → "7", "-0" → "0").
    std::optional<std::string> canonicalInteger(std::string_view text)
    {
        const auto number = NumberText::integer(text);
        if (!number) return std::nullopt;
        return NumberText::decimal(*number);
    }

    // An IPP default or policy that holds an integer: the queue reports it
    // as one, or its "-supported" attribute is a range.
    bool isIntegerKey(const IPPGroup& attributes, std::string_view key)
    {
        if (const IPPAttribute* current = attributes.last(key);
            current && !current->values.empty() && current->values.front().as<IPPValue::Integer>()) {
            return true;
        }
        if (!key.ends_with("-default")) return false;
        const std::string supported = std::string(key.substr(0, key.size() - 8)) + "-supported";
        const IPPAttribute* range = attributes[supported];
        return range && !range->values.empty() && range->values.front().as<IPPValue::Range>();
    }

    // Whether a colour option's choice prints grey.
    bool isGreyChoice(std::string_view choice)
    {
        const std::string lower = ASCII::lowercased(std::string(choice));
        for (const std::string_view word : { "gray", "grey", "mono", "black" }) {
            if (lower.find(word) != std::string::npos) return true;
        }
        return lower == "bw" || lower == "k";
    }

} // namespace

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

std::vector<OptionChange> prepare(const std::vector<OptionChange>& changes, const PPD* ppd, const IPPGroup& attributes)
{
    std::vector<OptionChange> prepared;
    prepared.reserve(changes.size() + 1);
    for (OptionChange change : changes) {
        const PPD::Option* option = ppd ? findOptionIgnoringCase(*ppd, change.key) : nullptr;
        if (option) {
            change.key = option->keyword;
            const auto choice = std::find_if(option->choices.begin(), option->choices.end(),
                [&](const std::string& c) { return ASCII::equalIgnoringCase(c, change.value); });
            if (choice != option->choices.end()) {
                change.value = *choice;
            } else if (change.value.starts_with(OptionEncoding::customPrefix) && option->customParameters.size() == 1
                && option->customParameters.front().type == "int") {
                if (auto number
                    = canonicalInteger(std::string_view(change.value).substr(OptionEncoding::customPrefix.size())))
                    change.value = std::string(OptionEncoding::customPrefix) + *number;
            }
        } else if (isIntegerKey(attributes, change.key)) {
            if (auto number = canonicalInteger(change.value)) change.value = std::move(*number);
        }
        if (option) change.isSecret = isSecretValue(ppd, change.key, change.value);
        prepared.push_back(std::move(change));
    }

    // The PPD's colour option does not move print-color-mode-default, and a
    // job gets that default: keep the two together.
    const std::string& colourOption = OptionState::ppdControlled().at("print-color-mode");
    const auto colour = std::find_if(
        prepared.rbegin(), prepared.rend(), [&](const OptionChange& change) { return change.key == colourOption; });
    if (ppd && ppd->findOption(colourOption) && colour != prepared.rend())
        keepColourMode(prepared, isGreyChoice(colour->value) ? "monochrome" : "color", attributes);
    return prepared;
}

void keepColourMode(std::vector<OptionChange>& changes, const std::string& mode, const IPPGroup& attributes)
{
    const auto setsMode = std::any_of(
        changes.begin(), changes.end(), [](const OptionChange& change) { return change.key == colourModeKey; });
    const auto supported = attributes.strings("print-color-mode-supported");
    if (!setsMode && std::find(supported.begin(), supported.end(), mode) != supported.end())
        changes.emplace_back(std::string(colourModeKey), mode, false);
}

Outcome apply(CupsClient& client, const std::string& queue, const std::vector<OptionChange>& changes)
{
    // The queue as it is now, read before lpadmin -p runs: lpadmin creates a
    // queue it does not find, so a queue deleted meanwhile stops the change
    // here with the client's error (client-error-not-found), as a reload of
    // a missing queue would. One deleted after this read is told by its new
    // printer-uuid in the reload.
    const QueueSnapshot before = QueueSnapshot::load(client, queue);
    std::vector<OptionChange> prepared = prepare(changes, before.ppd ? &*before.ppd : nullptr, before.attributes);

    const Command lpadmin = command(queue, prepared);
    ToolResult result = CupsTools::run(CupsTools::toolPath(lpadmin.executable), lpadmin.arguments);
    OptionState state = OptionState::load(client, queue);

    std::vector<OptionReadBack> readBack;
    readBack.reserve(prepared.size());
    if (const auto replaced = QueueAdmin::replacedQueue(queue, before, state.snapshot)) {
        for (const auto& change : prepared)
            readBack.push_back(OptionReadBack { change.key, false, *replaced });
    } else if (!result.succeeded()) {
        std::string reason = result.message();
        if (reason.empty()) reason = "lpadmin exited " + std::to_string(result.status);
        for (const auto& change : prepared)
            readBack.push_back(OptionReadBack { change.key, false, reason });
    } else {
        for (const auto& change : prepared)
            readBack.push_back(verify(change, state));
    }
    return Outcome { std::move(result), std::move(readBack), std::move(state), std::move(prepared) };
}

OptionReadBack verify(const OptionChange& change, const OptionState& state)
{
    const std::optional<std::string> current = state.queueValue(change.key);
    if (!current) {
        return OptionReadBack { change.key, false, "Not applied: " + state.queue + " has no option " + change.key };
    }
    const PPD* ppd = state.ppd();
    const bool isPPDKey = ppd && ppd->findOption(change.key);
    bool applied = isPPDKey ? *current == change.value : QueueSnapshot::matches(current, change.value);
    if (!applied && !isPPDKey && change.key == "job-sheets-default" && change.value.find(',') == std::string::npos) {
        // cupsd stores a single banner with "none" as the end banner.
        applied = QueueSnapshot::matches(current, change.value + ",none");
    }
    if (applied) return OptionReadBack { change.key, true, std::nullopt };
    // A plain choice ("None") is no secret; any other value is when the
    // change or the queue's PPD says so.
    const PPD::Option* option = ppd ? findOptionIgnoringCase(*ppd, change.key) : nullptr;
    const bool plainChoice
        = option && std::find(option->choices.begin(), option->choices.end(), *current) != option->choices.end();
    const bool secret = !plainChoice && (change.isSecret || isSecretOption(ppd, change.key));
    const std::string shown = secret ? OptionEncoding::masked(*current) : *current;
    return OptionReadBack { change.key, false, "Not applied: still " + shown };
}

} // namespace DudiVed::OptionApplier
