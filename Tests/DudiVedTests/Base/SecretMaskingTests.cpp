#include "DudiVed/Base/SecretMasking.h"

#include <gtest/gtest.h>

using namespace DudiVed;

TEST(SecretMasking, CountsOneBulletPerUserPerceivedCharacter)
{
    EXPECT_EQ(SecretMasking::secretBullets("e\u0301e\u0301e\u0301e\u0301e\u0301"), "•••••");
}

TEST(SecretMasking, MasksThePasswordOfEveryURIInAText)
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
        EXPECT_EQ(SecretMasking::maskedText(c.text), c.masked) << c.text;

    // A password the free text cannot tell from a port is masked where the
    // text repeats a URI of the command it came from.
    const std::vector<std::string> words = { "-p", "lab", "-v", "ipp://alice:1234 5678@h/ipp/print" };
    EXPECT_EQ(SecretMasking::maskedText("lpadmin: Bad device-uri ipp://alice:1234 5678@h/ipp/print.", words),
        "lpadmin: Bad device-uri ipp://alice:•••••••••@h/ipp/print.");
    EXPECT_EQ(SecretMasking::maskedText("alice:1234 is no URI", words), "alice:1234 is no URI");

    EXPECT_TRUE(SecretMasking::hasUserInfo("ipp://scan@host/"));
    EXPECT_FALSE(SecretMasking::hasUserInfo("ipp://host/"));
    EXPECT_EQ(SecretMasking::withoutUserInfo("ipp://scan@host/ipp/print"), "ipp://host/ipp/print");
}

TEST(SecretMasking, AnEncodedColonSeparatesUserAndPassword)
{
    // CUPS decodes the user-info before it splits it: "alice%3Apct-secret"
    // sends the password "pct-secret".
    struct Case {
        std::string text;
        std::string masked;
    };
    const Case cases[] = {
        { "ipp://alice%3Apct-secret@host/ipp/print", "ipp://alice%3A••••••••••@host/ipp/print" },
        { "ipp://alice%3apct-secret@host/ipp/print", "ipp://alice%3a••••••••••@host/ipp/print" },
        // The first separator of either form splits.
        { "ipp://a%3Ab:c@h/", "ipp://a%3A••••@h/" },
        { "ipp://a:b%3ac@h/", "ipp://a:•••••@h/" },
        { "lpadmin: Bad device-uri \"ipp://alice%3Apct-secret@host:notaport/x\".",
            "lpadmin: Bad device-uri \"ipp://alice%3A••••••••••@host:notaport/x\"." },
        // A blank in the password: the encoded colon tells the cut URI's
        // user-info as a literal one does.
        { "ERROR: add lab: ipp://alice%3Aopen sesame@192.0.2.1/ipp/print refused",
            "ERROR: add lab: ipp://alice%3A•••••••••••@192.0.2.1/ipp/print refused" },
        // Other escapes are part of the user name; "%253A" decodes to the
        // text "%3A", no separator.
        { "ipp://alice%40corp@host/", "ipp://alice%40corp@host/" },
        { "ipp://alice%253Asecret@host/", "ipp://alice%253Asecret@host/" },
        { "ipp://alice%3@host/", "ipp://alice%3@host/" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecretMasking::maskedText(c.text), c.masked) << c.text;

    EXPECT_EQ(
        SecretMasking::maskedURI("ipp://alice%3Apct-secret@host/ipp/print"), "ipp://alice%3A••••••••••@host/ipp/print");
    const std::vector<std::string> words = { "-p", "lab", "-v", "ipp://alice%3A1234 5678@h/ipp/print" };
    EXPECT_EQ(SecretMasking::maskedText("lpadmin: Bad device-uri ipp://alice%3A1234 5678@h/ipp/print.", words),
        "lpadmin: Bad device-uri ipp://alice%3A•••••••••@h/ipp/print.");
}

// A description or location shown masked and then edited keeps every
// password the user left as shown; one the user changed or removed is gone.
TEST(SecretMasking, AnEditedTextKeepsThePasswordsItStillShowsMasked)
{
    const std::string original = "Copier ipp://bob:pw@copier.example/ipp and smb://WG;carol:s3cret@srv/q";
    const std::string shown = SecretMasking::maskedText(original);
    ASSERT_EQ(shown, "Copier ipp://bob:••••@copier.example/ipp and smb://WG;carol:••••••@srv/q");
    const std::pair<std::string, std::string> cases[] = {
        { shown, original },
        { "Old " + shown, "Old " + original },
        // The second URI rewritten: only the first keeps its password.
        { "Copier ipp://bob:••••@copier.example/ipp and smb://WG;carol:new@srv/q",
            "Copier ipp://bob:pw@copier.example/ipp and smb://WG;carol:new@srv/q" },
        // Bullets typed anew, or a URI the original did not have, stay as typed.
        { "ipp://eve:••••@other.example/ipp", "ipp://eve:••••@other.example/ipp" },
        { "", "" },
    };
    for (const auto& [edited, sent] : cases)
        EXPECT_EQ(SecretMasking::unmaskedText(edited, original), sent) << edited;
}
