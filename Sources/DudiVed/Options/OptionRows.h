// Option rows and their controls: how an option is edited, what a typed text
// stands for, the secrets and byte limits of PPD options, and the validation
// of typed fields.
#pragma once

#include "DudiVed/Drivers/PPD.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace DudiVed {

// An option is secret when its PPD declares a passcode or password custom
// parameter for it (keyword matched ignoring case). Every value of a secret
// option is masked wherever it is shown.
bool isSecretOption(const PPD* ppd, std::string_view keyword);
// A value of a secret option that is not one of its plain choices ("None"
// is no secret; "Custom.8765" and "8765" are).
bool isSecretValue(const PPD* ppd, std::string_view keyword, std::string_view value);

// The longest value, in bytes, of the PPD line "*Default<keyword>: <value>"
// that a job gets whole: libcups keeps 40 bytes of it, and cupsd loads no
// line longer than 255 bytes.
std::size_t defaultValueByteLimit(std::string_view keyword);
// The longest typed custom text, in bytes, that a job gets whole from the
// PPD line "*Default<keyword>: Custom.<text>" (33 bytes).
std::size_t customTextByteLimit(std::string_view keyword);
// "At most <bytes> characters" for an ASCII text, "At most <bytes> bytes of
// UTF-8" for one with other characters, which take more than one byte.
std::string tooLongForJobs(std::size_t bytes, std::string_view text);
// The message for a typed text that holds a tab or another control character
// other than a line break (lpadmin would store it in the PPD as it stands).
inline constexpr std::string_view noControlCharacters = "No tabs or other control characters";

// The typed field of an option: a PPD custom-value parameter, or an integer
// field for an IPP default or a queue policy.
struct CustomField {
    enum class Kind { string, passcode, password, integer, real };

    // "string", "passcode", "password", "int" or "real".
    static std::string_view rawValue(Kind kind);
    // The kind whose raw text is exactly `raw` (case-sensitive), else nothing.
    static std::optional<Kind> kindFromRaw(std::string_view raw);

    Kind kind = Kind::string;
    // The PPD custom parameter's name (for IPP and policy fields the
    // attribute's base name, such as "copies").
    std::string parameterName;
    // Least/greatest number of characters for text kinds, least/greatest
    // value for numeric kinds.
    std::optional<double> minimum;
    std::optional<double> maximum;
    // Plain choice keywords that may stand in place of a custom value; the
    // first is what an empty field means.
    std::vector<std::string> choices;
    // For the field of a PPD option: the most bytes of typed text a job gets
    // from the PPD's Default line (customTextByteLimit of the option keyword).
    std::optional<std::size_t> byteLimit;

    // A field for a PPD custom parameter whose type is one of the five kinds
    // exactly; nothing for any other type ("points", "curve", "Int", ...).
    static std::optional<CustomField> fromParameter(
        const PPD::CustomParameter& parameter, std::vector<std::string> choices);

    bool isSecret() const { return kind == Kind::passcode || kind == Kind::password; }
    bool isNumeric() const { return kind == Kind::integer || kind == Kind::real; }

    // The value a typed text stands for in a PPD option's row: the first
    // choice (or "None") when empty, a choice as it is, else "Custom." + the
    // text without trailing blanks (a job never gets them).
    std::string valueFromText(std::string_view text) const;
    // What the field shows for a stored value.
    std::string textFromValue(const std::optional<std::string>& value) const;
    // A short message when the typed text cannot be applied, else nothing.
    std::optional<std::string> validationError(std::string_view text) const;
    // The placeholder of an empty field ("4–8 digits", "1 to 100", "Text", ...).
    std::string hint() const;

    bool operator==(const CustomField&) const = default;
};

// How an option is edited.
struct OptionControl {
    struct Picker {
        std::vector<PPD::Choice> choices;
        bool operator==(const Picker&) const = default;
    };
    struct Toggle {
        // The choice keywords meaning on and off, spelled as the PPD does.
        std::string on;
        std::string off;
        bool operator==(const Toggle&) const = default;
    };
    struct Field {
        CustomField field;
        bool operator==(const Field&) const = default;
    };
    struct ReadOnly {
        // Shown in place of an editor ("Set by PPD option PageSize", ...).
        std::string text;
        bool operator==(const ReadOnly&) const = default;
    };
    using Storage = std::variant<Picker, Toggle, Field, ReadOnly>;
    Storage storage;

    static OptionControl picker(std::vector<PPD::Choice> choices) { return { Picker { std::move(choices) } }; }
    static OptionControl toggle(std::string on, std::string off)
    {
        return { Toggle { std::move(on), std::move(off) } };
    }
    static OptionControl field(CustomField field) { return { Field { std::move(field) } }; }
    static OptionControl readOnly(std::string text) { return { ReadOnly { std::move(text) } }; }

    // How a PPD option is edited: a toggle for a Boolean True/False option, a
    // field for a custom option with one typed parameter and at most one
    // choice, else a picker of its choices.
    static OptionControl of(const PPD::Option& option);

    template <typename T> const T* as() const { return std::get_if<T>(&storage); }
    template <typename T> bool is() const { return std::holds_alternative<T>(storage); }
    // The field of a field control, else null.
    const CustomField* customField() const;

    bool operator==(const OptionControl&) const = default;
};

// One editable option.
struct OptionRow {
    enum class Source {
        ppd, // a PPD option default
        ipp, // an IPP "<name>-default" attribute of the queue
        policy, // a queue policy attribute
    };

    // The keyword written after lpadmin's "-o"; the row's identity.
    std::string key;
    std::string label;
    // The title of the section the row belongs to. Rows of one section share
    // one text, so a PPD whose options sit deep in nested groups costs no
    // more per row than one with a single short group.
    PPD::GroupPath group;
    OptionControl control;
    Source source = Source::ppd;

    const std::string& id() const { return key; }
    // True only for a passcode or password field.
    bool isSecret() const;
    // The value a typed field text stands for, by the row's source: PPD rows
    // use CustomField::valueFromText; IPP and policy rows take the number as
    // typed, an emptied policy field its first choice ("0"), and an emptied
    // IPP field stands for no value (nothing to send). Nothing for rows that
    // are not fields.
    std::optional<std::string> valueFromText(std::string_view text) const;

    bool operator==(const OptionRow&) const = default;
};

// A titled list of option rows.
struct OptionSection {
    std::string title;
    std::vector<OptionRow> rows;

    const std::string& id() const { return title; }
    bool operator==(const OptionSection&) const = default;
};

} // namespace DudiVed

template <> struct std::hash<DudiVed::CustomField> {
    std::size_t operator()(const DudiVed::CustomField& field) const noexcept;
};
template <> struct std::hash<DudiVed::OptionControl> {
    std::size_t operator()(const DudiVed::OptionControl& control) const noexcept;
};
template <> struct std::hash<DudiVed::OptionRow> {
    std::size_t operator()(const DudiVed::OptionRow& row) const noexcept;
};
template <> struct std::hash<DudiVed::OptionSection> {
    std::size_t operator()(const DudiVed::OptionSection& section) const noexcept;
};
