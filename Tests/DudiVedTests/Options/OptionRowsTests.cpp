/*
 * Tests how parsed PPD options become editable rows. `OptionControl::of` picks a toggle, a single
 * custom field or a picker for an option. `CustomField` converts typed text to option values and
 * back, validates text and builds hints from its bounds. `OptionRow` pairs a control with a
 * source, which decides how text becomes a value. Local helpers build a one-option PPD from text
 * and a `CustomField` whose parameter is always named "Code".
 */
#include "DudiVed/Options/OptionRows.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DudiVed;

namespace {

// The first option of a small PPD text.
PPD::Option option(const std::string& lines)
{
    const PPD ppd(lines);
    // A fixture that yields no options fails here, and a default Option is returned so `front()`
    // is never called on an empty list.
    EXPECT_FALSE(ppd.options().empty()) << lines;
    return ppd.options().empty() ? PPD::Option() : ppd.options().front();
}

std::string customOption(const std::string& choices, const std::string& parameterLine)
{
    // Produces a PickOne option "Code" with the given choices, a CustomCode line and the given
    // ParamCustomCode lines, so one call can carry several parameters.
    return "*OpenUI *Code/Code: PickOne\n" + choices + "*CloseUI: *Code\n*CustomCode True/Custom: \"pop\"\n"
        + parameterLine + "\n";
}

CustomField field(CustomField::Kind kind, std::optional<double> minimum, std::optional<double> maximum,
    std::vector<std::string> choices = {})
{
    // `byteLimit` keeps its default here; tests that compare against a parsed option set it by
    // hand.
    CustomField result;
    result.kind = kind;
    result.parameterName = "Code";
    result.minimum = minimum;
    result.maximum = maximum;
    result.choices = std::move(choices);
    return result;
}

constexpr auto none = std::nullopt;
using Kind = CustomField::Kind;

} // namespace

TEST(CustomFieldKind, RawTextsMatchExactly)
{
    // Raw kind names match case-sensitively, so "Int" and the unknown "points" give nullopt. A
    // passcode counts as non-numeric even though it only takes digits.
    EXPECT_EQ(CustomField::rawValue(Kind::integer), "int");
    EXPECT_EQ(CustomField::kindFromRaw("passcode"), Kind::passcode);
    EXPECT_EQ(CustomField::kindFromRaw("real"), Kind::real);
    EXPECT_EQ(CustomField::kindFromRaw("Int"), std::nullopt);
    EXPECT_EQ(CustomField::kindFromRaw("points"), std::nullopt);
    EXPECT_TRUE(field(Kind::password, none, none).isSecret());
    EXPECT_FALSE(field(Kind::string, none, none).isSecret());
    EXPECT_TRUE(field(Kind::real, none, none).isNumeric());
    EXPECT_FALSE(field(Kind::passcode, none, none).isNumeric());
}

