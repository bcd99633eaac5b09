// Queue option defaults as the options editor and the quick actions see them:
// option rows and their controls, the option state of a queue, the reader of
// the user's lpoptions file, and the applier that changes defaults through one
// lpadmin run and verifies every key afterwards.
#pragma once

#include "DudiVed/CupsTools.h"
#include "DudiVed/IPP/CupsClient.h"
#include "DudiVed/IPP/IPPTypes.h"
#include "DudiVed/LpOptionsFile.h"
#include "DudiVed/PPD.h"
#include "DudiVed/QueueAdmin.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace DudiVed {

// The number of user-perceived characters of a UTF-8 text: a base character
// with its combining marks, a CR LF pair, an emoji sequence or a flag counts
// once. Invalid bytes count one each.
std::size_t userPerceivedLength(std::string_view text);

// The PPD option of that keyword as cupsd finds it: the exact spelling first,
// else the first option whose keyword equals it ignoring ASCII case.
const PPD::Option* findOptionIgnoringCase(const PPD& ppd, std::string_view keyword);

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

// ---------------------------------------------------------------------------
// Rows and controls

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

// ---------------------------------------------------------------------------
// Option state

// A queue's option defaults at one moment: its printer attributes and PPD as
// cupsd reports them, and the calling user's lpoptions overrides.
struct OptionState {
    std::string queue;
    QueueSnapshot snapshot;
    std::map<std::string, std::string> userOptions;

    // The IPP job-template attributes of the "IPP" section, in order.
    static const std::vector<std::string>& ippDefaults();
    // IPP base name to the PPD option that governs it on a PPD queue.
    static const std::map<std::string, std::string>& ppdControlled();
    static const std::vector<std::string>& integerPolicies();
    static const std::vector<std::string>& choicePolicies();
    // PPD groups shown first, in this order, and the group shown last.
    static const std::vector<std::string>& leadingGroups();
    static constexpr std::string_view trailingGroup = "Installable Options";

    // Loads the queue's snapshot (all printer attributes, then the PPD) and
    // the user's lpoptions for it. Blocks; throws what the snapshot load
    // throws. A missing or unreadable lpoptions file gives no overrides.
    static OptionState load(CupsClient& client, const std::string& queue);

    // The queue's PPD, or null.
    const PPD* ppd() const;

    // The editable rows: PPD groups ("General", "Basic", "Paper" first), then
    // "IPP", "Policies" and "Installable Options" last.
    std::vector<OptionSection> sections() const;
    // The queue's current value for a key, in the form lpadmin takes.
    std::optional<std::string> queueValue(std::string_view key) const;
    // The user's own lpoptions value that overrides the key for their jobs.
    std::optional<std::string> userOverride(std::string_view key) const;
    // The value as shown to the user for that row ("—" when absent); every
    // value of a secret option is masked.
    std::string display(const std::optional<std::string>& value, const OptionRow& row) const;
    // The key names a secret option of the queue's PPD (isSecretOption).
    bool isSecret(std::string_view key) const;
    // Why a manually entered key=value pair cannot be applied, else nothing:
    // lpadmin writes the value of a PPD option into its Default line, and a
    // line longer than cupsd loads would lose the queue's PPD.
    std::optional<std::string> manualPairError(std::string_view key, std::string_view value) const;

    // The IPP control of a base name n: an int field for a single range in
    // "<n>-supported" (1 to 100 for job-priority), a picker of the supported
    // choices, or read-only "No <n>-supported values".
    OptionControl ippControl(std::string_view base) const;
    // The choices of a "-supported" attribute, labelled by Format::value.
    std::vector<PPD::Choice> supportedChoices(std::string_view supportedName) const;

    // The form lpadmin takes of an IPP value: numbers, booleans, texts,
    // resolutions ("600dpi", "300x600dpi", "...dpcm") and ranges ("1-9999");
    // nothing for the other cases.
    static std::optional<std::string> rawValue(const IPPValue& value);
    // "print-color-mode" → "Print color mode".
    static std::string label(std::string_view attributeName);
};

// ---------------------------------------------------------------------------
// Applying changes

