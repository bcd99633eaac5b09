/*
 * Works out what a job actually gets from an option's stored default, checks custom values whose
 * types CustomField does not cover, and finds conflicts with installable options. marked and
 * markedDefault truncate a value to the bytes kept for a default, match it to a choice ignoring
 * case, or turn custom text into the number it reads as. customValueError checks page sizes,
 * lengths and curves, handing the range messages to CustomField::validationError through
 * rangeError. installableConflict walks the constraints the ConstraintIndex lists for one option,
 * marking each side from the overrides or the PPD default, and reports the first constraint that
 * holds on both sides.
 */
#include "DudiVed/Options/JobDefaults.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Drivers/ConstraintIndex.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/OptionRows.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace DudiVed::JobDefaults {

namespace {

    using ASCII::isDigit;

    // A custom number as a job gets it: libcups reads the leading number and
    // ignores the rest, so "0x2", "nan" and "" read as 0.
    std::string numberAsRead(std::string_view text, bool whole)
    {
        // Whole numbers: text that NumberText::integer accepts is written back in its normal form,
        // so "+007" gives "7".
        if (whole) {
            if (const auto number = NumberText::integer(text)) return NumberText::decimal(*number);
            // Otherwise only an optional sign followed by digits is kept: "12abc" gives "12", and
            // "-x" or "" gives "0".
            std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
            const std::size_t start = at;
            while (at < text.size() && isDigit(text[at]))
                ++at;
            if (at == start) return "0";
            // If the kept prefix still does not read as an integer, the result is 0.
            return NumberText::decimal(NumberText::integer(text.substr(0, at)).value_or(0));
        }
        // Real numbers: a plain decimal stays as it is; anything else keeps only its leading
        // realLength bytes, or becomes "0" when there are none.
        if (isPlainDecimal(text)) return std::string(text);
        const std::size_t length = NumberText::realLength(text);
        return length == 0 ? std::string("0") : std::string(text.substr(0, length));
    }

    bool takesCustomValues(const PPD::Option& option)
    {
        // Either a custom choice or at least one custom parameter lets the option take custom
        // values.
        return option.customChoice.has_value() || !option.customParameters.empty();
    }

    std::string choiceText(const PPD::Option& option, std::string_view choice)
    {
        // Gives the choice's display text, or the keyword itself when the choice list does not
        // have it.
        for (const auto& entry : option.choiceList) {
            if (entry.keyword == choice) return entry.text;
        }
        return std::string(choice);
    }

    // libcups: a constraint without a choice holds for every marked choice
    // but None, Off and False.
    bool holds(const std::optional<Marked>& marked, std::string_view choice)
    {
        // Nothing marked means the constraint never holds.
        if (!marked) return false;
        if (choice.empty()) {
            // With no choice named, a marked "none", "OFF" or "False" (in any case) does not
            // trigger the constraint.
            return !ASCII::equalIgnoringCase(marked->choice, "None") && !ASCII::equalIgnoringCase(marked->choice, "Off")
                && !ASCII::equalIgnoringCase(marked->choice, "False");
        }
        return ASCII::equalIgnoringCase(marked->choice, choice);
    }

    // libcups's length units, as factors to points; a length without a
    // unit is in points.
    std::optional<double> unitFactor(std::string_view unit)
    {
        // Units match ignoring case, so "IN" and "in" give the same factor: 210 mm is 210 × 72 /
        // 25.4 ≈ 595.3 points.
        const std::string lower = ASCII::lowercased(std::string(unit));
        if (lower.empty() || lower == "pt") return 1.0;
        if (lower == "in") return 72.0;
        if (lower == "ft") return 12.0 * 72.0;
        if (lower == "mm") return 72.0 / 25.4;
        if (lower == "cm") return 72.0 / 2.54;
        if (lower == "m") return 72.0 / 0.0254;
        return std::nullopt;
    }

    std::optional<double> realNumber(std::string_view text)
    {
        if (!isPlainDecimal(text)) return std::nullopt;
        // from_chars does not accept a leading '+', so it is removed after isPlainDecimal has
        // passed the text.
        if (text.front() == '+') text.remove_prefix(1);
        double value = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
        return value;
    }