TEST(OptionControl, ChoosesToggleFieldOrPicker)
{
    const auto booleanFalseTrue = option("*OpenUI *Edge/Edge: Boolean\n*Edge False/Off: \"\"\n*Edge True/On: \"\"\n"
                                         "*CloseUI: *Edge\n");
    // A Boolean option with exactly the choices True and False, in either order and either case,
    // becomes a toggle: the true key comes first, in its original case.
    EXPECT_EQ(OptionControl::of(booleanFalseTrue), OptionControl::toggle("True", "False"));

    const auto lowerCase = option("*OpenUI *Edge/Edge: Boolean\n*Edge true/On: \"\"\n*Edge false/Off: \"\"\n"
                                  "*CloseUI: *Edge\n");
    EXPECT_EQ(OptionControl::of(lowerCase), OptionControl::toggle("true", "false"));

    const auto threeChoices = option("*OpenUI *Edge/Edge: Boolean\n*Edge true/On: \"\"\n*Edge false/Off: \"\"\n"
                                     "*Edge Auto/Auto: \"\"\n*CloseUI: *Edge\n");
    // A third choice turns it into a picker listing key and label pairs in PPD order.
    EXPECT_EQ(OptionControl::of(threeChoices),
        OptionControl::picker({ { "true", "On" }, { "false", "Off" }, { "Auto", "Auto" } }));

    // True/False choices on a PickOne option are no toggle.
    const auto pickOne = option("*OpenUI *Edge/Edge: PickOne\n*Edge False/Off: \"\"\n*Edge True/On: \"\"\n"
                                "*CloseUI: *Edge\n");
    EXPECT_TRUE(OptionControl::of(pickOne).is<OptionControl::Picker>());

    // One custom parameter of a known kind plus a single plain choice gives a field with bounds 4
    // and 8 read from the parameter line and "None" kept as its choice.
    const auto passcode = option(customOption("*Code None/None: \"\"\n", "*ParamCustomCode Code/Code: 1 passcode 4 8"));
    auto passcodeField = field(Kind::passcode, 4, 8, { "None" });
    passcodeField.byteLimit = 33; // a job gets 40 bytes of "Custom.<code>"
    // Field equality includes `byteLimit`: 40 bytes minus the 7 of "Custom." leaves 33.
    EXPECT_EQ(OptionControl::of(passcode), OptionControl::field(passcodeField));

    const auto twoChoices = option(
        customOption("*Code None/None: \"\"\n*Code Guest/Guest: \"\"\n", "*ParamCustomCode Code/Code: 1 passcode 4 8"));
    // A second plain choice is enough to drop the field and fall back to a picker.
    EXPECT_EQ(OptionControl::of(twoChoices), OptionControl::picker({ { "None", "None" }, { "Guest", "Guest" } }));

    const auto points = option(customOption("*Code None/None: \"\"\n", "*ParamCustomCode Code/Code: 1 points 0 100"));
    EXPECT_EQ(OptionControl::of(points), OptionControl::picker({ { "None", "None" } }));

    const auto wrongCase = option(customOption("*Code None/None: \"\"\n", "*ParamCustomCode Code/Code: 1 Int 0 100"));
    EXPECT_TRUE(OptionControl::of(wrongCase).is<OptionControl::Picker>());

    const auto twoParameters = option(
        customOption("*Code None/None: \"\"\n", "*ParamCustomCode A/A: 1 int 0 9\n*ParamCustomCode B/B: 2 int 0 9"));
    EXPECT_TRUE(OptionControl::of(twoParameters).is<OptionControl::Picker>());

    // A bound that is not a number is absent; no choices gives no choices.
    const auto noChoices = option(customOption("", "*ParamCustomCode Code/Code: 1 string x 20"));
    auto stringField = field(Kind::string, none, 20);
    stringField.byteLimit = 33;
    // The string kind gets the same 33-byte limit; the non-numeric minimum "x" becomes nullopt
    // while 20 stays.
    EXPECT_EQ(OptionControl::of(noChoices), OptionControl::field(stringField));
}

TEST(CustomField, ValueFromTextAndTextFromValue)
{
    const auto passcode = field(Kind::passcode, 4, 8, { "None" });
    // Empty text gives the first choice, and a choice name passes unchanged. Any other text gets
    // the "Custom." prefix, with trailing blanks stripped but leading ones kept.
    EXPECT_EQ(passcode.valueFromText(""), "None");
    EXPECT_EQ(passcode.valueFromText("1234"), "Custom.1234");
    EXPECT_EQ(passcode.valueFromText("None"), "None");
    // A job never gets trailing blanks: they are not sent.
    EXPECT_EQ(passcode.valueFromText(" 12 \t"), "Custom. 12");
    EXPECT_EQ(field(Kind::string, none, none).valueFromText(""), "None");
    // `textFromValue` reverses this: it strips the prefix, and a choice, an unprefixed value or
    // nullopt shows as empty text.
    EXPECT_EQ(passcode.textFromValue(std::string("Custom.1234")), "1234");
    EXPECT_EQ(passcode.textFromValue(std::string("None")), "");
    EXPECT_EQ(passcode.textFromValue(std::string("5678")), "");
    EXPECT_EQ(passcode.textFromValue(std::nullopt), "");

    const auto policy = field(Kind::integer, 0, 2147483647, { "0" });
    // For an integer field, the choice "0" shows empty, but an unprefixed number such as "60"
    // shows as itself; without that choice, "0" stays "0".
    EXPECT_EQ(policy.textFromValue(std::string("0")), "");
    EXPECT_EQ(policy.textFromValue(std::string("60")), "60");
    EXPECT_EQ(policy.textFromValue(std::string("Custom.7")), "7");
    EXPECT_EQ(field(Kind::integer, 1, 9999).textFromValue(std::string("0")), "0");
}

