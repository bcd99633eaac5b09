#include "DudiVed/Options/JobResolver.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Options/OptionState.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace DudiVed {

namespace {

    bool sameIgnoringCase(std::string_view a, std::string_view b) { return ASCII::equalIgnoringCase(a, b); }

    // A keyword without letter case, "-" and "_": "bin-1" and "Bin1" read
    // alike, as cupsd makes output-bin names of OutputBin choices.
    std::string folded(std::string_view text)
    {
        std::string result;
        for (const char c : text) {
            if (c != '-' && c != '_') result += ASCII::lowercased(c);
        }
        return result;
    }

    std::optional<std::string> firstRaw(const IPPAttribute* attribute)
    {
        if (!attribute || attribute->values.empty()) return std::nullopt;
        return OptionState::rawValue(attribute->values.front());
    }

    // The choices of an option that cupsd lists in its "-supported"
    // attribute, in PPD order: every choice but the custom one.
    std::vector<std::string> listedChoices(const PPD::Option& option)
    {
        std::vector<std::string> choices;
        for (const auto& choice : option.choices) {
            if (!sameIgnoringCase(choice, "Custom")) choices.push_back(choice);
        }
        return choices;
    }

    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> sidesPairs = { { { "None", "one-sided" },
        { "DuplexNoTumble", "two-sided-long-edge" }, { "DuplexTumble", "two-sided-short-edge" } } };

    constexpr std::array<std::pair<std::string_view, std::string_view>, 3> qualityPairs
        = { { { "Draft", "3" }, { "Normal", "4" }, { "High", "5" } } };

    // IPP names whose defaults libcups marks on a PPD option only through
    // "media" (as its pieces), besides those OptionState::ppdControlled
    // lists.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> mediaPieces
        = { { { "media-source", "InputSlot" }, { "media-type", "MediaType" } } };

    // The bases whose value a job gets only as the choice libcups marks.
    bool paperSourceOrType(std::string_view base)
    {
        return base == "media" || base == "media-source" || base == "media-type";
    }

    // The IPP name that lpoptions and lp map onto a PPD option keyword.
    std::optional<std::string> ippNameOf(std::string_view keyword)
    {
        for (const auto& [name, governed] : OptionState::ppdControlled()) {
            if (governed == keyword) return name;
        }
        return std::nullopt;
    }

    // The lpoptions name of an IPP default the editor shows ("copies" of
    // "copies-default") or of an IPP name that governs a PPD option
    // ("sides"); nothing for any other key.
    std::optional<std::string_view> lpOptionName(std::string_view key)
    {
        const auto listed = [](const std::vector<std::string>& names, std::string_view name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        };
        if (key.ends_with("-default")) {
            const std::string_view base = key.substr(0, key.size() - 8);
            if (listed(OptionState::ippDefaults(), base) || listed(JobResolver::governingNames(), base)) return base;
        }
        if (listed(JobResolver::governingNames(), key)) return key;
        return std::nullopt;
    }

    const std::pair<const std::string, std::string>* findIgnoringCase(
        const LpOptionsFile::Options* options, std::string_view name)
    {
        if (!options) return nullptr;
        const auto found = std::find_if(
            options->begin(), options->end(), [&](const auto& option) { return sameIgnoringCase(option.first, name); });
        return found == options->end() ? nullptr : &*found;
    }

    // print-quality as a number, whether written as one or by name.
    std::string qualityNumber(std::string_view value)
    {
        const std::string lower = ASCII::lowercased(std::string(value));
        if (lower == "draft") return "3";
        if (lower == "normal") return "4";
        if (lower == "high") return "5";
        return lower;
    }

} // namespace

JobResolver::JobResolver(const IPPGroup& attributes, const PPD* ppd, const LpOptionsFile::Options* serverOptions,
    const LpOptionsFile::Options* userOptions)
    : attributes_(attributes)
    , ppd_(ppd)
    , serverOptions_(serverOptions)
    , userOptions_(userOptions)
{
}

JobResolver::JobResolver(const QueueSnapshot& snapshot)
    : JobResolver(snapshot.attributes, snapshot.ppd ? &*snapshot.ppd : nullptr)
{
}

JobResolver::JobResolver(const OptionState& state)
    : JobResolver(state.snapshot.attributes, state.ppd(), &state.serverOptions, &state.userOptions)
{
}

