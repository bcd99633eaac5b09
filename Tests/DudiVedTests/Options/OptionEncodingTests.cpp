#include "DudiVed/Options/OptionEncoding.h"

#include <gtest/gtest.h>

using namespace DudiVed;

TEST(OptionEncoding, QuotesOnlyValuesThatLpadminWouldSplitOrUnescape)
{
    struct Case {
        std::string value;
        std::string quoted;
    };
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
    EXPECT_EQ(OptionEncoding::argument("note-default", ""), "note-default=");
}

TEST(OptionEncoding, MasksEverySecretValueWithOneBulletPerCharacterAtLeastFour)
{
    struct Case {
        std::string value;
        std::string masked;
    };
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
    EXPECT_EQ(OptionEncoding::secretBullets("e\u0301e\u0301e\u0301e\u0301e\u0301"), "•••••");
}

TEST(OptionEncoding, MasksThePasswordOfEveryURIInAText)
{
    struct Case {
        std::string text;
        std::string masked;
    };
    const Case cases[] = {
        { "lpadmin: Bad device-uri \"ipp://scan:s3cret@host:notaport/x\".",
            "lpadmin: Bad device-uri \"ipp://scan:••••••@host:notaport/x\"." },
        // The user-info runs to the last "@" before the host.
        { "ipp://scan:a?b#c/d@e@host/ipp/print", "ipp://scan:•••••••••@host/ipp/print" },
        { "\"ipp://u:it\"s@h/\"", "\"ipp://u:••••@h/\"" },
        { "two: smb://a:1@x/q and ipp://b:22@y/q\nnext", "two: smb://a:••••@x/q and ipp://b:••••@y/q\nnext" },
        { "ipp://scan@host/ipp/print", "ipp://scan@host/ipp/print" }, // a user name alone is no secret
        { "socket://host:9100 mail me@example.org", "socket://host:9100 mail me@example.org" },
        { "no URI: a:b@c", "no URI: a:b@c" },
        { "ipp://:pw@h", "ipp://:••••@h" },
        { "", "" },
        { "://", "://" },
        // Blanks in the password: a quoted URI runs to its line's last such
        // quote, an unquoted one on to its "@" when the blank cuts its
        // user-info.
        { "lpadmin: Bad device-uri \"ipp://alice:open sesame@192.0.2.1/ipp/print\".",
            "lpadmin: Bad device-uri \"ipp://alice:•••••••••••@192.0.2.1/ipp/print\"." },
        { "lpadmin: Bad device-uri \"ipp://alice:1 2@h/x\" on lab@x",
            "lpadmin: Bad device-uri \"ipp://alice:••••@h/x\" on lab@x" },
        { "'ipp://a:b c@h/'", "'ipp://a:••••@h/'" },
        { "ERROR: add lab: ipp://alice:open sesame@192.0.2.1/ipp/print refused",
            "ERROR: add lab: ipp://alice:•••••••••••@192.0.2.1/ipp/print refused" },
        { "ipp://alice:open\tses ame@h/x ipp://b:c d@y/", "ipp://alice:••••••••••••@h/x ipp://b:••••@y/" },
        { "ipp://[fe80::1]:631/x mail me@example.org", "ipp://[fe80::1]:631/x mail me@example.org" },
        { "ipp://alice:open\nsesame@h", "ipp://alice:open\nsesame@h" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptionEncoding::maskedText(c.text), c.masked) << c.text;

    // A password the free text cannot tell from a port is masked where the
    // text repeats a URI of the command it came from.
    const std::vector<std::string> words = { "-p", "lab", "-v", "ipp://alice:1234 5678@h/ipp/print" };
    EXPECT_EQ(OptionEncoding::maskedText("lpadmin: Bad device-uri ipp://alice:1234 5678@h/ipp/print.", words),
        "lpadmin: Bad device-uri ipp://alice:•••••••••@h/ipp/print.");
    EXPECT_EQ(OptionEncoding::maskedText("alice:1234 is no URI", words), "alice:1234 is no URI");

    EXPECT_TRUE(OptionEncoding::hasUserInfo("ipp://scan@host/"));
    EXPECT_FALSE(OptionEncoding::hasUserInfo("ipp://host/"));
    EXPECT_EQ(OptionEncoding::withoutUserInfo("ipp://scan@host/ipp/print"), "ipp://host/ipp/print");
}