TEST(CustomField, ValidationMessages)
{
    struct Case {
        CustomField field;
        std::string text;
        std::optional<std::string> message;
    };
    const auto passcode = field(Kind::passcode, 4, 8, { "None" });
    const auto percent = field(Kind::integer, 1, 100);
    const auto label = field(Kind::string, none, 20);
    const auto password = field(Kind::password, 2, none);
    const auto half = field(Kind::real, 0.5, none);
    // Empty text and choice names are never reported. A passcode needs ASCII digits within its
    // length bounds, so full-width digits fail. An integer allows one leading sign but no blanks,
    // decimals or lone signs, and refuses numbers too big to read; "-0" reads as 0 and fails the 1
    // to 100 range.
    const std::vector<Case> cases = {
        { passcode, "", none },
        { passcode, "None", none },
        { passcode, "12a4", "Digits only" },
        { passcode, "１２３４", "Digits only" },
        { passcode, "123", "At least 4 characters" },
        { passcode, "123456789", "At most 8 characters" },
        { passcode, "12345678", none },
        { percent, "0", "1 to 100" },
        { percent, "-0", "1 to 100" },
        { percent, "101", "1 to 100" },
        { percent, "+5", none },
        { percent, "100", none },
        { percent, " 5", "Whole number" },
        { percent, "5.0", "Whole number" },
        { percent, "+", "Whole number" },
        { percent, "-", "Whole number" },
        { percent, "+-5", "Whole number" },
        { percent, "99999999999999999999", "Whole number" },
        { half, "0.25", "0.5 to \u2026" },
        { half, "0.5", none },
        { half, "1e3", none },
        // libcups reads these as 0.
        { half, "nan", "Number" },
        { half, "inf", "Number" },
        { half, "0x2", "Number" },
        { half, "1,5", "Number" },
        { half, " 1", "Number" },
        { half, "x", "Number" },
        { label, std::string(21, 'x'), "At most 20 characters" },
        { label, std::string(20, 'x'), none },
        // Combined characters count once.
        { field(Kind::string, none, 2), "e\u0301e\u0301", none },
        { field(Kind::string, none, 1), "\U0001F1E9\U0001F1EA", none },
        { password, "a", "At least 2 characters" },
        // lpadmin would write these into the PPD as they stand.
        { label, "a\"b", "No double quotes or line breaks" },
        { label, "a\nb", "No double quotes or line breaks" },
        { password, "a\rb", "No double quotes or line breaks" },
        { password, "ab\u2028", "No double quotes or line breaks" },
        // A tab, an escape or DEL would stand in the PPD as typed.
        { label, "a\tb", "No tabs or other control characters" },
        { password, "a\x1B[0m", "No tabs or other control characters" },
        { label, "a\x7F", "No tabs or other control characters" },
        { label, "it's {ok}", none },
        // A choice is never reported, whatever the kind.
        { field(Kind::integer, 1, 10, { "Off" }), "Off", none },
        { field(Kind::passcode, 4, 8, { "x" }), "x", none },
    };
    for (const auto& c : cases) {
        // Each failure names the raw kind and the quoted text.
        EXPECT_EQ(c.field.validationError(c.text), c.message)
            << CustomField::rawValue(c.field.kind) << " \"" << c.text << "\"";
    }
}

TEST(CustomField, HintsAndBoundTexts)
{
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        CustomField field;
        std::string hint;
    };
    // Passcode bounds are cut to whole numbers (4.9 to 4, 8.2 to 8) and joined by an en dash, but
    // only when both exist; otherwise the hint is "Digits". Numeric hints put an ellipsis for a
    // missing bound and print reals in shortest form: 1e30 as "1e+30", infinity as "inf", -0.0 as
    // "0". Text hints use only the maximum, cut to a whole number (20.7 to 20), or else "Text".
    const std::vector<Case> cases = {
        { field(Kind::passcode, 4, 8), "4\u20138 digits" },
        { field(Kind::passcode, 4.9, 8.2), "4\u20138 digits" },
        { field(Kind::passcode, 4, none), "Digits" },
        { field(Kind::integer, 1, 100), "1 to 100" },
        { field(Kind::integer, none, none), "\u2026 to \u2026" },
        { field(Kind::integer, 0, none), "0 to \u2026" },
        { field(Kind::integer, -5, 2147483647), "-5 to 2147483647" },
        { field(Kind::real, 0.5, 2.25), "0.5 to 2.25" },
        { field(Kind::real, 1e30, infinity), "1e+30 to inf" },
        { field(Kind::real, -0.0, 0.1), "0 to 0.1" },
        { field(Kind::string, none, 20), "Up to 20 characters" },
        { field(Kind::password, 1, 20.7), "Up to 20 characters" },
        { field(Kind::string, 3, none), "Text" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.field.hint(), c.hint) << CustomField::rawValue(c.field.kind);

    // A maximum of 1e30 is never reached. The minimum is printed in the same short form, and "1e1"
    // reads as 10, which lies outside 0 to 1.
    EXPECT_EQ(field(Kind::string, none, 1e30).validationError(std::string(3, 'x')), std::nullopt);
    EXPECT_EQ(field(Kind::string, 1e30, none).validationError("x"), "At least 1e+30 characters");
    EXPECT_EQ(field(Kind::real, 0, 1).validationError("1e1"), "0 to 1");
}