std::optional<JobResolver::LpOption> JobResolver::lpOption(std::string_view key) const
{
    std::vector<std::string> names;
    if (ppd_ && ppd_->findOption(key)) {
        names.emplace_back(key);
        if (auto name = ippNameOf(key)) names.push_back(std::move(*name));
    } else if (const auto base = lpOptionName(key)) {
        // An IPP default or name: the PPD option it governs comes first.
        if (const PPD::Option* governed = governedOption(*base)) names.push_back(governed->keyword);
        names.emplace_back(*base);
    } else {
        names.emplace_back(key);
    }
    for (const auto& name : names) {
        if (const auto* own = findIgnoringCase(userOptions_, name)) return LpOption { own->first, own->second, false };
        if (const auto* server = findIgnoringCase(serverOptions_, name))
            return LpOption { server->first, server->second, true };
    }
    return std::nullopt;
}

std::optional<std::string> JobResolver::markedBy(const PPD::Option& option, const LpOption& given) const
{
    const auto choiceNamed = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = std::find_if(option.choices.begin(), option.choices.end(),
            [&](const std::string& choice) { return sameIgnoringCase(choice, name); });
        if (found == option.choices.end()) return std::nullopt;
        return *found;
    };
    if (sameIgnoringCase(given.name, option.keyword)) {
        if (given.value.starts_with(PPD::customPrefix)) return given.value;
        return choiceNamed(given.value);
    }
    const std::string base = ASCII::lowercased(given.name);
    if (base == "print-color-mode") {
        // libcups marks "Gray" for monochrome and nothing for colour.
        if (given.value == "monochrome") return choiceNamed("Gray");
        return std::nullopt;
    }
    if (paperSourceOrType(base) && base != "media") return std::nullopt;
    return choiceFor(base, given.value);
}

std::optional<std::string> JobResolver::lpOptionChoice(const PPD::Option& option, const LpOption& given) const
{
    if (auto marked = markedBy(option, given)) return marked;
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
        return !marked || sameIgnoringCase(*marked, value) || QueueSnapshot::matches(marked, value);
    }
    const std::string_view base = key.ends_with("-default") ? key.substr(0, key.size() - 8) : key;
    if (const PPD::Option* governed = governedOption(base)) {
        const auto marked = lpOptionChoice(*governed, *given);
        if (!marked) return true;
        if (base == "print-color-mode") return isGrey(*marked) == (value == "monochrome");
        const auto wanted = choiceFor(base, value);
        return wanted && sameIgnoringCase(*marked, *wanted);
    }
    return QueueSnapshot::matches(given->value, value);
}

bool JobResolver::isGrey(std::string_view choice)
{
    const std::string lower = ASCII::lowercased(std::string(choice));
    for (const std::string_view word : { "gray", "grey", "mono", "black" }) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return lower == "bw" || lower == "k";
}

const PPD::Option* JobResolver::governedOption(std::string_view base) const
{
    if (!ppd_) return nullptr;
    const auto governed = OptionState::ppdControlled().find(std::string(base));
    if (governed != OptionState::ppdControlled().end()) return ppd_->findOption(governed->second);
    for (const auto& [name, keyword] : mediaPieces) {
        if (name == base) return ppd_->findOption(keyword);
    }
    return nullptr;
}

const std::vector<std::string>& JobResolver::governingNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& [name, keyword] : OptionState::ppdControlled())
            all.push_back(name);
        for (const auto& [name, keyword] : mediaPieces)
            all.emplace_back(name);
        return all;
    }();
    return names;
}

std::optional<std::string> JobResolver::storedDefault(std::string_view base) const
{
    const std::string name = std::string(base) + "-default";
    const IPPAttribute* first = attributes_[name];
    const IPPAttribute* last = attributes_.last(name);
    if (!first || !last || first == last) return std::nullopt;
    return firstRaw(first);
}

std::optional<std::string> JobResolver::jobDefault(std::string_view base) const
{
    // cupsd reports the PPD's media-default after a stored one, and a
    // stored print-quality-default in place of the PPD's.
    if (base == "media") return storedDefault(base);
    return ippValue(std::string(base) + "-default");
}

