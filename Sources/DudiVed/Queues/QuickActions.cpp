#include "DudiVed/Queues/QuickActions.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/HashCombine.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsClient.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Queues/QueueActions.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

namespace DudiVed {

namespace {

    constexpr std::string_view valuePlaceholder = "{value}";
    constexpr std::string_view secondValuePlaceholder = "{value2}";

    // One keyword=value setting of a profile, as written and after the typed
    // values have been put in.
    struct Pair {
        std::string keyword;
        std::string written;
        std::string value;
    };

    // The settings of a profile list: each text split at its first "="; a
    // text without "=" or with an empty keyword is no setting.
    std::vector<Pair> pairsOf(const std::vector<std::string>& texts)
    {
        std::vector<Pair> pairs;
        for (const auto& text : texts) {
            const auto equals = text.find('=');
            if (equals == std::string::npos || equals == 0) continue;
            std::string written = text.substr(equals + 1);
            pairs.push_back({ text.substr(0, equals), written, written });
        }
        return pairs;
    }

    std::string replacingAll(std::string text, std::string_view placeholder, std::string_view replacement)
    {
        std::size_t position = 0;
        while ((position = text.find(placeholder, position)) != std::string::npos) {
            text.replace(position, placeholder.size(), replacement);
            position += replacement.size();
        }
        return text;
    }

    void substitute(std::vector<Pair>& pairs, std::string_view placeholder, std::string_view replacement)
    {
        for (auto& pair : pairs)
            pair.value = replacingAll(std::move(pair.value), placeholder, replacement);
    }

    std::string notAvailable(const DriverContext& context, std::string_view what)
    {
        return "Not available for " + context.driverName() + " (" + std::string(what) + ")";
    }

    std::string notAvailableBecause(const DriverContext& context, std::string_view why)
    {
        return "Not available for " + context.driverName() + ": " + std::string(why);
    }

    // Why a job could not use the PPD values of an alternative while the
    // queue's installable options stay as they are; nothing when it could.
    std::optional<std::string> installableConflict(const DriverContext& context, const std::vector<Pair>& pairs)
    {
        if (!context.ppd) return std::nullopt;
        JobDefaults::Overrides overrides;
        for (const auto& pair : pairs) {
            if (const PPD::Option* option = findOptionIgnoringCase(*context.ppd, pair.keyword))
                overrides.insert_or_assign(option->keyword, pair.value);
        }
        for (const auto& [keyword, value] : overrides) {
            if (auto conflict = JobDefaults::installableConflict(*context.ppd, keyword, overrides)) return conflict;
        }
        return std::nullopt;
    }

    std::vector<OptionChange> changesOf(const std::vector<Pair>& pairs)
    {
        std::vector<OptionChange> changes;
        changes.reserve(pairs.size());
        for (const auto& pair : pairs)
            changes.emplace_back(pair.keyword, pair.value, false);
        return changes;
    }

