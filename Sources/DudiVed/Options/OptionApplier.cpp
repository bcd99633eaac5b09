// Changing queue defaults: one lpadmin run for all changes, then a reload of
// the queue's option state and a verdict per key.
#include "DudiVed/Options/OptionApplier.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/HashCombine.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Options/JobResolver.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionEncoding.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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
        const std::string supported = std::string(withoutDefaultSuffix(key)) + "-supported";
        const IPPAttribute* range = attributes[supported];
        return range && !range->values.empty() && range->values.front().as<IPPValue::Range>();
    }

    // The IPP name lpadmin maps onto a PPD option, in its own spelling, for
    // a key that spells it in any case.
    std::optional<std::string> ippNameOnPPDQueue(const PPD* ppd, std::string_view key)
    {
        if (!ppd) return std::nullopt;
        const std::string lower = ASCII::lowercased(std::string(key));
        if (!OptionState::ppdControlled().contains(lower)) return std::nullopt;
        return lower;
    }

    const OptionChange* lastWithKey(const std::vector<OptionChange>& changes, std::string_view key)
    {
        const auto found = std::find_if(
            changes.rbegin(), changes.rend(), [&](const OptionChange& change) { return change.key == key; });
        return found == changes.rend() ? nullptr : &*found;
    }

    // The change of a PPD option that lpadmin makes of the changes: the last
    // of its keyword; for PageSize, else the last of PageRegion (lpadmin
    // marks options in the order of their names, PageSize after PageRegion).
    const OptionChange* lastForOption(const std::vector<OptionChange>& changes, const PPD::Option& option)
    {
        if (const OptionChange* own = lastWithKey(changes, option.keyword); own && !own->removes) return own;
        if (option.keyword != "PageSize") return nullptr;
        const auto region = std::find_if(changes.rbegin(), changes.rend(), [](const OptionChange& change) {
            return !change.removes && ASCII::equalIgnoringCase(change.key, "PageRegion");
        });
        return region == changes.rend() ? nullptr : &*region;
    }

    // The IPP names whose stored default cupsd adds to jobs over IPP, and
    // libcups marks on the PPD option it sets, where that option can be set
    // apart from it.
    bool storedDefaultReachesThePPD(std::string_view name)
    {
        return name == "media" || name == "sides" || name == "output-bin" || name == "printer-resolution"
            || name == "print-quality";
    }

    // The changes that make both kinds of job get what `changes` ask for,
    // where cupsd and libcups would give them something else:
    // - a PPD option asked for, while the queue keeps a default of the IPP
    //   name that sets it (media-default, sides-default, ...) that gives jobs
    //   another choice: that default is set to the value of the choice, or
    //   removed when no value gives it (the jobs then get the PPD's);
    // - an IPP default asked for whose PPD option jobs sent with lp take it
    //   from (sides, output-bin), or which never reaches the PPD (media
    //   source and type): that option is set to its choice;
    // - a finishings default: the PPD choices that give it; a PPD choice
    //   that a stored finishings default would undo: that default removed;
    // - libcups marks the colour option for print-color-mode monochrome only
    //   when it has a "Gray" choice, and never for color, so a grey default
    //   stays grey: the colour option is set too.
    std::vector<OptionChange> changesForJobs(const std::vector<OptionChange>& changes, const JobResolver& jobs)
    {
        std::vector<OptionChange> added;
        const auto& mapping = *jobs.mapping();
        for (const auto& [name, ignored] : IPPMapping::governing()) {
            const PPD::Option* option = mapping.option(name);
            if (!option) continue;
            const std::string& keyword = option->keyword;
            const std::string defaultKey = std::string(name) + std::string(defaultSuffix);
            const OptionChange* own = lastForOption(changes, *option);
            const OptionChange* byName = lastWithKey(changes, name);
            const OptionChange* asDefault = lastWithKey(changes, defaultKey);
            if ((own || byName) && !asDefault && storedDefaultReachesThePPD(name)) {
                const auto target
                    = own ? std::optional<std::string>(own->value) : mapping.choiceFor(name, byName->value);
                const auto stored = jobs.storedDefault(name);
                const auto storedChoice = stored ? mapping.choiceFor(name, *stored) : std::nullopt;
                if (target && storedChoice && !ASCII::equalIgnoringCase(*storedChoice, *target)) {
                    if (auto paired = mapping.ippValueFor(name, *target)) {
                        added.emplace_back(defaultKey, std::move(*paired), false);
                    } else {
                        added.push_back(OptionChange::removal(defaultKey));
                    }
                }
            }
            // Nor do they take a media source or type default: libcups marks
            // InputSlot and MediaType only from the pieces of "media".
            if (asDefault && !asDefault->removes && !own && !byName
                && (name == "sides" || name == "output-bin" || name == "media-source" || name == "media-type")) {
                const auto choice = mapping.choiceFor(name, asDefault->value);
                const auto marked = JobDefaults::markedDefault(*option);
                if (choice && (!marked || marked->choice != *choice)) added.emplace_back(keyword, *choice, false);
            }
        }

        // cupsd gives jobs sent with lp finishings "none" whatever the
        // stored default; the PPD's choices give them the finishing.
        const OptionChange* finishings = lastWithKey(changes, "finishings-default");
        if (finishings && !finishings->removes) {
            forEachPiece(finishings->value, [&](std::string_view number) {
                for (auto& [keyword, choice] : mapping.finishingChoices(number)) {
                    if (!lastWithKey(changes, keyword))
                        added.emplace_back(std::move(keyword), std::move(choice), false);
                }
            });
        } else if (!finishings) {
            // A finishing the stored default gives jobs sent over IPP, on an
            // option now asked to be otherwise.
            if (const auto stored = jobs.storedDefault("finishings")) {
                bool undone = false;
                forEachPiece(*stored, [&](std::string_view number) {
                    for (const auto& [keyword, choice] : mapping.finishingChoices(number)) {
                        const OptionChange* asked = lastWithKey(changes, keyword);
                        undone = undone || (asked && !ASCII::equalIgnoringCase(asked->value, choice));
                    }
                });
                if (undone) added.push_back(OptionChange::removal("finishings-default"));
            }
        }

        const std::string& colourOption = OptionState::ppdControlled().at("print-color-mode");
        const PPD::Option* colour = mapping.option("print-color-mode");
        const OptionChange* mode = lastWithKey(changes, colourModeKey);
        if (!mode) mode = lastWithKey(changes, "print-color-mode");
        if (colour && mode && !mode->removes && !lastWithKey(changes, colourOption)
            && (mode->value == "color" || mode->value == "monochrome")) {
            const bool grey = mode->value == "monochrome";
            const auto marked = JobDefaults::markedDefault(*colour);
            std::optional<std::string> gets = marked ? std::optional<std::string>(marked->choice) : std::nullopt;
            if (grey) {
                if (auto gray = mapping.colourChoice(true); gray && ASCII::equalIgnoringCase(*gray, "Gray"))
                    gets = gray;
            }
            if (!gets || IPPMapping::isGrey(*gets) != grey) {
                if (auto choice = mapping.colourChoice(grey)) added.emplace_back(colourOption, *choice, false);
            }
        }
        return added;
    }

} // namespace

