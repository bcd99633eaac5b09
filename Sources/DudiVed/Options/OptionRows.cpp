// Option rows and their controls: how an option is edited, what a typed text
// stands for, and the validation messages and hints of typed fields.
#include "DudiVed/Options/OptionRows.h"
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/HashCombine.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/Drivers/PPD.h"
#include "DudiVed/Options/JobDefaults.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace DudiVed {

namespace {

    // --- Numbers ---------------------------------------------------------------

    // The whole text read as a double, locale-independently (the process locale
    // may be a user's). Accepts what strtod accepts in the C locale, but no
    // leading white space and nothing after the number.
    std::optional<double> readReal(std::string_view text)
    {
        if (text.empty()) return std::nullopt;
        const unsigned char first = static_cast<unsigned char>(text.front());
        // strtod would skip leading white space, so " 5" or "\n5" is refused here instead; the
        // range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
        if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
        // Made once and kept for the process, so the decimal point is always '.' whatever locale
        // the user runs under.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // A string_view need not end in a NUL, and strtod_l reads up to one, so the text is copied
        // first.
        const std::string copy(text);
        char* end = nullptr;
        const double value = ::strtod_l(copy.c_str(), &end, cLocale);
        // Fails when no digits were read (end still at the start) or when anything follows the
        // number, e.g. "1.5x" stops at 'x'.
        if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
        return value;
    }

    std::optional<std::int64_t> wholeNumber(double value)
    {
        if (!std::isfinite(value)) return std::nullopt;
        // -2^63 is exactly representable and fits int64, 2^63 does not, hence >= on the upper
        // side; converting an out-of-range double would be undefined behaviour. The cast truncates
        // toward zero: 2.7 gives 2, -2.7 gives -2.
        if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }

    // The shortest decimal form that reads back as the same number; "inf",
    // "nan" and exponent forms where they apply.
    std::string generalNumber(double value)
    {
        char buffer[64];
        // to_chars without a format gives the shortest round-trip form; 64 bytes is room enough
        // for any double.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

    // A bound as written in messages and hints.
    std::string boundText(const std::optional<double>& bound)
    {
        // A missing bound shows as an ellipsis, as in "… to 10".
        if (!bound) return "\u2026";
        // Only a bound that is exactly whole prints as an integer: 10.0 gives "10", 10.5 falls
        // through to "10.5".
        if (const auto whole = wholeNumber(*bound); whole && static_cast<double>(*whole) == *bound) {
            return NumberText::decimal(*whole);
        }
        return generalNumber(*bound);
    }

    // A bound truncated toward zero, for character counts.
    std::string truncatedText(double bound)
    {
        // 3.9 gives "3"; only a non-finite or out-of-range bound falls back to generalNumber.
        if (const auto whole = wholeNumber(bound)) return NumberText::decimal(*whole);
        return generalNumber(bound);
    }

    std::string_view withoutTrailingBlanks(std::string_view text)
    {
        // Only space and tab are dropped, not line breaks or other white space.
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

} // namespace

// --- Secrets and PPD limits ----------------------------------------------------

bool isSecretOption(const PPD* ppd, std::string_view keyword)
{
    if (!ppd) return false;
    // The keyword is matched ignoring case, so "password" finds an option spelled "Password".
    const PPD::Option* option = findOptionIgnoringCase(*ppd, keyword);
    if (!option) return false;
    // Any passcode or password parameter makes the whole option secret.
    for (const auto& parameter : option->customParameters) {
        const auto kind = CustomField::kindFromRaw(parameter.type);
        if (kind == CustomField::Kind::passcode || kind == CustomField::Kind::password) return true;
    }
    return false;
}

bool isSecretValue(const PPD* ppd, std::string_view keyword, std::string_view value)
{
    if (!isSecretOption(ppd, keyword)) return false;
    const auto& choices = findOptionIgnoringCase(*ppd, keyword)->choices;
    // A listed choice of a secret option is not secret; only a value outside the list, such as a
    // custom text, is. The comparison is exact, case included.
    return std::find(choices.begin(), choices.end(), value) == choices.end();
}

std::size_t defaultValueByteLimit(std::string_view keyword)
{
    // cupsd refuses to load a PPD with a line longer than 255 bytes, and
    // libcups keeps only the first 40 bytes of a default for every job.
    constexpr std::size_t lineLimit = 255;
    // The PPD line is "*Default<keyword>: <value>"; for an 8-byte keyword fixed is 8 + 8 + 2 = 18,
    // leaving 237 bytes, then capped by what libcups keeps. A keyword too long for the line gives
    // 0 instead of wrapping below zero.
    const std::size_t fixed = std::string_view("*Default").size() + keyword.size() + std::string_view(": ").size();
    return std::min(JobDefaults::defaultValueBytes, fixed < lineLimit ? lineLimit - fixed : 0);
}

std::size_t customTextByteLimit(std::string_view keyword)
{
    const std::size_t limit = defaultValueByteLimit(keyword);
    const std::size_t prefix = PPD::customPrefix.size();
    // The custom prefix takes bytes from the same budget; a limit no larger than the prefix leaves
    // 0 for the text.
    return limit > prefix ? limit - prefix : 0;
}

std::string tooLongForJobs(std::size_t bytes, std::string_view text)
{
    // For pure ASCII a byte is a character, so the message can speak of characters; otherwise it
    // must count bytes.
    const bool ascii
        = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return "At most " + NumberText::decimal(bytes) + (ascii ? " characters" : " bytes of UTF-8");
}

// --- CustomField -------------------------------------------------------------

std::string_view CustomField::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::string:
        return "string";
    case Kind::passcode:
        return "passcode";
    case Kind::password:
        return "password";
    case Kind::integer:
        return "int";
    case Kind::real:
        return "real";
    }
    // Reached only for a Kind value outside the enumerators.
    return "string";
}