    // A number followed by an optional unit, in points.
    std::optional<double> length(std::string_view text)
    {
        // "10in" gives 10 × 72 = 720 points, and "10" gives 10 points; "10px" has no known unit
        // and gives nullopt.
        const std::size_t digits = NumberText::realLength(text);
        if (digits == 0) return std::nullopt;
        const auto number = realNumber(text.substr(0, digits));
        const auto factor = unitFactor(text.substr(digits));
        if (!number || !factor) return std::nullopt;
        return *number * *factor;
    }

    std::string numberText(double value)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

    // The range message of a real-number field with the parameter's bounds
    // (the upper one lowered to `cap` when that is smaller), for `value`.
    std::optional<std::string> rangeError(PPD::CustomParameter parameter, double value, std::optional<double> cap = {})
    {
        // The parameter is taken by copy, so changing its type and maximum stays local; "real"
        // makes CustomField read it whatever its PPD type is.
        parameter.type = "real";
        if (cap) {
            const auto maximum = realNumber(parameter.maximum);
            // The cap replaces the maximum when it is smaller, or when the maximum does not read
            // as a number.
            if (!maximum || *cap < *maximum) parameter.maximum = numberText(*cap);
        }
        const auto field = CustomField::fromParameter(parameter, {});
        if (!field) return std::nullopt;
        // The value is written in its shortest round-trip form, so the field checks exactly this
        // number.
        return field->validationError(numberText(value));
    }

    const PPD::CustomParameter* parameterNamed(const PPD::Option& option, std::string_view name)
    {
        for (const auto& parameter : option.customParameters) {
            if (ASCII::equalIgnoringCase(parameter.name, name)) return &parameter;
        }
        return nullptr;
    }

    constexpr std::string_view unitsText = "in points, or followed by in, ft, mm, cm or m";

} // namespace

std::optional<std::string> customValueError(const PPD& ppd, const PPD::Option& option, std::string_view text)
{
    // Page sizes match their keyword ignoring case and take one unit that covers both sides.
    if (ASCII::equalIgnoringCase(option.keyword, "PageSize")
        || ASCII::equalIgnoringCase(option.keyword, "PageRegion")) {
        const std::string form = "Custom sizes read <width>x<height>, " + std::string(unitsText);
        // The first 'x' splits the text: "8.5x11in" gives 8.5 × 72 = 612 by 11 × 72 = 792 points.
        const std::size_t x = text.find('x');
        if (x == std::string_view::npos) return form;
        // The width must be a plain decimal with nothing after it, so "8.5inx11in" gets the form
        // message.
        const auto width = realNumber(text.substr(0, x));
        const std::string_view rest = text.substr(x + 1);
        const std::size_t digits = NumberText::realLength(rest);
        const auto height = digits == 0 ? std::nullopt : realNumber(rest.substr(0, digits));
        const auto factor = unitFactor(rest.substr(digits));
        if (!width || !height || !factor) return form;
        const struct {
            const char* name;
            const char* limit;
            double value;
        } sides[]
            = { { "Width", "MaxMediaWidth", *width * *factor }, { "Height", "MaxMediaHeight", *height * *factor } };
        for (const auto& side : sides) {
            std::optional<double> cap;
            // A MaxMediaWidth or MaxMediaHeight attribute that reads as a number caps that side.
            if (const auto limit = ppd.attribute(side.limit)) cap = realNumber(*limit);
            // A side of 0 or less is refused before any bound is looked at.
            if (side.value <= 0) return std::string(side.name) + " must be more than 0 points";
            const PPD::CustomParameter* parameter = parameterNamed(option, side.name);
            // A side without its own parameter is checked against the cap alone.
            if (!parameter && cap && side.value > *cap)
                return std::string(side.name) + " must be at most " + numberText(*cap) + " points";
            if (!parameter) continue;
            if (auto error = rangeError(*parameter, side.value, cap))
                return std::string(side.name) + " must be " + *error + " points";
        }
        return std::nullopt;
    }
    // Other options are checked here only when they have exactly one custom parameter.
    if (option.customParameters.size() != 1) return std::nullopt;
    const PPD::CustomParameter& parameter = option.customParameters.front();
    if (parameter.type == "points") {
        const auto points = length(text);
        // A length with an unknown unit, or without a number in front, gets this message.
        if (!points) return "A length " + std::string(unitsText);
        if (auto error = rangeError(parameter, *points)) return *error + " points";
        return std::nullopt;
    }
    if (parameter.type == "curve" || parameter.type == "invcurve") {
        const auto number = realNumber(text);
        if (!number) return std::string("Number");
        return rangeError(parameter, *number);
    }
    // Parameters of any other type get no message from here.
    return std::nullopt;
}

