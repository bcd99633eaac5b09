#include "DudiVed/Options/JobResolver.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Options/QueueSnapshot.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace DudiVed {

namespace {

    bool same(std::string_view a, std::string_view b) { return ASCII::equalIgnoringCase(a, b); }

    // The values of an attribute in lpadmin's form joined with ","; nothing
    // without one that has such a form.
    std::optional<std::string> joinedRaw(const IPPAttribute* attribute)
    {
        if (!attribute) return std::nullopt;
        std::optional<std::string> joined;
        for (const auto& value : attribute->values) {
            const auto raw = OptionState::rawValue(value);
            if (!raw) continue;
            joined = joined ? *joined + "," + *raw : *raw;
        }
        return joined;
    }

    // Whether cupsd reports the attribute as its own default rather than one
    // stored for the queue: it reports those it makes up itself after
    // notify-events-default, the stored ones before.
    bool madeUpByCupsd(const IPPGroup& attributes, const IPPAttribute* attribute)
    {
        bool afterMarker = false;
        for (const auto& each : attributes.attributes) {
            if (&each == attribute) return afterMarker;
            if (each.name == "notify-events-default") afterMarker = true;
        }
        return false;
    }

    bool listed(const std::vector<std::string>& names, std::string_view name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    bool governing(std::string_view name)
    {
        const auto& names = IPPMapping::governing();
        return std::any_of(names.begin(), names.end(), [&](const auto& pair) { return pair.first == name; });
    }

    // The lpoptions name of an IPP default the editor shows ("copies" of
    // "copies-default") or of an IPP name that governs a PPD option
    // ("sides"); nothing for any other key.
    std::optional<std::string_view> lpOptionName(std::string_view key)
    {
        if (key.ends_with(defaultSuffix)) {
            const std::string_view base = withoutDefaultSuffix(key);
            if (listed(OptionState::ippDefaults(), base) || governing(base)) return base;
        }
        if (governing(key)) return key;
        return std::nullopt;
    }

    const std::pair<const std::string, std::string>* findIgnoringCase(
        const LpOptionsFile::Options* options, std::string_view name)
    {
        if (!options) return nullptr;
        const auto found = std::find_if(
            options->begin(), options->end(), [&](const auto& option) { return same(option.first, name); });
        return found == options->end() ? nullptr : &*found;
    }

} // namespace

JobResolver::JobResolver(const IPPGroup& attributes, const PPD* ppd, const LpOptionsFile::Options* serverOptions,
    const LpOptionsFile::Options* userOptions)
    : attributes_(attributes)
    , ppd_(ppd)
    , serverOptions_(serverOptions)
    , userOptions_(userOptions)
{
    if (ppd_) mapping_.emplace(*ppd_);
}

JobResolver::JobResolver(const QueueSnapshot& snapshot)
    : JobResolver(snapshot.attributes, snapshot.ppd ? &*snapshot.ppd : nullptr)
{
}

JobResolver::JobResolver(const OptionState& state)
    : JobResolver(state.snapshot.attributes, state.ppd(), &state.serverOptions, &state.userOptions)
{
}

std::string_view JobResolver::jobsText(Job job) { return job == Job::lp ? "jobs sent with lp" : "jobs sent over IPP"; }

std::optional<LpOptionsFile::Setting> JobResolver::lpOption(std::string_view key) const
{
    std::vector<std::string> names;
    if (const PPD::Option* own = ppd_ ? ppd_->findOption(key) : nullptr) {
        names.emplace_back(key);
        if (const auto name = governingName(*own)) names.emplace_back(*name);
    } else if (const auto base = lpOptionName(key)) {
        // An IPP default or name: the PPD option it governs comes first.
        if (const PPD::Option* governed = governedOption(*base)) names.push_back(governed->keyword);
        names.emplace_back(*base);
    } else {
        names.emplace_back(key);
    }
    for (const auto& name : names) {
        if (const auto* own = findIgnoringCase(userOptions_, name))
            return LpOptionsFile::Setting { own->first, own->second, false };
        if (const auto* server = findIgnoringCase(serverOptions_, name))
            return LpOptionsFile::Setting { server->first, server->second, true };
    }
    return std::nullopt;
}

std::optional<std::string> JobResolver::markedBy(const PPD::Option& option, const LpOptionsFile::Setting& given) const
{
    if (same(given.name, option.keyword)) {
        if (given.value.starts_with(PPD::customPrefix)) return given.value;
        return findChoiceIgnoringCase(option, given.value);
    }
    const std::string name = ASCII::lowercased(given.name);
    // libcups takes a media source or type only from the pieces of "media".
    if (name == "media-source" || name == "media-type") return std::nullopt;
    return choiceFor(name, given.value);
}

std::optional<std::string> JobResolver::lpOptionChoice(
    const PPD::Option& option, const LpOptionsFile::Setting& given) const
{
    if (auto marked = markedBy(option, given)) return printable(option, std::move(*marked));
    // In place of the queue's default of that name, which might have
    // marked a choice: the PPD's default stands.
    if (const auto own = JobDefaults::markedDefault(option)) return own->choice;
    return option.defaultChoice;
}

bool JobResolver::lpOptionAgrees(std::string_view key, std::string_view value) const
{
    const auto given = lpOption(key);
    if (!given) return true;
    if (const PPD::Option* own = ppd_ ? ppd_->findOption(key) : nullptr) {
        const auto marked = lpOptionChoice(*own, *given);
        return !marked || same(*marked, value) || QueueSnapshot::matches(marked, value);
    }
    const std::string_view name = withoutDefaultSuffix(key);
    if (const PPD::Option* governed = governedOption(name)) {
        const auto marked = lpOptionChoice(*governed, *given);
        if (!marked) return true;
        if (name == "print-color-mode") return IPPMapping::isGrey(*marked) == (value == "monochrome");
        const auto wanted = choiceFor(name, value);
        return wanted && same(*marked, *wanted);
    }
    return QueueSnapshot::matches(given->value, value);
}

const PPD::Option* JobResolver::governedOption(std::string_view name) const
{
    return mapping_ ? mapping_->option(name) : nullptr;
}

std::optional<std::string_view> JobResolver::governingName(const PPD::Option& option) const
{
    for (const auto& [name, keyword] : IPPMapping::governing()) {
        if (governedOption(name) == &option) return name;
    }
    return std::nullopt;
}

std::optional<std::string> JobResolver::choiceFor(std::string_view name, std::string_view value) const
{
    return mapping_ ? mapping_->choiceFor(name, value) : std::nullopt;
}

std::optional<std::string> JobResolver::ippValueFor(std::string_view name, std::string_view choice) const
{
    return mapping_ ? mapping_->ippValueFor(name, choice) : std::nullopt;
}

std::optional<std::string> JobResolver::storedDefault(std::string_view name) const
{
    const std::string key = std::string(name) + std::string(defaultSuffix);
    // cupsd reports these from the PPD too, after one stored for the queue.
    const bool alsoFromPPD = name == "finishings"
        || (ppd_ && (name == "media" || name == "sides" || name == "output-bin" || name == "printer-resolution"));
    if (!alsoFromPPD) {
        const IPPAttribute* reported = attributes_[key];
        if (madeUpByCupsd(attributes_, reported)) return std::nullopt;
        return joinedRaw(reported);
    }
    const IPPAttribute* first = attributes_[key];
    if (!first || first == attributes_.last(key)) return std::nullopt;
    return joinedRaw(first);
}

std::optional<std::string> JobResolver::jobAttribute(std::string_view name, Job job) const
{
    // lp leaves out print-quality and resolutions; cupsd adds the stored
    // ones to every job that lacks them.
    if (job == Job::ipp || name == "print-quality" || name == "printer-resolution") return storedDefault(name);
    // lp asks cupsd for the queue's "printer-defaults": the defaults cupsd
    // knows for every queue, and those of names stored for a queue (taken
    // here as stored for this one: of another queue nothing is known).
    static constexpr std::string_view common[]
        = { "copies", "finishings", "job-account-id", "job-accounting-user-id", "job-cancel-after", "job-hold-until",
              "job-priority", "job-sheets", "number-up", "orientation-requested", "print-color-mode" };
    if (std::find(std::begin(common), std::end(common), name) == std::end(common) && !storedDefault(name))
        return std::nullopt;
    const std::string key = std::string(name) + std::string(defaultSuffix);
    // libcups keeps the last of two, but the first media-default.
    return joinedRaw(name == "media" ? attributes_[key] : attributes_.last(key));
}

std::optional<std::string> JobResolver::markedByJob(const PPD::Option& option, Job job) const
{
    if (!mapping_) return std::nullopt;
    std::optional<std::string> marked;
    if (const auto name = governingName(option)) {
        if (*name == "media-source" || *name == "media-type") {
            // Only the pieces of "media" name them, and small paper comes
            // from the photo tray.
            if (const auto media = jobAttribute("media", job)) {
                forEachPiece(*media, [&](std::string_view piece) {
                    if (auto choice = mapping_->choiceFor(*name, piece)) marked = std::move(choice);
                });
                if (*name == "media-source") {
                    if (auto photo = mapping_->photoSlotFor(*media)) marked = std::move(photo);
                }
            }
        } else if (const auto value = jobAttribute(*name, job)) {
            marked = mapping_->choiceFor(*name, *value);
        }
    }
    if (const auto finishings = jobAttribute("finishings", job)) {
        forEachPiece(*finishings, [&](std::string_view number) {
            for (const auto& [keyword, choice] : mapping_->finishingChoices(number)) {
                if (!same(keyword, option.keyword)) continue;
                if (auto own = findChoiceIgnoringCase(option, choice)) marked = std::move(own);
            }
        });
    }
    return marked;
}

std::optional<std::string> JobResolver::ppdValue(const PPD::Option& option, Job job) const
{
    std::string value;
    if (auto marked = markedByJob(option, job)) {
        value = std::move(*marked);
    } else {
        if (!option.defaultChoice) return std::nullopt;
        // The default as written, when libcups marks no choice for it.
        if (!JobDefaults::markedDefault(option)) return option.defaultChoice;
        value = *option.defaultChoice;
    }
    return printable(option, std::move(value));
}

std::string JobResolver::printable(const PPD::Option& option, std::string value) const
{
    // A choice that an installable option rules out: jobs get none of it.
    if (ppd_ && JobDefaults::installableConflict(*ppd_, option.keyword, { { option.keyword, value } })) {
        for (const std::string_view off : { "None", "Off", "False" }) {
            if (auto choice = findChoiceIgnoringCase(option, off)) return std::move(*choice);
        }
    }
    return value;
}

std::optional<std::string> JobResolver::ppdValueSource(const PPD::Option& option, Job job) const
{
    const auto gets = ppdValue(option, job);
    const auto marked = JobDefaults::markedDefault(option);
    if (!gets || !marked || same(*gets, marked->choice)) return std::nullopt;
    const auto name = governingName(option);
    if (!name || *name == "print-color-mode") return std::nullopt;
    const auto stored = storedDefault(*name);
    if (!stored || jobAttribute(*name, job) != stored) return std::nullopt;
    return *stored + " from the queue\u2019s " + std::string(*name) + std::string(defaultSuffix);
}

std::optional<std::string> JobResolver::ippValue(std::string_view key, Job job) const
{
    if (!key.ends_with(defaultSuffix)) return joinedRaw(attributes_[key]);
    const std::string_view name = withoutDefaultSuffix(key);
    std::optional<std::string> joined = jobAttribute(name, job);
    // A job that carries none gets what the printer does by itself, which
    // cupsd reports (the resolution it renders at, one-sided).
    if (!joined) joined = joinedRaw(attributes_.last(key));

    if (name == "finishings" && mapping_ && !mapping_->finishingNumbers().empty()) {
        // The finishings whose choices all are what a job gets.
        std::optional<std::string> numbers;
        for (const auto& number : mapping_->finishingNumbers()) {
            const auto settings = mapping_->finishingChoices(number);
            const bool all
                = !settings.empty() && std::all_of(settings.begin(), settings.end(), [&](const auto& setting) {
                      const PPD::Option* option = findOptionIgnoringCase(*ppd_, setting.first);
                      const auto gets = option ? ppdValue(*option, job) : std::nullopt;
                      return gets && same(*gets, setting.second);
                  });
            if (all) numbers = numbers ? *numbers + "," + number : number;
        }
        if (numbers) return numbers;
    }

    // Paper, source and type reach a job only as libcups marks them.
    if (name != "media" && name != "media-source" && name != "media-type") return joined;
    const PPD::Option* governed = governedOption(name);
    if (!governed) return joined;
    const auto gets = ppdValue(*governed, job);
    if (!gets) return joined;
    if (name == "media" && joined) {
        if (const auto choice = choiceFor(name, *joined); choice && same(*choice, *gets)) return joined;
    }
    if (auto paired = ippValueFor(name, *gets)) return paired;
    // A size without a name of its own.
    if (name == "media") return gets;
    return joined;
}

} // namespace DudiVed
