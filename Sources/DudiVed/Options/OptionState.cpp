// A queue's option defaults: loading, the editable sections, current values,
// user overrides and display texts.
#include "DudiVed/Options/OptionState.h"
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/CupsAccess/Format.h"
#include "DudiVed/CupsAccess/IPPEnumNames.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/JobDefaults.h"
#include "DudiVed/Options/JobResolver.h"
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Options/OptionEncoding.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace DudiVed {

namespace {

    // Exact, case-sensitive match. Used for group titles as well as attribute name lists, so
    // "general" would not match the leading group "General".
    bool contains(const std::vector<std::string>& list, std::string_view item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    // An integer field of an IPP default or a queue policy, made the same way as
    // the field of a PPD custom parameter.
    CustomField integerField(
        std::string_view name, std::int64_t minimum, std::int64_t maximum, std::vector<std::string> choices)
    {
        // Builds a synthetic PPD parameter of type "int" so that IPP and policy fields get their
        // hint, range checks and text handling from the same CustomField::fromParameter path as
        // PPD custom values. Both the name and the display text are the attribute's base name.
        PPD::CustomParameter parameter;
        parameter.name = std::string(name);
        parameter.text = std::string(name);
        parameter.order = 1;
        parameter.type = "int";
        parameter.minimum = NumberText::decimal(minimum);
        parameter.maximum = NumberText::decimal(maximum);
        // The dereference holds because "int" is one of the exact types fromParameter accepts. The
        // choices ride along, so a policy's {"0"} makes an emptied field stand for 0.
        return *CustomField::fromParameter(parameter, std::move(choices));
    }

} // namespace

// The order here is the row order of the IPP section. Each name gets "-default" appended to form
// the row key, and "-supported" appended to find its editor.
const std::vector<std::string>& OptionState::ippDefaults()
{
    static const std::vector<std::string> names = {
        "copies",
        "media",
        "sides",
        "print-color-mode",
        "print-quality",
        "output-bin",
        "printer-resolution",
        "number-up",
        "orientation-requested",
        "job-hold-until",
        "job-priority",
        "job-cancel-after",
    };
    return names;
}

// Built once, on first use. It keeps only the governing pairs whose IPP name is one of
// ippDefaults, mapping that IPP name to the PPD option keyword that overrides it.
const std::map<std::string, std::string>& OptionState::ppdControlled()
{
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> shown;
        for (const auto& [name, keyword] : IPPMapping::governing()) {
            if (contains(ippDefaults(), name)) shown.emplace(name, keyword);
        }
        return shown;
    }();
    return table;
}

// These names serve directly as row keys. policiesSection gives each one a field from 0 to
// 2147483647, where an empty field means "0".
const std::vector<std::string>& OptionState::integerPolicies()
{
    static const std::vector<std::string> names = { "job-quota-period", "job-page-limit", "job-k-limit" };
    return names;
}

const std::vector<std::string>& OptionState::choicePolicies()
{
    static const std::vector<std::string> names = { "printer-error-policy", "printer-op-policy" };
    return names;
}

// When the PPD has these groups, they become the first sections, in this order, whatever their
// position in the PPD.
const std::vector<std::string>& OptionState::leadingGroups()
{
    static const std::vector<std::string> names = { "General", "Basic", "Paper" };
    return names;
}

// The snapshot is loaded first, then the user and server lpoptions files. Each file's options are
// read for this queue only.
OptionState OptionState::load(CupsClient& client, const std::string& queue)
{
    OptionState state;
    state.queue = queue;
    state.snapshot = QueueSnapshot::load(client, queue);
    state.userOptions = LpOptionsFile::optionsFromFile(queue, LpOptionsFile::userFileURL());
    state.serverOptions = LpOptionsFile::optionsFromFile(queue, LpOptionsFile::serverFileURL());
    // lpoptions keeps banner pages as "job-sheets"; they override the
    // queue's job-sheets-default.
    for (auto* options : { &state.userOptions, &state.serverOptions }) {
        // The match ignores case, and only the first job-sheets entry of a file counts.
        // insert_or_assign replaces any job-sheets-default already in that file. For example,
        // "Job-Sheets=none,standard" yields job-sheets-default = "none,standard".
        const auto sheets = std::find_if(options->begin(), options->end(),
            [](const auto& option) { return ASCII::equalIgnoringCase(option.first, "job-sheets"); });
        if (sheets != options->end()) options->insert_or_assign("job-sheets-default", sheets->second);
    }
    return state;
}

// Points into the snapshot's optional PPD. The pointer stays valid only while this state's
// snapshot is not replaced.
const PPD* OptionState::ppd() const { return snapshot.ppd ? &*snapshot.ppd : nullptr; }

// Turns dashes into spaces and capitalizes only an ASCII lowercase first letter. For example,
// "print-color-mode" becomes "Print color mode".
std::string OptionState::label(std::string_view attributeName)
{
    std::string text(attributeName);
    std::replace(text.begin(), text.end(), '-', ' ');
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text;
}

// Gives the text form of an IPP value as a queue default. A resolution with units 4 ends in "dpcm"
// and any other units in "dpi"; x=600, y=300, units 3 gives "600x300dpi", and x=y=300 gives
// "300dpi". A range 1..100 gives "1-100". Other value kinds give nothing.
std::optional<std::string> OptionState::rawValue(const IPPValue& value)
{
    if (const auto* integer = value.as<IPPValue::Integer>()) return NumberText::decimal(integer->value);
    if (const auto* enumeration = value.as<IPPValue::Enumeration>()) return NumberText::decimal(enumeration->value);
    if (const auto* boolean = value.as<IPPValue::Boolean>()) return std::string(boolean->value ? "true" : "false");
    if (const auto* string = value.as<IPPValue::String>()) return string->text;
    if (const auto* string = value.as<IPPValue::StringWithLanguage>()) return string->text;
    if (const auto* resolution = value.as<IPPValue::Resolution>()) {
        std::string text = NumberText::decimal(resolution->x);
        if (resolution->x != resolution->y) text += "x" + NumberText::decimal(resolution->y);
        text += resolution->units == 4 ? "dpcm" : "dpi";
        return text;
    }
    if (const auto* range = value.as<IPPValue::Range>())
        return NumberText::decimal(range->lower) + "-" + NumberText::decimal(range->upper);
    return std::nullopt;
}

// A missing attribute gives no choices. Values without a raw text are skipped. Each choice label
// comes from Format::value under the matching "-default" name, with the raw text appended when it
// differs: "Label (raw)".
std::vector<PPD::Choice> OptionState::supportedChoices(std::string_view supportedName) const
{
    std::vector<PPD::Choice> choices;
    const IPPAttribute* attribute = snapshot.attributes[supportedName];
    if (!attribute) return choices;
    std::string base(supportedName);
    // Removes the 10 characters of "-supported", so "media-supported" becomes "media" and then
    // "media-default".
    if (base.ends_with("-supported")) base.resize(base.size() - 10);
    const std::string defaultName = base + "-default";
    for (const auto& value : attribute->values) {
        const auto raw = rawValue(value);
        if (!raw) continue;
        const std::string label = Format::value(value, defaultName);
        choices.emplace_back(*raw, label == *raw ? *raw : label + " (" + *raw + ")");
    }
    return choices;
}

// The first matching case wins. A "-supported" attribute holding exactly one range gives an
// integer field with that range's bounds. Otherwise job-priority gets a fixed 1 to 100 field, a
// list of supported values gives a picker, and anything else is read-only.
OptionControl OptionState::ippControl(std::string_view base) const
{
    const std::string supportedName = std::string(base) + "-supported";
    if (const IPPAttribute* supported = snapshot.attributes[supportedName];
        supported && supported->values.size() == 1) {
        if (const auto* range = supported->values.front().as<IPPValue::Range>()) {
            return OptionControl::field(integerField(base, range->lower, range->upper, {}));
        }
    }
    if (base == "job-priority") return OptionControl::field(integerField(base, 1, 100, {}));
    auto choices = supportedChoices(supportedName);
    if (!choices.empty()) return OptionControl::picker(std::move(choices));
    return OptionControl::readOnly("No " + supportedName + " values");
}

namespace {

    // The PPD's options as sections of rows by group, in PPD order, gathered
    // in one pass.
    class PPDSections {
    public:
        // Groups option pointers by their group text in one pass. Within a group they stay in PPD
        // order, and the pointers refer into the PPD's option list.
        explicit PPDSections(const PPD& ppd)
        {
            for (const auto& option : ppd.options())
                optionsByGroup_[option.group.str()].push_back(&option);
        }

        // A group with no options yields an empty section that still carries its title. Each row
        // uses the option keyword as its key and the option text as its label.
        OptionSection section(const std::string& group) const
        {
            OptionSection section { group, {} };
            const auto found = optionsByGroup_.find(group);
            if (found == optionsByGroup_.end()) return section;
            section.rows.reserve(found->second.size());
            for (const PPD::Option* option : found->second) {
                section.rows.push_back(OptionRow {
                    option->keyword, option->text, option->group, OptionControl::of(*option), OptionRow::Source::ppd });
            }
            return section;
        }

    private:
        std::unordered_map<std::string_view, std::vector<const PPD::Option*>> optionsByGroup_;
    };

} // namespace

// Section order: leading groups in leadingGroups order, then the remaining PPD groups in PPD
// order, then IPP and Policies (each only if it has rows), and last the trailing group. The PPD
// sections are gathered once and shared by all three PPD steps.
std::vector<OptionSection> OptionState::sections() const
{
    std::vector<OptionSection> result;
    const PPD* ppd = this->ppd();
    std::optional<PPDSections> ppdSections;
    if (ppd) {
        ppdSections.emplace(*ppd);
        const auto& groups = ppd->groups();
        for (const auto& group : leadingGroups()) {
            if (contains(groups, group)) result.push_back(ppdSections->section(group));
        }
        for (const auto& group : groups) {
            if (contains(leadingGroups(), group) || group == trailingGroup) continue;
            result.push_back(ppdSections->section(group));
        }
    }
    if (auto ipp = ippSection(); !ipp.rows.empty()) result.push_back(std::move(ipp));
    if (auto policies = policiesSection(); !policies.rows.empty()) result.push_back(std::move(policies));
    // ppdSections holds a value here because it was emplaced whenever ppd is non-null.
    if (ppd && contains(ppd->groups(), trailingGroup))
        result.push_back(ppdSections->section(std::string(trailingGroup)));
    return result;
}

// A default gets a row when the queue reports either its "-default" or its "-supported" attribute.
// When the PPD has the option that governs it, the row is read-only and names that option, since
// the PPD value decides what jobs get.
OptionSection OptionState::ippSection() const
{
    const PPD* ppd = this->ppd();
    const PPD::GroupPath ippGroup("IPP");
    OptionSection ipp { ippGroup, {} };
    for (const auto& name : ippDefaults()) {
        const std::string key = name + "-default";
        if (!snapshot.attributes[key] && !snapshot.attributes[name + "-supported"]) continue;
        OptionControl control;
        const auto governing = ppdControlled().find(name);
        if (ppd && governing != ppdControlled().end() && ppd->findOption(governing->second)) {
            control = OptionControl::readOnly("Set by PPD option " + governing->second);
        } else {
            control = ippControl(name);
        }
        ipp.rows.push_back(OptionRow { key, label(name), ippGroup, std::move(control), OptionRow::Source::ipp });
    }
    return ipp;
}

// The choice policies come first, then the banner pages, then the integer limits. Each appears
// only when the queue reports the attribute.
OptionSection OptionState::policiesSection() const
{
    const PPD::GroupPath policiesGroup("Policies");
    OptionSection policies { policiesGroup, {} };
    for (const auto& name : choicePolicies()) {
        if (!snapshot.attributes[name]) continue;
        policies.rows.push_back(OptionRow { name, label(name), policiesGroup,
            OptionControl::picker(supportedChoices(name + "-supported")), OptionRow::Source::policy });
    }
    if (snapshot.attributes["job-sheets-default"]) {
        // Offers every ordered pair of supported banner values as "start,end" with the label
        // "start, end". Two supported values, such as none and standard, give 4 choices.
        std::vector<PPD::Choice> pairs;
        const auto sheets = supportedChoices("job-sheets-supported");
        for (const auto& start : sheets) {
            for (const auto& end : sheets) {
                pairs.emplace_back(start.keyword + "," + end.keyword, start.keyword + ", " + end.keyword);
            }
        }
        policies.rows.push_back(OptionRow { "job-sheets-default", "Banner pages (start, end)", policiesGroup,
            OptionControl::picker(std::move(pairs)), OptionRow::Source::policy });
    }
    for (const auto& name : integerPolicies()) {
        if (!snapshot.attributes[name]) continue;
        policies.rows.push_back(OptionRow { name, label(name), policiesGroup,
            OptionControl::field(integerField(name, 0, 2147483647, { "0" })), OptionRow::Source::policy });
    }
    return policies;
}

// A PPD option of that keyword takes precedence; otherwise the queue's IPP value for the key is
// used.
std::optional<std::string> OptionState::queueValue(std::string_view key) const
{
    const JobResolver jobs(snapshot);
    if (const PPD* ppd = this->ppd()) {
        if (const PPD::Option* option = ppd->findOption(key)) return jobs.ppdValue(*option);
    }
    return jobs.ippValue(key);
}

// Gives nothing when an IPP job would get no value. It also gives nothing when the IPP value
// equals the lp value ignoring case or by QueueSnapshot::matches. Only a differing value is
// reported, with its source given only for PPD options.
std::optional<OptionState::IPPJobsValue> OptionState::ippJobsValue(std::string_view key) const
{
    const JobResolver jobs(snapshot);
    using Job = JobResolver::Job;
    const PPD::Option* option = ppd() ? ppd()->findOption(key) : nullptr;
    const auto lp = option ? jobs.ppdValue(*option, Job::lp) : jobs.ippValue(key, Job::lp);
    auto ipp = option ? jobs.ppdValue(*option, Job::ipp) : jobs.ippValue(key, Job::ipp);
    if (!ipp || (lp && (ASCII::equalIgnoringCase(*lp, *ipp) || QueueSnapshot::matches(lp, *ipp)))) return std::nullopt;
    return IPPJobsValue { std::move(*ipp), option ? jobs.ppdValueSource(*option, Job::ipp) : std::nullopt };
}

// JobResolver is built from the whole state here, not just the snapshot, so the lpoptions files
// take part.
std::optional<OptionState::Override> OptionState::overrideOf(std::string_view key) const
{
    return JobResolver(*this).lpOption(key);
}

bool OptionState::overrideAgrees(std::string_view key, std::string_view value) const
{
    return JobResolver(*this).lpOptionAgrees(key, value);
}

bool OptionState::isSecret(std::string_view key) const { return isSecretOption(ppd(), key); }

// Non-enum keys pass through unchanged. A key counts as an enum when IPPEnumNames knows names for
// it, or when the first value of the key or of its base "-supported" attribute is an enumeration.
// Each comma-separated piece is kept if it is an integer, otherwise looked up lowercased; any
// unknown piece makes the whole value fail.
std::optional<std::string> OptionState::enumNumbers(
    const IPPGroup& attributes, std::string_view key, std::string_view value)
{
    const auto takesEnums = [&](std::string_view name) {
        const IPPAttribute* attribute = attributes[name];
        return attribute && !attribute->values.empty() && attribute->values.front().as<IPPValue::Enumeration>();
    };
    const std::string_view base = withoutDefaultSuffix(key);
    if (!IPPEnumNames::hasNames(key) && !takesEnums(key) && !takesEnums(std::string(base) + "-supported"))
        return std::string(value);
    if (value.empty()) return std::string();
    std::string numbers;
    std::size_t start = 0;
    while (true) {
        // Clamping npos to the size makes the last piece run to the end of the value and ends the
        // loop.
        const std::size_t comma = std::min(value.find(',', start), value.size());
        const std::string_view piece = value.substr(start, comma - start);
        if (start != 0) numbers += ',';
        if (NumberText::integer(piece)) {
            numbers += piece;
        } else if (const auto number = IPPEnumNames::value(key, ASCII::lowercased(std::string(piece)))) {
            numbers += NumberText::decimal(*number);
        } else {
            return std::nullopt;
        }
        if (comma == value.size()) return numbers;
        start = comma + 1;
    }
}

// Checks a typed key=value pair. A key with no PPD option (matched ignoring case) is checked only
// for enum conversion. A PPD value must pass, in turn, the byte limit, the libcups choice marking,
// the custom value check, and for a single-parameter option the field's own validation.
std::optional<std::string> OptionState::manualPairError(std::string_view key, std::string_view value) const
{
    const PPD* ppd = this->ppd();
    const PPD::Option* option = ppd ? findOptionIgnoringCase(*ppd, key) : nullptr;
    if (!option) {
        if (!enumNumbers(snapshot.attributes, key, value))
            return std::string(key) + " takes a number here, not \u201c" + std::string(value) + "\u201d";
        return std::nullopt;
    }
    // size() counts bytes, which is the unit of the Default line limit.
    if (const std::size_t limit = defaultValueByteLimit(option->keyword); value.size() > limit)
        return tooLongForJobs(limit, value);
    // lpadmin keeps the old default when libcups marks no choice for the
    // value, and a job gets a custom value as libcups reads it.
    if (!JobDefaults::marked(*option, value)) {
        const std::string shown
            = isSecretValue(ppd, option->keyword, value) ? OptionEncoding::masked(value) : std::string(value);
        return option->keyword + " has no choice \u201c" + shown + "\u201d";
    }
    const std::string_view prefix = PPD::customPrefix;
    // The prefix is matched ignoring case, so "custom.8765" is treated as a custom value too.
    const bool custom
        = value.size() >= prefix.size() && ASCII::equalIgnoringCase(value.substr(0, prefix.size()), prefix);
    if (custom) {
        if (auto error = JobDefaults::customValueError(*ppd, *option, value.substr(prefix.size()))) return error;
    }
    if (custom && option->customParameters.size() == 1) {
        if (auto field = CustomField::fromParameter(option->customParameters.front(), {}))
            return field->validationError(value.substr(prefix.size()));
    }
    return std::nullopt;
}

// A missing value shows an em dash. A secret value shows as bullets. A picker shows its choice
// text, or the raw value if no choice matches. A toggle shows On only for an exact match of its on
// keyword and Off for anything else. A field shows its own text, falling back to the raw value
// when that text is empty.
std::string OptionState::display(const std::optional<std::string>& value, const OptionRow& row) const
{
    if (!value) return "\u2014";
    // A plain choice ("None") is no secret; any other value of a secret
    // option is, with or without the "Custom." prefix.
    const CustomField* secretField = row.isSecret() ? row.control.customField() : nullptr;
    const bool plainChoice = secretField
        && std::find(secretField->choices.begin(), secretField->choices.end(), *value) != secretField->choices.end();
    if ((secretField && !plainChoice) || isSecretValue(ppd(), row.key, *value)) {
        // starts_with is case-sensitive, so a lowercase prefix stays in the masked text and adds
        // to its bullets.
        const std::string_view secret = value->starts_with(PPD::customPrefix)
            ? std::string_view(*value).substr(PPD::customPrefix.size())
            : std::string_view(*value);
        return SecretMasking::secretBullets(secret);
    }
    if (const auto* picker = row.control.as<OptionControl::Picker>()) {
        for (const auto& choice : picker->choices) {
            if (choice.keyword == *value) return choice.text;
        }
        return *value;
    }
    if (const auto* toggle = row.control.as<OptionControl::Toggle>()) return *value == toggle->on ? "On" : "Off";
    if (const CustomField* field = row.control.customField()) {
        const std::string text = field->textFromValue(value);
        return text.empty() ? *value : text;
    }
    return *value;
}

} // namespace DudiVed