std::optional<std::string> JobResolver::ippValue(std::string_view key) const
{
    std::optional<std::string> joined;
    if (const IPPAttribute* attribute = QueueSnapshot::jobAttribute(attributes_, key)) {
        for (const auto& value : attribute->values) {
            const auto raw = OptionState::rawValue(value);
            if (!raw) continue;
            joined = joined ? *joined + "," + *raw : *raw;
        }
    }
    if (key == "finishings-default" && ppd_ && !ppd_->finishingLines().empty()) {
        std::optional<std::string> marked;
        for (const auto& line : ppd_->finishingLines()) {
            const auto pairs = finishingChoices(line.number);
            const bool all
                = pairs && !pairs->empty() && std::all_of(pairs->begin(), pairs->end(), [&](const auto& pair) {
                      const PPD::Option* option = ppd_->findOption(pair.first);
                      const auto gets = option ? ppdValue(*option) : std::nullopt;
                      return gets && sameIgnoringCase(*gets, pair.second);
                  });
            if (all) marked = marked ? *marked + "," + line.number : line.number;
        }
        if (marked) return marked;
    }
    const std::string_view base = key.ends_with("-default") ? key.substr(0, key.size() - 8) : std::string_view();
    const PPD::Option* governed = paperSourceOrType(base) ? governedOption(base) : nullptr;
    if (!governed) return joined;
    const auto gets = ppdValue(*governed);
    if (!gets) return joined;
    if (base == "media" && joined) {
        if (const auto choice = choiceFor(base, *joined); choice && sameIgnoringCase(*choice, *gets)) return joined;
    }
    if (auto paired = ippValueFor(base, *gets)) return paired;
    return joined;
}

std::optional<std::string> JobResolver::choiceFor(std::string_view base, std::string_view value) const
{
    const PPD::Option* option = governedOption(base);
    if (!option) return std::nullopt;
    const auto choiceNamed = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = std::find_if(option->choices.begin(), option->choices.end(),
            [&](const std::string& choice) { return sameIgnoringCase(choice, name); });
        if (found == option->choices.end()) return std::nullopt;
        return *found;
    };
    if (auto own = choiceNamed(value)) return own;
    if (base == "sides" || base == "print-quality") {
        const std::string wanted = base == "print-quality" ? qualityNumber(value) : std::string(value);
        for (const auto& [choice, ipp] : base == "sides" ? sidesPairs : qualityPairs) {
            if (ipp == wanted) return choiceNamed(choice);
        }
        return std::nullopt;
    }
    if (base == "print-color-mode") {
        if (value == "monochrome") return colourChoice(true);
        if (value == "color") return colourChoice(false);
        return std::nullopt;
    }
    if (base == "printer-resolution") {
        for (const auto& choice : option->choices) {
            if (QueueSnapshot::matches(choice, value)) return choice;
        }
        return std::nullopt;
    }
    // media and output-bin: cupsd lists one name per choice, in PPD order.
    const auto choices = listedChoices(*option);
    const auto names = attributes_.strings(std::string(base) + "-supported");
    const bool paired = names.size() == choices.size()
        || (base == "media" && names.size() > choices.size()
            && std::all_of(names.begin() + static_cast<std::ptrdiff_t>(choices.size()), names.end(),
                [](const std::string& name) { return name.starts_with("custom_m"); }));
    for (std::size_t i = 0; paired && i < choices.size(); ++i) {
        if (names[i] == value) return choices[i];
    }
    if (base != "media") {
        for (const auto& choice : choices) {
            if (folded(choice) == folded(value)) return choice;
        }
    }
    return std::nullopt;
}