    // What one alternative of a profile comes to on the driver: its
    // settings when the driver supports every pair and no installable option
    // rules them out, else why not (the first unsupported pair as the
    // profile writes it, or the conflict).
    std::variant<std::vector<Pair>, std::string> tryAlternative(const DriverContext& context,
        const std::vector<std::string>& alternative, const std::optional<std::string>& value)
    {
        auto pairs = pairsOf(alternative);
        substitute(pairs, valuePlaceholder, value.value_or(""));
        const auto unsupported = [&](const Pair& pair) { return !context.supports(pair.keyword, pair.value); };
        const auto miss = std::find_if(pairs.begin(), pairs.end(), unsupported);
        if (miss == pairs.end()) {
            if (auto conflict = installableConflict(context, pairs)) return notAvailableBecause(context, *conflict);
            return pairs;
        }
        // Named by the first pair of this alternative with that keyword.
        const auto named
            = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& pair) { return pair.keyword == miss->keyword; });
        return notAvailable(context, "no " + named->keyword + "=" + named->written);
    }

    // The profile whose alternative the driver takes, and its changes.
    struct ChosenAlternative {
        const DriverProfile* profile = nullptr;
        std::vector<OptionChange> changes;
    };

    // Walks the matching profiles in order for the mapping `key` of the
    // action `id`: the first alternative the driver takes wins. A profile
    // without the mapping that marks the action unavailable ends the walk
    // with its reason; else the reason is why the first alternative that
    // failed did, or that no profile maps the key.
    std::variant<ChosenAlternative, QuickActionUnavailable> firstTaken(const DriverContext& context,
        const std::vector<DriverProfile>& candidates, const std::string& id, const std::string& key,
        const std::optional<std::string>& value)
    {
        std::optional<std::string> firstMiss;
        for (const auto& profile : candidates) {
            if (const auto entry = profile.actions().find(key); entry != profile.actions().end()) {
                for (const auto& alternative : entry->second) {
                    auto tried = tryAlternative(context, alternative, value);
                    if (auto* pairs = std::get_if<std::vector<Pair>>(&tried))
                        return ChosenAlternative { &profile, changesOf(*pairs) };
                    if (!firstMiss) firstMiss = std::get<std::string>(std::move(tried));
                }
                continue;
            }
            if (const auto reason = profile.unavailable().find(id); reason != profile.unavailable().end())
                return QuickActionUnavailable(reason->second);
        }
        if (firstMiss) return QuickActionUnavailable(*firstMiss);
        return QuickActionUnavailable(notAvailable(context, "no driver profile maps " + key));
    }

    // The changes of a typed second value, from the winning profile's second
    // input; unavailable when the profile takes one value only or the driver
    // lacks one of the pairs.
    std::variant<std::vector<OptionChange>, QuickActionUnavailable> secondValueChanges(const DriverContext& context,
        const DriverProfile& winner, const std::string& id, const std::string& secondValue)
    {
        const auto input = winner.inputs().find(id);
        if (input == winner.inputs().end() || !input->second.second)
            return QuickActionUnavailable(winner.name() + " takes one value for " + id + ", not two");
        auto pairs = pairsOf(input->second.second->pairs);
        substitute(pairs, secondValuePlaceholder, secondValue);
        for (const auto& pair : pairs) {
            if (!context.supports(pair.keyword, pair.value))
                return QuickActionUnavailable(notAvailable(context, "no " + pair.keyword + "=" + pair.written));
        }
        return changesOf(pairs);
    }

    // The changes as they will be sent: in the PPD's spelling, secrets
    // marked, and the IPP colour mode kept with the PPD's colour option.
    std::vector<OptionChange> asSent(
        std::vector<OptionChange> changes, const DriverContext& context, const std::string& id, bool clearing)
    {
        const PPD* ppd = context.ppd ? &*context.ppd : nullptr;
        const IPPGroup attributes = context.attributes.value_or(IPPGroup { IPPTag::printerAttributes, {} });
        changes = OptionApplier::prepare(changes, ppd, attributes);
        // Whatever option the driver colours by, a job asks for the IPP colour
        // mode, and cupsd's default would send the other one.
        if ((id == "color" || id == "bw") && !clearing)
            OptionApplier::keepColourMode(changes, id == "color" ? "color" : "monochrome", attributes);
        return changes;
    }

} // namespace

// ---------------------------------------------------------------------------
// Catalogue

const std::vector<QuickAction>& QuickAction::all()
{
    static const std::vector<QuickAction> catalogue = {
        { "color", "Always Print in Color", "paintpalette", Input::none, "Color by default" },
        { "bw", "Always Print Black & White", "circle.lefthalf.filled", Input::none, "Black & white by default" },
        { "usercode", "Set User Code\u2026", "person.badge.key", Input::userCode,
            "User/department code sent with every job; Xerox also takes an optional account ID (--clear to remove)" },
        { "duplex", "Default to Duplex", "doc.on.doc", Input::none, "Two-sided, long edge" },
        { "simplex", "Default to Single-Sided", "doc", Input::none, "One-sided" },
        { "letter", "Use Letter Paper", "arrow.up.left.and.arrow.down.right", Input::none,
            "Letter paper, and fit to the nearest size where the driver has that option (never prompt at the "
            "printer)" },
        { "default", "Make Default Printer", "star", Input::none, "Server default printer (lpadmin -d)" },
    };
    return catalogue;
}

std::optional<QuickAction> QuickAction::named(std::string_view id)
{
    for (const auto& action : all()) {
        if (action.id == id) return action;
    }
    return std::nullopt;
}

const std::set<std::string, std::less<>>& QuickAction::paperSizeKeys()
{
    static const std::set<std::string, std::less<>> keys = { "PageSize", "media-default" };
    return keys;
}

std::string QuickAction::titleIn(const DriverContext& context) const
{
    if (id != "letter") return title;
    const auto resolution = resolve(context, std::nullopt, std::nullopt, false, DriverProfiles::builtIn());
    const auto* resolved = std::get_if<ResolvedQuickAction>(&resolution);
    if (resolved == nullptr) return title;
    for (const auto& change : resolved->changes) {
        if (!paperSizeKeys().contains(change.key)) return title + ", Fit to Nearest Size";
    }
    return title;
}

std::string QuickAction::titleIn(const std::optional<DriverContext>& context) const
{
    return context ? titleIn(*context) : title;
}

// ---------------------------------------------------------------------------
// Resolution