// One change to a queue default.
struct OptionChange {
    // The keyword after "-o": a PPD option keyword, "<name>-default" or a
    // policy attribute name.
    std::string key;
    // The new value in lpadmin's form ("two-sided-long-edge", "Custom.1234",
    // "60", "none,standard").
    std::string value;
    // A passcode or password: masked wherever shown.
    bool isSecret = false;

    OptionChange() = default;
    OptionChange(std::string key, std::string value, bool isSecret)
        : key(std::move(key))
        , value(std::move(value))
        , isSecret(isSecret)
    {
    }
    bool operator==(const OptionChange&) const = default;
};

// The verified outcome of one change.
struct OptionReadBack {
    std::string key;
    bool applied = false;
    // Why it is not applied ("Not applied: still Letter", ...); none when
    // applied.
    std::optional<std::string> reason;

    bool operator==(const OptionReadBack&) const = default;
};

// The single road by which queue defaults are changed.
namespace OptionApplier {

    struct Command {
        std::string executable;
        std::vector<std::string> arguments;
        bool operator==(const Command&) const = default;
    };

    struct Outcome {
        ToolResult result;
        // One per change as sent (see `changes`), in order.
        std::vector<OptionReadBack> readBack;
        // The queue's option state after the run.
        OptionState state;
        // The changes as sent (prepare), one per read-back.
        std::vector<OptionChange> changes;
    };

    // "/usr/sbin/lpadmin -p <queue> -o key=value ..." for all changes.
    Command command(const std::string& queue, const std::vector<OptionChange>& changes);
    // The command line shown to the user, secret values masked.
    std::string displayCommand(const std::string& queue, const std::vector<OptionChange>& changes);
    // Checks that the queue still exists, prepares the changes against it,
    // runs the one lpadmin, reloads the option state and verifies every
    // change as sent. When the reload finds a new queue of that name
    // (QueueAdmin::replacedQueue), no change is applied and each says why. Blocks. Throws the launch error when lpadmin
    // cannot be started and the load's error when the reload fails; a non-zero exit is not an error.
    Outcome apply(CupsClient& client, const std::string& queue, const std::vector<OptionChange>& changes);
    // The verdict for one change against a loaded state: applied when the
    // next job gets the value (the PPD default as libcups marks it, the IPP
    // default a job takes where cupsd reports two, an IPP name such as
    // "media" through the PPD option it sets) and no installable option
    // rules it out. A change that did not take reads "Not applied: still X"
    // when `before` (the state before the change) held X too, else "Not
    // applied: jobs now get X"; or the reason in plain words.
    OptionReadBack verify(const OptionChange& change, const OptionState& state, const OptionState* before = nullptr);

    // The changes as cupsd will store them, so that what is sent, shown and
    // read back agree: a PPD option keyword and choice in the PPD's own
    // spelling (cupsd matches them ignoring case), an integer in canonical
    // decimal ("+5" → "5"), a PPD option's change secret exactly when
    // isSecretValue says so; and where the PPD's colour option (ColorModel) is set,
    // print-color-mode-default set to match (cupsd does not follow it, and
    // jobs get the IPP default), unless a change sets that key already or the
    // queue does not support the value; the same for the IPP name
    // print-color-mode, which lpadmin turns into the colour option. A custom
    // text is sent without the trailing blanks that a job never gets.
    std::vector<OptionChange> prepare(
        const std::vector<OptionChange>& changes, const PPD* ppd, const IPPGroup& attributes);
    // Adds print-color-mode-default set to `mode` ("color" or "monochrome"),
    // unless a change sets that key already or the queue does not support
    // the value.
    void keepColourMode(std::vector<OptionChange>& changes, const std::string& mode, const IPPGroup& attributes);

} // namespace OptionApplier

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
template <> struct std::hash<DudiVed::OptionChange> {
    std::size_t operator()(const DudiVed::OptionChange& change) const noexcept;
};
template <> struct std::hash<DudiVed::OptionReadBack> {
    std::size_t operator()(const DudiVed::OptionReadBack& readBack) const noexcept;
};