Command command(const std::string& queue, const std::vector<OptionChange>& changes)
{
    Command result { CupsTools::lpadminPath, { "-p", queue } };
    result.arguments.reserve(2 + 2 * changes.size());
    for (const auto& change : changes) {
        if (change.removes) {
            result.arguments.emplace_back("-R");
            result.arguments.push_back(change.key);
            continue;
        }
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
        if (change.removes) {
            prepared.push_back(std::move(change));
            continue;
        }
        const PPD::Option* option = ppd ? findOptionIgnoringCase(*ppd, change.key) : nullptr;
        const PPD::Option* pageSize = ppd ? ppd->findOption("PageSize") : nullptr;
        if (!option && pageSize && ASCII::equalIgnoringCase(change.key, "PageRegion")) {
            // lpadmin writes a PageRegion choice as the PageSize default too.
            change.key = "PageRegion";
            if (auto choice = findChoiceIgnoringCase(*pageSize, change.value)) change.value = std::move(*choice);
        } else if (option) {
            change.key = option->keyword;
            if (auto choice = findChoiceIgnoringCase(*option, change.value)) {
                change.value = std::move(*choice);
            } else if (change.value.starts_with(PPD::customPrefix)) {
                // The PPD reader drops trailing blanks: a job never gets them.
                while (change.value.size() > PPD::customPrefix.size()
                    && (change.value.back() == ' ' || change.value.back() == '\t'))
                    change.value.pop_back();
                if (option->customParameters.size() == 1 && option->customParameters.front().type == "int") {
                    if (auto number = canonicalInteger(std::string_view(change.value).substr(PPD::customPrefix.size())))
                        change.value = std::string(PPD::customPrefix) + *number;
                }
            }
        } else if (const auto name = ippNameOnPPDQueue(ppd, change.key)) {
            // lpadmin matches these names ignoring case ("SIDES", "Media")
            // and sets the PPD option they map to.
            change.key = *name;
        } else if (isIntegerKey(attributes, change.key)) {
            if (auto number = canonicalInteger(change.value)) change.value = std::move(*number);
        } else if (auto numbers = OptionState::enumNumbers(attributes, change.key, change.value)) {
            // lpadmin stores an enum name as 0; the CUPS tools take the
            // registered names ("landscape") for their numbers.
            change.value = std::move(*numbers);
        }
        if (option) change.isSecret = isSecretValue(ppd, change.key, change.value);
        prepared.push_back(std::move(change));
    }

    if (ppd) {
        for (auto& change : changesForJobs(prepared, JobResolver(attributes, ppd)))
            prepared.push_back(std::move(change));
    }

    // On a PPD queue lpadmin turns "print-color-mode" into the PPD's colour
    // option, which does not move print-color-mode-default either.
    if (ppd) {
        const auto mode = std::find_if(prepared.rbegin(), prepared.rend(),
            [](const OptionChange& change) { return change.key == "print-color-mode"; });
        if (mode != prepared.rend()) keepColourMode(prepared, std::string(mode->value), attributes);
    }

    // The PPD's colour option does not move print-color-mode-default, and a
    // job gets that default: keep the two together.
    const std::string& colourOption = OptionState::ppdControlled().at("print-color-mode");
    const auto colour = std::find_if(
        prepared.rbegin(), prepared.rend(), [&](const OptionChange& change) { return change.key == colourOption; });
    if (ppd && ppd->findOption(colourOption) && colour != prepared.rend())
        keepColourMode(prepared, IPPMapping::isGrey(colour->value) ? "monochrome" : "color", attributes);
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

Outcome apply(CupsClient& client, const std::string& queue, const std::vector<OptionChange>& changes,
    const std::optional<QueueSnapshot::Opened>& opened)
{
    // The queue as it is now, read before lpadmin -p runs: lpadmin creates a
    // queue it does not find, so a queue deleted meanwhile stops the change
    // here with the client's error (client-error-not-found), as a reload of
    // a missing queue would. One deleted after this read is told by its new
    // printer-uuid in the reload.
    // cupsd's events of the name from before that read on: whether a queue
    // lpadmin finds gone is one it then adds (QueueSnapshot::settleReplacedQueue).
    QueueChangeWatch::Scope watch(client, queue);
    const QueueSnapshot before = QueueSnapshot::load(client, queue);
    QueueSnapshot::requireOpenedQueue(queue, before.attributes, opened);
    std::vector<OptionChange> prepared = prepare(changes, before.ppd ? &*before.ppd : nullptr, before.attributes);
    // lpadmin writes a PPD option's value into the queue's PPD as it stands:
    // a double quote there opens a string that swallows the lines after it,
    // and libcups loses that option and every later one. Nothing runs. (A
    // line break, which the tool runner refuses for every tool, is named as
    // such.)
    for (const auto& change : prepared) {
        const bool quoted = change.value.find('"') != std::string::npos;
        const bool control = std::any_of(change.value.begin(), change.value.end(),
            [](char c) { return ASCII::isControl(static_cast<unsigned char>(c)); });
        if (quoted && !control && before.ppd && findOptionIgnoringCase(*before.ppd, change.key))
            throw TarnelError::usage(
                "lpadmin not run: the value of " + change.key + " (-o) can’t contain double quotes");
    }

    const Command lpadmin = command(queue, prepared);
    // A tool's words may repeat a secret value it was given.
    std::vector<ToolResult::Secret> secrets;
    for (const auto& change : prepared) {
        if (change.isSecret) secrets.push_back({ change.value, OptionEncoding::masked(change.value) });
    }
    ToolResult result = CupsTools::run(CupsTools::toolPath(lpadmin.executable), lpadmin.arguments,
        CupsTools::Output::headAndTail, std::numeric_limits<std::size_t>::max(), secrets);
    const auto reload = [&] {
        if (!result.succeeded()) return OptionState::load(client, queue);
        return QueueSnapshot::readAfterRun([&] { return OptionState::load(client, queue); });
    };
    OptionState state = reload();
    const OptionState previous { queue, before, {} };

    // When the PPD's colour option changes, cupsd sets print-color-mode-default
    // anew after the run's own value: "color" for a colour model it knows by
    // name (RGB, CMYK, ...), "monochrome" for any other choice ("Default",
    // "Auto"). The value asked for is set once more, on its own.
    if (const OptionChange* mode = lastWithKey(prepared, colourModeKey);
        mode && result.succeeded() && !QueueSnapshot::replacedQueue(queue, before, state.snapshot)) {
        const auto now = JobResolver(state.snapshot).ippValue(colourModeKey);
        if (!QueueSnapshot::matches(now, mode->value)) {
            const Command again = command(queue, { *mode });
            const ToolResult repeated = CupsTools::run(CupsTools::toolPath(again.executable), again.arguments,
                CupsTools::Output::headAndTail, std::numeric_limits<std::size_t>::max(), secrets);
            if (!repeated.succeeded()) result = repeated;
            state = reload();
        }
    }

    std::vector<OptionReadBack> readBack;
    readBack.reserve(prepared.size());
    if (const auto replaced
        = QueueSnapshot::settleReplacedQueue(client, queue, before, state.snapshot, watch.watch())) {
        for (const auto& change : prepared)
            readBack.push_back(OptionReadBack { change.key, false, *replaced });
    } else if (!result.succeeded()) {
        const std::string reason = result.failureMessage(result.toolName());
        for (const auto& change : prepared)
            readBack.push_back(OptionReadBack { change.key, false, reason });
    } else {
        for (const auto& change : prepared)
            readBack.push_back(verify(change, state, &previous));
    }
    return Outcome { std::move(result), std::move(readBack), std::move(state), std::move(prepared) };
}

namespace {

    constexpr std::string_view emptyText = "\u2014";
    using Job = JobResolver::Job;

    // Why an IPP default that a job carries never reaches the driver of a
    // PPD queue: cupsd hands print-quality on as cupsPrintQuality, which
    // only a PPD with that option and choice uses, and a printer-resolution
    // reaches the PPD's Resolution only as a choice spelt as cupsd writes it
    // ("<x>x<y>dpi"); else the driver renders at what the job gets of that
    // option. Nothing when the value reaches it.
    std::optional<std::string> driverMiss(
        const JobResolver& jobs, const PPD& ppd, std::string_view key, std::string_view wanted)
    {
        const auto ownSetting = [&]() -> std::string {
            for (const auto& option : ppd.options()) {
                const std::string lower = ASCII::lowercased(option.keyword);
                if (lower.find("quality") != std::string::npos || lower == "outputmode")
                    return "; its own setting is " + option.keyword;
            }
            return {};
        };
        if (key == "print-quality-default") {
            if (jobs.choiceFor("print-quality", wanted)) return std::nullopt;
            return "this driver takes no print-quality" + ownSetting();
        }
        if (key == "printer-resolution-default") {
            const PPD::Option* resolution = jobs.governedOption("printer-resolution");
            if (!resolution) return "this driver takes no printer-resolution" + ownSetting();
            const auto gets = jobs.ppdValue(*resolution);
            const auto choice = jobs.choiceFor("printer-resolution", wanted);
            if (gets && (choice ? ASCII::equalIgnoringCase(*gets, *choice) : QueueSnapshot::matches(gets, wanted)))
                return std::nullopt;
            return "jobs render at " + gets.value_or("none") + " from the PPD\u2019s " + resolution->keyword;
        }
        return std::nullopt;
    }

    // What the next job gets for a key, and why a change may not reach it.
    struct JobReading {
        // The value in lpadmin's form; none when the queue has nothing for
        // the key.
        std::optional<std::string> value;
        // The PPD option that decides the key (the key itself, or the one
        // that governs an IPP name); null on a queue without it.
        const PPD::Option* decidingOption = nullptr;
        // A PPD default that libcups marks no choice for.
        std::optional<std::string> unmarked;
    };

    // The PPD option a key names itself: its own keyword, or PageRegion,
    // whose choice lpadmin writes as the PageSize default.
    const PPD::Option* ownOption(const PPD* ppd, std::string_view key)
    {
        if (!ppd) return nullptr;
        if (const PPD::Option* option = ppd->findOption(key)) return option;
        if (key == "PageRegion") return ppd->findOption("PageSize");
        return nullptr;
    }

    JobReading read(std::string_view key, const OptionState& state)
    {
        JobReading reading;
        const PPD* ppd = state.ppd();
        if (const PPD::Option* option = ownOption(ppd, key)) {
            reading.decidingOption = option;
            if (const auto marked = JobDefaults::markedDefault(*option)) {
                reading.value = marked->value;
            } else {
                reading.unmarked = option->defaultChoice;
            }
            return reading;
        }
        // An IPP name given to lpadmin -o on a PPD queue ("media=A4") sets
        // the PPD option it maps to; jobs get what cupsd derives from it.
        const JobResolver jobs(state.snapshot);
        const PPD::Option* governing = jobs.governedOption(withoutDefaultSuffix(key));
        const bool ippName
            = ppd && !key.ends_with(defaultSuffix) && OptionState::ppdControlled().contains(std::string(key));
        reading.decidingOption = governing;
        if (ippName && key == "print-quality" && governing) {
            if (const auto marked = JobDefaults::markedDefault(*governing))
                reading.value = jobs.ippValueFor("print-quality", marked->choice);
            return reading;
        }
        reading.value = state.queueValue(ippName ? std::string(key) + std::string(defaultSuffix) : std::string(key));
        return reading;
    }

    // One change checked against the queue as read back: what the next job
    // gets for its key, and the steps that decide whether that is the
    // change.
    struct Verification {
        const OptionChange& change;
        const OptionState& state;
        const std::string& key = change.key;
        const JobReading now = read(key, state);
        const PPD* ppd = state.ppd();
        const JobResolver jobs { state.snapshot };
        // The PPD option the key names itself.
        const PPD::Option* option = ownOption(ppd, key);
        const PPD::Option* deciding = now.decidingOption;
        // An IPP name that a PPD option governs ("media=A4").
        const bool ippName = !option && deciding && !key.ends_with(defaultSuffix);
        // The key as lpoptions settings override it: PageRegion as PageSize.
        const std::string& settingKey = option ? option->keyword : key;

        OptionReadBack notApplied(std::string reason) const { return { key, false, "Not applied: " + reason }; }

        std::string shown(const std::string& value) const
        {
            if (value.empty()) return std::string(emptyText);
            // A plain choice ("None") is no secret; any other value is when the
            // change or the queue's PPD says so.
            const PPD::Option* own = ppd ? findOptionIgnoringCase(*ppd, key) : nullptr;
            const bool plainChoice
                = own && std::find(own->choices.begin(), own->choices.end(), value) != own->choices.end();
            const bool secret = !plainChoice && (change.isSecret || isSecretOption(ppd, key));
            return secret ? OptionEncoding::masked(value) : value;
        }

        // Why the queue has no value for the key at all.
        OptionReadBack noValue() const
        {
            if (now.unmarked) {
                return notApplied(
                    "\u201c" + shown(*now.unmarked) + "\u201d is none of the choices of " + key + ", so jobs get none");
            }
            return notApplied(state.queue + " has no option " + key);
        }

        // Whether the value read back is the change, in the key's own terms:
        // the PPD default lpadmin wrote for a PPD option, what jobs sent with
        // lp get for an IPP name that sets one (lpadmin keeps the last of a
        // name, and a default stored for the queue may come first), the IPP
        // value otherwise.
        bool took() const
        {
            if (option) return state.snapshot.sameBytesInPPD(*now.value, change.value);
            if (ippName) return reaches(Job::lp);
            return isAsked(now.value);
        }

        // Whether an IPP value is the one the change asks for.
        bool isAsked(const std::optional<std::string>& value) const
        {
            // cupsd stores a single banner with "none" as the end banner.
            return QueueSnapshot::matches(value, change.value)
                || (key == "job-sheets-default" && change.value.find(',') == std::string::npos
                    && QueueSnapshot::matches(value, change.value + ",none"));
        }

        // What a job of that kind gets for the key: the choice of the PPD
        // option that decides it, else the IPP value.
        std::optional<std::string> gets(Job job) const
        {
            if (!deciding) return jobs.ippValue(key, job);
            const auto choice = jobs.ppdValue(*deciding, job);
            if (option || ippName || !choice) return choice;
            // An IPP default: the value of that choice, where it has one.
            if (auto value = jobs.ippValueFor(withoutDefaultSuffix(key), *choice)) return value;
            return choice;
        }

        // Whether jobs of that kind get what the change asks for.
        bool reaches(Job job) const
        {
            if (!deciding) return isAsked(gets(job));
            const auto choice = jobs.ppdValue(*deciding, job);
            if (!choice) return false;
            if (option)
                return ASCII::equalIgnoringCase(*choice, change.value)
                    || state.snapshot.sameBytesInPPD(*choice, change.value);
            const std::string_view name = withoutDefaultSuffix(key);
            if (name == "print-color-mode") {
                if (change.value != "color" && change.value != "monochrome") return false;
                return IPPMapping::isGrey(*choice) == (change.value == "monochrome");
            }
            auto wanted = jobs.choiceFor(name, change.value);
            if (!wanted) wanted = findChoiceIgnoringCase(*deciding, change.value);
            if (wanted) return ASCII::equalIgnoringCase(*choice, *wanted);
            return QueueSnapshot::matches(choice, change.value);
        }

        // Whether the two kinds of job get different things for the key.
        bool kindsDiffer() const
        {
            const auto lp = gets(Job::lp);
            const auto ipp = gets(Job::ipp);
            if (!lp || !ipp) return lp != ipp;
            return !ASCII::equalIgnoringCase(*lp, *ipp) && !QueueSnapshot::matches(lp, *ipp);
        }

        // Why a change that reaches jobs sent with lp does not reach jobs
        // sent over IPP, which take the defaults stored for the queue.
        std::optional<OptionReadBack> missesIPPJobs() const
        {
            if (!kindsDiffer()) return std::nullopt;
            const auto value = gets(Job::ipp);
            std::string reason = "Not applied to " + std::string(JobResolver::jobsText(Job::ipp)) + ": they get "
                + (value ? shown(*value) : std::string(emptyText));
            if (const auto source = deciding ? jobs.ppdValueSource(*deciding, Job::ipp) : std::nullopt) {
                reason += " (" + *source + ")";
            }
            return OptionReadBack { key, false, std::move(reason) };
        }

        // What keeps the value, taken or not, from the driver or the jobs:
        // a custom value the driver cannot use, an IPP default the driver
        // never sees, an installable option that rules it out, or a default
        // of the queue's own that comes first.
        std::optional<OptionReadBack> blocked(bool applied) const
        {
            if (applied && option && now.value->starts_with(PPD::customPrefix)) {
                const std::string_view custom = std::string_view(*now.value).substr(PPD::customPrefix.size());
                if (const auto error = JobDefaults::customValueError(*ppd, *option, custom))
                    return notApplied(
                        "jobs get " + shown(*now.value) + ", which the driver cannot use (" + *error + ")");
            }
            if (applied && ppd && !option && !ippName) {
                if (auto miss = driverMiss(jobs, *ppd, key, change.value)) return notApplied(*miss);
            }
            // A default that an installable option rules out never reaches a job.
            if (deciding) {
                // The option's own verdict names it only when its value took; an
                // IPP name or default always goes through it.
                const bool explains = option ? applied : true;
                if (const auto conflict = JobDefaults::installableConflict(*ppd, deciding->keyword);
                    conflict && explains)
                    return notApplied(*conflict);
            }
            // An IPP name took when jobs get it; a PPD default may not reach
            // them. Jobs sent over IPP take no one's lpoptions.
            if (applied && option) {
                if (auto shadowed = shadowedByOwnDefault()) return notApplied(*shadowed);
            }
            if (applied) {
                if (auto colour = colourJobsGet()) return notApplied(*colour);
            }
            if (applied) return missesIPPJobs();
            return std::nullopt;
        }

        // Why a job does not print in the colour mode asked for: the colour
        // option of the PPD that libcups marks for it.
        std::optional<std::string> colourJobsGet() const
        {
            const PPD::Option* colour = jobs.governedOption("print-color-mode");
            if (!colour) return std::nullopt;
            const auto gets = jobs.ppdValue(*colour);
            if (!gets) return std::nullopt;
            const std::string_view name = withoutDefaultSuffix(key);
            if (name == "print-color-mode" && (change.value == "color" || change.value == "monochrome")
                && IPPMapping::isGrey(*gets) != (change.value == "monochrome"))
                return "jobs get " + colour->keyword + " " + *gets + " from the PPD";
            // A colour choice that the queue's colour mode turns grey.
            if (option == colour && !ASCII::equalIgnoringCase(*gets, *now.value))
                return "jobs get " + *gets + " from the queue’s print-color-mode-default";
            return std::nullopt;
        }

        // An IPP default that lpadmin kept, while jobs sent with lp take this
        // setting from the PPD option that governs it.
        std::optional<OptionReadBack> keptButFromPPD() const
        {
            if (option || ippName || !deciding || !key.ends_with(defaultSuffix)) return std::nullopt;
            // The stored one is reported first; a job gets the PPD's
            // choice, reported after it or not at all.
            const IPPAttribute* own = state.snapshot.attributes[key];
            if (own && !own->values.empty()
                && QueueSnapshot::matches(OptionState::rawValue(own->values.front()), change.value)
                && !QueueSnapshot::matches(now.value, change.value)) {
                const std::string text = "get " + shown(now.value.value_or(std::string(emptyText))) + " from the PPD’s "
                    + deciding->keyword;
                if (kindsDiffer() && reaches(Job::ipp)) {
                    return OptionReadBack { key, false,
                        "Not applied to " + std::string(JobResolver::jobsText(Job::lp)) + ": they " + text };
                }
                return notApplied("jobs " + text);
            }
            return std::nullopt;
        }

        // A default of the queue's own that libcups marks over the PPD's
        // choice (a media-default stored apart, a print-quality-default):
        // jobs sent over IPP get it whatever anyone's lpoptions say.
        std::optional<std::string> shadowedByOwnDefault() const
        {
            if (const auto source = jobs.ppdValueSource(*deciding)) return "jobs get " + *source;
            return std::nullopt;
        }

        // A value that took, unless lpoptions gives the jobs its own value
        // over the queue default.
        OptionReadBack reachingJobs() const
        {
            if (state.overrideAgrees(settingKey, change.value)) return { key, true, std::nullopt };
            const auto given = state.overrideOf(settingKey);
            const std::string pair = given->name + "=" + shown(given->value);
            if (given->serverFile)
                return notApplied(LpOptionsFile::serverFileURL() + " sets " + pair + " for every user\u2019s jobs");
            return { key, false, "Not applied to your jobs: your ~/.cups/lpoptions sets " + pair };
        }

        // A value that did not take: what jobs get instead, and whether it
        // changed from `before`. Jobs sent over IPP that do get it are named.
        OptionReadBack notTaken(const OptionState* before) const
        {
            if (auto fromPPD = keptButFromPPD()) return *fromPPD;
            if (kindsDiffer() && reaches(Job::ipp)) {
                return { key, false,
                    "Not applied to " + std::string(JobResolver::jobsText(Job::lp)) + ": they get "
                        + shown(*now.value) };
            }
            const std::optional<std::string> previous = before ? read(key, *before).value : now.value;
            if (previous == now.value) return notApplied("still " + shown(*now.value));
            return notApplied("jobs now get " + shown(*now.value));
        }
    };

    // The verdict for the removal of a queue's own default: applied when the
    // queue keeps none.
    OptionReadBack verifyRemoval(const OptionChange& change, const OptionState& state)
    {
        const auto kept = JobResolver(state.snapshot).storedDefault(withoutDefaultSuffix(change.key));
        if (!kept) return { change.key, true, std::nullopt };
        return { change.key, false, "Not applied: the queue still keeps its own " + change.key + " " + *kept };
    }

} // namespace

OptionReadBack verify(const OptionChange& change, const OptionState& state, const OptionState* before)
{
    if (change.removes) return verifyRemoval(change, state);
    const Verification check { change, state };
    if (!check.now.value) return check.noValue();
    const bool applied = check.took();
    // What the PPD gives jobs comes before why the PPD's own value does not
    // reach them, unless an installable option rules that value out.
    const bool ruledOut = check.deciding && JobDefaults::installableConflict(*check.ppd, check.deciding->keyword);
    if (!applied && !ruledOut) {
        if (auto fromPPD = check.keptButFromPPD()) return *fromPPD;
    }
    if (auto blocked = check.blocked(applied)) return *blocked;
    return applied ? check.reachingJobs() : check.notTaken(before);
}

} // namespace DudiVed::OptionApplier

// --- Hashing -------------------------------------------------------------------

namespace {

template <typename T> void combineValue(std::size_t& seed, const T& value)
{
    DudiVed::hashCombine(seed, std::hash<T> {}(value));
}

} // namespace

std::size_t std::hash<DudiVed::OptionChange>::operator()(const DudiVed::OptionChange& change) const noexcept
{
    std::size_t seed = std::hash<std::string> {}(change.key);
    combineValue(seed, change.value);
    DudiVed::hashCombine(seed, change.isSecret);
    DudiVed::hashCombine(seed, change.removes);
    return seed;
}

std::size_t std::hash<DudiVed::OptionReadBack>::operator()(const DudiVed::OptionReadBack& readBack) const noexcept
{
    std::size_t seed = std::hash<std::string> {}(readBack.key);
    DudiVed::hashCombine(seed, readBack.applied);
    DudiVed::hashCombine(seed, readBack.reason.has_value());
    if (readBack.reason) combineValue(seed, *readBack.reason);
    return seed;
}