QuickActionResolution QuickAction::resolve(const DriverContext& context, const std::optional<std::string>& value,
    const std::optional<std::string>& secondValue, bool clearing, const std::vector<DriverProfile>& profiles) const
{
    const auto candidates = DriverProfiles::matching(context, profiles);
    auto chosen = firstTaken(context, candidates, id, clearing ? id + "-clear" : id, value);
    if (auto* unavailable = std::get_if<QuickActionUnavailable>(&chosen)) return std::move(*unavailable);
    auto& [winner, changes] = std::get<ChosenAlternative>(chosen);

    if (secondValue && !secondValue->empty() && !clearing) {
        auto second = secondValueChanges(context, *winner, id, *secondValue);
        if (auto* unavailable = std::get_if<QuickActionUnavailable>(&second)) return std::move(*unavailable);
        for (auto& change : std::get<std::vector<OptionChange>>(second))
            changes.push_back(std::move(change));
    }
    return ResolvedQuickAction { *winner, asSent(std::move(changes), context, id, clearing) };
}

QuickActionResolution QuickAction::probe(const DriverContext& context) const
{
    const auto value = input == Input::userCode ? std::optional<std::string>("0") : std::nullopt;
    return resolve(context, value, std::nullopt, false, DriverProfiles::builtIn());
}

std::optional<std::string> QuickAction::unavailableReason(const DriverContext& context) const
{
    if (isDefaultPrinter()) return std::nullopt;
    const auto resolution = probe(context);
    if (const auto* unavailable = std::get_if<QuickActionUnavailable>(&resolution)) return unavailable->reason;
    return std::nullopt;
}

bool QuickAction::isAvailable(const DriverContext& context) const
{
    return isDefaultPrinter() || std::holds_alternative<ResolvedQuickAction>(probe(context));
}

std::optional<ResolvedQuickAction> QuickAction::resolvedUserCode(const DriverContext& context) const
{
    if (input != Input::userCode) return std::nullopt;
    auto resolution = probe(context);
    auto* resolved = std::get_if<ResolvedQuickAction>(&resolution);
    if (resolved == nullptr) return std::nullopt;
    return std::move(*resolved);
}

std::optional<DriverProfile::Input> QuickAction::inputSpec(const DriverContext& context) const
{
    const auto resolved = resolvedUserCode(context);
    if (!resolved) return std::nullopt;
    const auto entry = resolved->profile.inputs().find(id);
    if (entry == resolved->profile.inputs().end()) return std::nullopt;
    return entry->second;
}

std::string QuickAction::inputLabel(const DriverContext& context) const
{
    const auto spec = inputSpec(context);
    return spec && spec->label ? *spec->label : std::string("User Code");
}

std::optional<std::string> QuickAction::secondInputLabel(const DriverContext& context) const
{
    const auto spec = inputSpec(context);
    if (spec && spec->second) return spec->second->label;
    return std::nullopt;
}

bool QuickAction::digitsOnly(const DriverContext& context) const
{
    const auto spec = inputSpec(context);
    return spec && spec->digitsOnly ? *spec->digitsOnly : true;
}

std::optional<std::string> QuickAction::codeKeyword(const DriverContext& context) const
{
    const auto resolved = resolvedUserCode(context);
    if (!resolved) return std::nullopt;
    const auto entry = resolved->profile.actions().find(id);
    if (entry == resolved->profile.actions().end() || entry->second.empty()) return std::nullopt;
    for (const auto& pair : pairsOf(entry->second.front())) {
        if (pair.written.find(valuePlaceholder) != std::string::npos) return pair.keyword;
    }
    return std::nullopt;
}