std::optional<CustomField::Kind> CustomField::kindFromRaw(std::string_view raw)
{
    // Matching is exact, so an unknown or differently cased PPD type yields none.
    for (const Kind kind : { Kind::string, Kind::passcode, Kind::password, Kind::integer, Kind::real }) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::optional<CustomField> CustomField::fromParameter(
    const PPD::CustomParameter& parameter, std::vector<std::string> choices)
{
    const auto kind = kindFromRaw(parameter.type);
    // An unsupported parameter type yields no field; OptionControl::of then falls back to a
    // picker.
    if (!kind) return std::nullopt;
    CustomField field;
    field.kind = *kind;
    field.parameterName = parameter.name;
    // An empty or unparsable bound reads as none, leaving that side unbounded.
    field.minimum = readReal(parameter.minimum);
    field.maximum = readReal(parameter.maximum);
    field.choices = std::move(choices);
    return field;
}

std::string CustomField::valueFromText(std::string_view text) const
{
    // Empty text stands for the first listed choice, or "None" when the option lists no choice;
    // textFromValue maps that first choice back to empty.
    if (text.empty()) return choices.empty() ? std::string("None") : choices.front();
    for (const auto& choice : choices) {
        // Text equal to a listed choice sends that choice, not a custom value.
        if (choice == text) return choice;
    }
    // A job gets the custom text without trailing blanks: lpadmin and the
    // PPD reader drop them.
    return std::string(PPD::customPrefix) + std::string(withoutTrailingBlanks(text));
}

std::string CustomField::textFromValue(const std::optional<std::string>& value) const
{
    if (!value) return {};
    // A custom value shows without its prefix, e.g. "Custom.1234" as "1234".
    if (value->starts_with(PPD::customPrefix)) return value->substr(PPD::customPrefix.size());
    if (isNumeric()) {
        // For a numeric field a plain value other than the first choice shows as it stands; any
        // other non-custom value shows as empty text.
        if (!choices.empty() && *value == choices.front()) return {};
        return *value;
    }
    return {};
}

std::optional<std::string> CustomField::validationError(std::string_view text) const
{
    // Empty text is always valid: it selects the first choice or "None".
    if (text.empty()) return std::nullopt;
    for (const auto& choice : choices) {
        if (choice == text) return std::nullopt;
    }

    const auto lengthCheck = [&]() -> std::optional<std::string> {
        // Lengths count user-perceived characters, so a letter built from several code points
        // counts once; the byte limit is checked apart below.
        const auto n = static_cast<double>(UTF8::userPerceivedLength(text));
        if (minimum && n < *minimum) return "At least " + truncatedText(*minimum) + " characters";
        if (maximum && n > *maximum) return "At most " + truncatedText(*maximum) + " characters";
        return std::nullopt;
    };
    const auto rangeCheck = [&](double v) -> std::optional<std::string> {
        if ((minimum && v < *minimum) || (maximum && v > *maximum)) {
            return boundText(minimum) + " to " + boundText(maximum);
        }
        return std::nullopt;
    };
    // lpadmin writes a text value into the PPD as it stands: a double quote
    // or a line break there breaks the option's Default line for good.
    const auto breaksPPD = [&]() {
        // Decoded as UTF-8 so that Unicode line breaks count too, not only ASCII ones.
        for (std::size_t at = 0; at < text.size();) {
            const UTF8::CodePoint cp = UTF8::decodeAt(text, at);
            at += cp.length;
            if (cp.value == '"' || UTF8::isLineBreak(cp.value)) return true;
        }
        return false;
    };
    // Checked after breaksPPD, so a line feed gets the double-quote and line-break message, not
    // this one.
    const bool holdsControl
        = std::any_of(text.begin(), text.end(), [](char c) { return ASCII::isControl(static_cast<unsigned char>(c)); });

    // What a job gets: libcups keeps only the first bytes of the default.
    const auto byteCheck = [&]() -> std::optional<std::string> {
        // Bytes, not characters: text within the character maximum can still exceed byteLimit in
        // UTF-8.
        if (byteLimit && text.size() > *byteLimit) return tooLongForJobs(*byteLimit, text);
        return std::nullopt;
    };

    std::optional<std::string> error;
    switch (kind) {
    case Kind::passcode:
        for (const char c : text) {
            // Empty text has returned already, so a passcode has at least one digit here.
            if (c < '0' || c > '9') return "Digits only";
        }
        error = lengthCheck();
        break;
    case Kind::string:
    case Kind::password:
        if (breaksPPD()) return "No double quotes or line breaks";
        if (holdsControl) return std::string(noControlCharacters);
        error = lengthCheck();
        break;
    case Kind::integer: {
        const auto number = NumberText::integer(text);
        if (!number) return "Whole number";
        // The integer is compared as a double against the bounds read by readReal.
        error = rangeCheck(static_cast<double>(*number));
        break;
    }
    case Kind::real: {
        // libcups reads "nan", "inf" and "0x2" as 0: only plain decimals.
        const auto number = JobDefaults::isPlainDecimal(text) ? readReal(text) : std::nullopt;
        if (!number) return "Number";
        error = rangeCheck(*number);
        break;
    }
    }
    // A format, length or range error is reported before the byte limit, which applies to every
    // kind.
    if (error) return error;
    return byteCheck();
}

std::string CustomField::hint() const
{
    switch (kind) {
    case Kind::passcode:
        // Passcode bounds count digits, e.g. minimum 4.0 and maximum 8.0 give "4–8 digits".
        if (minimum && maximum) return truncatedText(*minimum) + "\u2013" + truncatedText(*maximum) + " digits";
        return "Digits";
    case Kind::integer:
    case Kind::real:
        return boundText(minimum) + " to " + boundText(maximum);
    case Kind::string:
    case Kind::password:
        // When the byte limit is below the maximum, or no maximum is set, the hint shows the byte
        // limit: maximum 300 with byteLimit 233 reads "Up to 233 characters".
        if (byteLimit && (!maximum || *maximum > static_cast<double>(*byteLimit)))
            return "Up to " + NumberText::decimal(*byteLimit) + " characters";
        if (maximum) return "Up to " + truncatedText(*maximum) + " characters";
        return "Text";
    }
    return "Text";
}

// --- OptionControl, OptionRow --------------------------------------------------

OptionControl OptionControl::of(const PPD::Option& option)
{
    // A toggle needs exactly two choices spelled True and False in any case; it keeps the PPD's
    // own spelling so the value sent matches the PPD.
    if (option.uiType == PPD::UIType::boolean && option.choices.size() == 2) {
        const CompactString* on = nullptr;
        const CompactString* off = nullptr;
        for (const auto& choice : option.choices) {
            if (!on && ASCII::equalIgnoringCase(choice, "True")) on = &choice;
            if (!off && ASCII::equalIgnoringCase(choice, "False")) off = &choice;
        }
        if (on && off) return toggle(*on, *off);
    }
    // A single custom parameter with at most one fixed choice becomes a typed field; its byte
    // limit comes from the option's keyword.
    if (option.customParameters.size() == 1 && option.choices.size() < 2) {
        if (auto field = CustomField::fromParameter(option.customParameters.front(), option.choices)) {
            field->byteLimit = customTextByteLimit(option.keyword);
            return OptionControl::field(std::move(*field));
        }
    }
    // Every other option, including one whose parameter type is unsupported, gets a picker.
    return picker(option.choiceList);
}

const CustomField* OptionControl::customField() const
{
    const auto* field = as<Field>();
    return field ? &field->field : nullptr;
}

bool OptionRow::isSecret() const
{
    const CustomField* field = control.customField();
    return field && field->isSecret();
}

std::optional<std::string> OptionRow::valueFromText(std::string_view text) const
{
    const CustomField* field = control.customField();
    if (!field) return std::nullopt;
    // PPD rows go through the field, which adds the custom prefix and drops trailing blanks.
    if (source == Source::ppd) return field->valueFromText(text);
    if (!text.empty()) {
        // cupsd stores the number, so "+5", "007" and "-0" read back as 5, 7
        // and 0: send them so.
        if (field->kind == CustomField::Kind::integer) {
            // Text that NumberText::integer rejects is sent as typed; validationError is what
            // refuses it.
            if (const auto number = NumberText::integer(text)) return NumberText::decimal(*number);
        }
        return std::string(text);
    }
    // Empty text on a policy row sends the field's first choice; other non-PPD rows send nothing.
    if (source == Source::policy && !field->choices.empty()) return field->choices.front();
    return std::nullopt;
}

} // namespace DudiVed