// True only when the whole text, and not just a leading part of it, is one number.
bool isPlainDecimal(std::string_view text) { return !text.empty() && NumberText::realLength(text) == text.size(); }

std::string_view keptBytes(std::string_view value)
{
    // Values shorter than the limit come back whole.
    return value.substr(0, std::min(value.size(), defaultValueBytes));
}

std::optional<Marked> marked(const PPD::Option& option, std::string_view value)
{
    // Truncating first means matching sees only the bytes libcups keeps.
    value = keptBytes(value);
    const std::string_view prefix = PPD::customPrefix;
    // The prefix matches ignoring case, but the result carries PPD::customPrefix's own spelling.
    if (value.size() >= prefix.size() && ASCII::equalIgnoringCase(value.substr(0, prefix.size()), prefix)) {
        // A custom value on an option that takes no custom values marks nothing.
        if (!takesCustomValues(option)) return std::nullopt;
        std::string_view text = value.substr(prefix.size());
        std::string custom(text);
        if (option.customParameters.size() == 1) {
            const std::string& type = option.customParameters.front().type;
            // For an int parameter, the prefix followed by "12abc" is marked as the prefix
            // followed by "12".
            if (type == "int") custom = numberAsRead(text, true);
            if (type == "real" || type == "curve" || type == "invcurve") custom = numberAsRead(text, false);
            // A length keeps its unit; anything else reads as its leading
            // number of points.
            if (type == "points" && !length(text)) custom = numberAsRead(text, false);
        }
        return Marked { "Custom", std::string(prefix) + custom };
    }
    for (const auto& choice : option.choices) {
        // Choices match ignoring case, and the PPD's own spelling is returned for both fields.
        if (ASCII::equalIgnoringCase(choice, value)) return Marked { choice, choice };
    }
    // A value starting with '{' marks the custom choice as it stands, but only on an option that
    // takes custom values.
    if (!value.empty() && value.front() == '{' && takesCustomValues(option))
        return Marked { "Custom", std::string(value) };
    return std::nullopt;
}

std::optional<Marked> markedDefault(const PPD::Option& option)
{
    // An option without a default marks nothing.
    if (!option.defaultChoice) return std::nullopt;
    return marked(option, *option.defaultChoice);
}

std::optional<std::string> installableConflict(const PPD& ppd, std::string_view keyword, const Overrides& overrides)
{
    const PPD::Option* option = ppd.findOption(keyword);
    // Only a non-installable option is checked, and only against installable options.
    if (!option || option->isInstallable) return std::nullopt;
    const auto markedOf = [&](const PPD::Option& of) -> std::optional<Marked> {
        // An override for an option wins over that option's PPD default.
        if (const auto found = overrides.find(of.keyword); found != overrides.end()) return marked(of, found->second);
        return markedDefault(of);
    };
    const auto mine = markedOf(*option);
    if (!mine) return std::nullopt;
    const auto& options = ppd.options();
    // otherAt is the other option's index in ppd.options(); when it is absent, the constraint is
    // skipped.
    for (const auto& [constraint, otherAt] : ConstraintIndex::of(ppd).on(option->keyword)) {
        if (!holds(mine, constraint.choice1) || !otherAt) continue;
        const PPD::Option& other = options[*otherAt];
        if (!other.isInstallable) continue;
        const auto theirs = markedOf(other);
        if (!holds(theirs, constraint.choice2)) continue;
        // The first constraint that holds on both sides gives the message, using display texts and
        // the other option's group.
        return option->text + " \u201c" + choiceText(*option, mine->choice) + "\u201d can\u2019t be used while "
            + other.text + " is \u201c" + choiceText(other, theirs->choice) + "\u201d (" + other.group.str() + ")";
    }
    return std::nullopt;
}

} // namespace DudiVed::JobDefaults