std::optional<std::string> QuickAction::secondKeyword(const DriverContext& context) const
{
    const auto spec = inputSpec(context);
    if (!spec || !spec->second) return std::nullopt;
    for (const auto& pair : pairsOf(spec->second->pairs)) {
        if (pair.written.find(secondValuePlaceholder) != std::string::npos) return pair.keyword;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Typed values

namespace {

    std::optional<std::string> customDefault(const std::optional<std::string>& keyword, const DriverContext& context)
    {
        if (!keyword || !context.ppd) return std::nullopt;
        const auto* option = context.ppd->findOption(*keyword);
        if (option == nullptr || !option->defaultChoice || !option->defaultChoice->starts_with(PPD::customPrefix)) {
            return std::nullopt;
        }
        return option->defaultChoice->substr(PPD::customPrefix.size());
    }

} // namespace

std::optional<std::string> QuickAction::currentCode(const DriverContext& context) const
{
    return customDefault(codeKeyword(context), context);
}

std::optional<std::string> QuickAction::currentSecondValue(const DriverContext& context) const
{
    return customDefault(secondKeyword(context), context);
}

std::optional<std::string> QuickAction::validationError(std::string_view value, const DriverContext& context) const
{
    if (input != Input::userCode || value.empty()) return std::nullopt;
    return valueError(value, digitsOnly(context), codeKeyword(context), context);
}

std::optional<std::string> QuickAction::secondValidationError(
    std::string_view value, const DriverContext& context) const
{
    if (input != Input::userCode || value.empty()) return std::nullopt;
    return valueError(value, false, secondKeyword(context), context);
}

std::optional<std::string> QuickAction::valueError(
    std::string_view value, bool digitsOnly, const std::optional<std::string>& keyword, const DriverContext& context)
{
    if (digitsOnly) {
        // A character is a digit only when it is one ASCII digit alone, so a
        // single byte outside 0-9 anywhere makes its character no digit.
        for (const char c : value) {
            if (c < '0' || c > '9') return "Digits only";
        }
    } else {
        // Any quote or backslash, also one that a combining mark follows:
        // lpadmin writes the code into the PPD as it stands, where it would
        // break the line and the options after it. A tab or another control
        // character has no place there either.
        bool control = false;
        for (std::size_t position = 0; position < value.size();) {
            const UTF8::CodePoint c = UTF8::decodeAt(value, position);
            position += c.length;
            if (c.value == '"' || c.value == '\'' || c.value == '\\' || UTF8::isLineBreak(c.value)) {
                return "No quotes, backslashes or line breaks";
            }
            control = control || ASCII::isControl(c.value);
        }
        if (control) return std::string(noControlCharacters);
    }

    if (!keyword || !context.ppd) return std::nullopt;
    const auto* option = context.ppd->findOption(*keyword);
    if (option == nullptr || option->customParameters.empty()) return std::nullopt;
    if (const auto limit = NumberText::integer(option->customParameters.front().maximum)) {
        if (static_cast<std::int64_t>(UTF8::userPerceivedLength(value)) > *limit)
            return "At most " + std::to_string(*limit) + (digitsOnly ? " digits" : " characters");
    }
    // A job gets only the first bytes of the PPD's default.
    if (const std::size_t bytes = customTextByteLimit(option->keyword); value.size() > bytes)
        return digitsOnly ? "At most " + std::to_string(bytes) + " digits" : tooLongForJobs(bytes, value);
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Running

QuickActionOutcome QuickAction::run(const std::string& queue, const std::optional<std::string>& value,
    const std::optional<std::string>& secondValue, bool clearing, CupsClient& client,
    const std::optional<QueueSnapshot::Opened>& opened) const
{
    // A queue that is gone is reported by the steps below, as without
    // `opened`.
    QueueSnapshot::requireOpenedQueue(client, queue, opened);
    if (isDefaultPrinter()) {
        auto outcome = QueueActions::setDefault(queue, client);
        return { std::move(outcome.command), outcome.succeeded, std::nullopt, {}, {}, std::move(outcome.message) };
    }

    // Read afresh: what is applied never comes from a cached context.
    const auto context = DriverContext::load(client, queue);
    auto resolution = resolve(context, value, secondValue, clearing, DriverProfiles::builtIn());
    if (auto* unavailable = std::get_if<QuickActionUnavailable>(&resolution)) throw std::move(*unavailable);
    auto& resolved = std::get<ResolvedQuickAction>(resolution);

    auto applied = OptionApplier::apply(client, queue, resolved.changes, opened);

    QuickActionOutcome outcome;
    outcome.command = OptionApplier::displayCommand(queue, applied.changes);
    outcome.succeeded = applied.result.status == 0;
    for (const auto& verdict : applied.readBack) {
        if (verdict.applied) continue;
        outcome.succeeded = false;
        if (!outcome.message) outcome.message = verdict.reason;
    }
    outcome.profile = std::move(resolved.profile);
    outcome.readBack = std::move(applied.readBack);
    outcome.changes = std::move(applied.changes);
    return outcome;
}

} // namespace DudiVed

std::size_t std::hash<DudiVed::QuickAction>::operator()(const DudiVed::QuickAction& action) const noexcept
{
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) { DudiVed::hashCombine(seed, value); };
    const std::hash<std::string> text;
    mix(text(action.id));
    mix(text(action.title));
    mix(text(action.systemImage));
    mix(static_cast<std::size_t>(action.input));
    mix(text(action.summary));
    return seed;
}

std::size_t std::hash<DudiVed::QuickActionUnavailable>::operator()(
    const DudiVed::QuickActionUnavailable& unavailable) const noexcept
{
    return std::hash<std::string>()(unavailable.reason);
}