TEST(CustomField, FromParameterReadsBoundsAsNumbers)
{
    PPD::CustomParameter parameter { "Code", "Code", 1, "int", "-10", "1e2" };
    // Bound strings are parsed as whole numbers, so "1e2" becomes 100. An empty string or trailing
    // blank ("12 ") gives no bound, and an unknown type gives no field at all.
    auto made = CustomField::fromParameter(parameter, { "Off" });
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, field(Kind::integer, -10, 100, { "Off" }));

    parameter.minimum = "";
    parameter.maximum = "12 ";
    made = CustomField::fromParameter(parameter, {});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->minimum, std::nullopt);
    EXPECT_EQ(made->maximum, std::nullopt);

    parameter.type = "curve";
    EXPECT_FALSE(CustomField::fromParameter(parameter, {}));
}

TEST(OptionRow, SecretOnlyForPasscodeAndPasswordFields)
{
    const auto row = [](OptionControl control) {
        // Every row shares key, label, group and source, so only the control decides `isSecret`.
        return OptionRow { "Key", "Key", PPD::GroupPath("General"), std::move(control), OptionRow::Source::ppd };
    };
    EXPECT_TRUE(row(OptionControl::field(field(Kind::passcode, none, none))).isSecret());
    EXPECT_TRUE(row(OptionControl::field(field(Kind::password, none, none))).isSecret());
    EXPECT_FALSE(row(OptionControl::field(field(Kind::string, none, none))).isSecret());
    EXPECT_FALSE(row(OptionControl::picker({ { "a", "A" } })).isSecret());
    EXPECT_FALSE(row(OptionControl::toggle("True", "False")).isSecret());
    EXPECT_FALSE(row(OptionControl::readOnly("Set by PPD option PageSize")).isSecret());
}

TEST(OptionRow, TypedTextBecomesAValueBySource)
{
    OptionRow ppdRow { "Code", "Code", PPD::GroupPath("General"),
        OptionControl::field(field(Kind::passcode, 4, 8, { "None" })), OptionRow::Source::ppd };
    // A ppd row adds "Custom." and maps empty text to the first choice.
    EXPECT_EQ(ppdRow.valueFromText("1234"), "Custom.1234");
    EXPECT_EQ(ppdRow.valueFromText(""), "None");

    OptionRow policy { "job-quota-period", "Job quota period", PPD::GroupPath("Policies"),
        OptionControl::field(field(Kind::integer, 0, 2147483647, { "0" })), OptionRow::Source::policy };
    // A policy row sends the bare number, and empty text gives its first choice "0".
    EXPECT_EQ(policy.valueFromText("60"), "60");
    EXPECT_EQ(policy.valueFromText(""), "0");

    OptionRow copies { "copies-default", "Copies", PPD::GroupPath("IPP"),
        OptionControl::field(field(Kind::integer, 1, 9999)), OptionRow::Source::ipp };
    EXPECT_EQ(copies.valueFromText("3"), "3");
    // An ipp field with no choices maps empty text to nullopt, meaning no value.
    EXPECT_EQ(copies.valueFromText(""), std::nullopt);
    // Numbers go out as cupsd reads them back; other text as typed, for
    // validation to refuse.
    for (const auto& [typed, value] : std::vector<std::pair<std::string, std::string>> {
             { "+5", "5" }, { "007", "7" }, { "-0", "0" }, { "5.0", "5.0" }, { " 5", " 5" } }) {
        EXPECT_EQ(copies.valueFromText(typed), value) << typed;
        EXPECT_EQ(policy.valueFromText(typed), value) << typed;
    }

    OptionRow picker { "sides-default", "Sides", PPD::GroupPath("IPP"), OptionControl::picker({}),
        OptionRow::Source::ipp };
    // A picker takes no typed text, so any text gives nullopt.
    EXPECT_EQ(picker.valueFromText("x"), std::nullopt);
}