// --- Hashing -------------------------------------------------------------------

namespace {

template <typename T> void combineValue(std::size_t& seed, const T& value)
{
    DudiVed::hashCombine(seed, std::hash<T> {}(value));
}

void combineOptional(std::size_t& seed, const std::optional<double>& value)
{
    // The presence flag is mixed in so that no value and a value hash apart.
    DudiVed::hashCombine(seed, value.has_value());
    if (value) combineValue(seed, *value);
}

} // namespace

std::size_t std::hash<DudiVed::CustomField>::operator()(const DudiVed::CustomField& field) const noexcept
{
    std::size_t seed = static_cast<std::size_t>(field.kind);
    combineValue(seed, field.parameterName);
    combineOptional(seed, field.minimum);
    combineOptional(seed, field.maximum);
    DudiVed::hashCombine(seed, field.byteLimit.value_or(0));
    for (const auto& choice : field.choices)
        combineValue(seed, choice);
    return seed;
}

std::size_t std::hash<DudiVed::OptionControl>::operator()(const DudiVed::OptionControl& control) const noexcept
{
    using DudiVed::OptionControl;
    // The variant index starts the seed, so two kinds of control with the same contents hash
    // apart.
    std::size_t seed = control.storage.index();
    if (const auto* picker = control.as<OptionControl::Picker>()) {
        for (const auto& choice : picker->choices)
            combineValue(seed, choice);
    } else if (const auto* toggle = control.as<OptionControl::Toggle>()) {
        combineValue(seed, toggle->on);
        combineValue(seed, toggle->off);
    } else if (const auto* field = control.as<OptionControl::Field>()) {
        combineValue(seed, field->field);
    } else if (const auto* readOnly = control.as<OptionControl::ReadOnly>()) {
        combineValue(seed, readOnly->text);
    }
    return seed;
}

std::size_t std::hash<DudiVed::OptionRow>::operator()(const DudiVed::OptionRow& row) const noexcept
{
    std::size_t seed = static_cast<std::size_t>(row.source);
    combineValue(seed, row.key);
    combineValue(seed, row.label);
    combineValue(seed, row.group.str());
    combineValue(seed, row.control);
    return seed;
}

std::size_t std::hash<DudiVed::OptionSection>::operator()(const DudiVed::OptionSection& section) const noexcept
{
    // Rows are mixed in order, so the same rows in another order give another hash.
    std::size_t seed = std::hash<std::string> {}(section.title);
    for (const auto& row : section.rows)
        combineValue(seed, row);
    return seed;
}