std::optional<std::string> JobResolver::ippValueFor(std::string_view base, std::string_view choice) const
{
    const PPD::Option* option = governedOption(base);
    if (!option) return std::nullopt;
    if (base == "sides" || base == "print-quality") {
        for (const auto& [own, ipp] : base == "sides" ? sidesPairs : qualityPairs) {
            if (sameIgnoringCase(own, choice)) return std::string(ipp);
        }
        return std::nullopt;
    }
    if (base == "print-color-mode") return std::string(isGrey(choice) ? "monochrome" : "color");
    if (base == "printer-resolution") return std::string(choice);
    const auto choices = listedChoices(*option);
    const auto names = attributes_.strings(std::string(base) + "-supported");
    if (names.size() < choices.size()) return std::nullopt;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (sameIgnoringCase(choices[i], choice)) return names[i];
    }
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::string, std::string>>> JobResolver::finishingChoices(
    std::string_view number) const
{
    if (!ppd_) return std::nullopt;
    for (const auto& line : ppd_->finishingLines()) {
        if (line.number != number) continue;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string_view rest = line.value;
        std::vector<std::string_view> words;
        while (!rest.empty()) {
            const std::size_t start = rest.find_first_not_of(" \t\r\n");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            const std::size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
            words.push_back(rest.substr(0, end));
            rest.remove_prefix(end);
        }
        for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
            if (words[i].size() < 2 || words[i].front() != '*') break;
            pairs.emplace_back(std::string(words[i].substr(1)), std::string(words[i + 1]));
        }
        return pairs;
    }
    return std::nullopt;
}

std::optional<std::string> JobResolver::colourChoice(bool grey) const
{
    const PPD::Option* option = governedOption("print-color-mode");
    if (!option) return std::nullopt;
    const auto& choices = option->choices;
    const auto first = [&](auto&& fits) -> std::optional<std::string> {
        const auto found = std::find_if(choices.begin(), choices.end(), fits);
        if (found == choices.end()) return std::nullopt;
        return *found;
    };
    if (grey) {
        // libcups marks "Gray" for print-color-mode monochrome.
        if (auto gray = first([](const std::string& c) { return sameIgnoringCase(c, "Gray"); })) return gray;
        return first([](const std::string& c) { return isGrey(c); });
    }
    for (const std::string_view model : { "RGB", "CMYK", "Color", "Colour", "RGBA", "CMY", "RGBW" }) {
        if (auto named = first([&](const std::string& c) { return sameIgnoringCase(c, model); })) return named;
    }
    return first([](const std::string& c) { return !isGrey(c) && !sameIgnoringCase(c, "Custom"); });
}

std::optional<std::string> JobResolver::ppdValueSource(const PPD::Option& option) const
{
    const auto gets = ppdValue(option);
    const auto marked = JobDefaults::markedDefault(option);
    if (!gets || !marked || sameIgnoringCase(*gets, marked->choice)) return std::nullopt;
    const auto& governed = OptionState::ppdControlled();
    for (const std::string_view base : { "media", "print-quality" }) {
        if (option.keyword != governed.at(std::string(base))) continue;
        if (const auto value = jobDefault(base))
            return *value + " from the queue\u2019s " + std::string(base) + "-default";
    }
    return std::nullopt;
}

std::optional<std::string> JobResolver::ppdValue(const PPD::Option& option) const
{
    if (!option.defaultChoice) return std::nullopt;
    if (!JobDefaults::markedDefault(option)) return option.defaultChoice;
    // The default as written, unless a job gets another choice.
    std::string value = *option.defaultChoice;

    // Defaults that cupsd adds to every job and libcups marks on the PPD.
    const auto& governed = OptionState::ppdControlled();
    if (option.keyword == governed.at("media") || option.keyword == governed.at("print-quality")) {
        const std::string base = option.keyword == governed.at("media") ? "media" : "print-quality";
        if (const auto stored = jobDefault(base)) {
            if (auto choice = choiceFor(base, *stored)) value = std::move(*choice);
        }
    } else if (option.keyword == governed.at("print-color-mode")) {
        const auto mode = firstRaw(QueueSnapshot::jobAttribute(attributes_, "print-color-mode-default"));
        if (mode == "monochrome") {
            const auto gray = std::find_if(option.choices.begin(), option.choices.end(),
                [](const std::string& c) { return sameIgnoringCase(c, "Gray"); });
            if (gray != option.choices.end()) value = *gray;
        }
    }

    // A default that an installable option rules out: jobs get none of it.
    if (ppd_ && JobDefaults::installableConflict(*ppd_, option.keyword, { { option.keyword, value } })) {
        for (const std::string_view off : { "None", "Off", "False" }) {
            const auto choice = std::find_if(option.choices.begin(), option.choices.end(),
                [&](const std::string& c) { return sameIgnoringCase(c, off); });
            if (choice != option.choices.end()) return *choice;
        }
    }
    return value;
}

} // namespace DudiVed
