/*
 * Tests OptionEncoding's text transforms for command arguments and display. `quoted` leaves a
 * value bare unless it holds a blank of any kind, a quote, a brace or a backslash; it then wraps
 * the value in double quotes and escapes inner quotes and backslashes. `argument` joins a name and
 * the quoted value with "=". `masked` hides secret values behind bullets.
 */
#include "DudiVed/Options/OptionEncoding.h"

#include <gtest/gtest.h>

using namespace DudiVed;

TEST(OptionEncoding, QuotesOnlyValuesThatLpadminWouldSplitOrUnescape)
{
    struct Case {
        std::string value;
        std::string quoted;
    };
    // Escaping example: `back\slash` has one backslash, which becomes two inside the quotes; `\"`
    // becomes `\\` then `\"`, six characters plus the outer quotes.
    const Case cases[] = {
        { "two-sided-long-edge", "two-sided-long-edge" },
        { "", "" },
        { "Büro,Flur", "Büro,Flur" },
        { "Custom.12x34mm", "Custom.12x34mm" },
        { "a b", "\"a b\"" },
        { "x printer-is-shared=true", "\"x printer-is-shared=true\"" },
        { "tab\there", "\"tab\there\"" },
        { "line\nbreak", "\"line\nbreak\"" },
        { "no\u00A0break", "\"no\u00A0break\"" },
        { "ideo\u3000space", "\"ideo\u3000space\"" },
        { "it's", "\"it's\"" },
        { "{a}", "\"{a}\"" },
        { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "\\\"", "\"\\\\\\\"\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionEncoding::quoted(c.value), c.quoted) << c.value;

    EXPECT_EQ(OptionEncoding::argument("sides-default", "two-sided-long-edge"), "sides-default=two-sided-long-edge");
    EXPECT_EQ(OptionEncoding::argument("printer-info", "Front desk"), "printer-info=\"Front desk\"");
    // An empty value stays bare, so the argument ends right after "=".
    EXPECT_EQ(OptionEncoding::argument("note-default", ""), "note-default=");
}

TEST(OptionEncoding, MasksEverySecretValueWithOneBulletPerCharacterAtLeastFour)
{
    struct Case {
        std::string value;
        std::string masked;
    };
    // Only the case-sensitive prefix "Custom." survives; the rest gets one bullet per
    // user-perceived character, with at least four. "Custom.äöüßxy" gives six bullets despite
    // taking more bytes, and "custom.1234" has no prefix match, so all 11 characters are masked.
    const Case cases[] = {
        { "Custom.12345", "Custom.•••••" },
        { "Custom.12", "Custom.••••" },
        { "Custom.", "Custom.••••" },
        { "Custom.äöüßxy", "Custom.••••••" },
        // A user-perceived character counts once: e and a combining acute.
        { "Custom.e\u0301e\u0301e\u0301e\u0301e\u0301", "Custom.•••••" },
        // Values without the prefix are masked whole.
        { "8765", "••••" },
        { "87654", "•••••" },
        { "custom.1234", "•••••••••••" },
        { "", "••••" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionEncoding::masked(c.value), c.masked) << c.value;
}
