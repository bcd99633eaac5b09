/*
 * Tests LpOptionsFile: parse turns option text into key/value pairs, options picks one queue's
 * line out of a whole lpoptions text and parses it, optionsFromFile does the same for a file, and
 * userFileURL says where the user's file lives. userFileURL reads HOME, or the password entry when
 * HOME is unset, so the tests that depend on it set HOME through ScopedHome for their own length.
 */
#include "DudiVed/OptionEditing.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace DudiVed;
using Options = LpOptionsFile::Options;

namespace {

// Sets HOME for the life of the object and puts the old value back after.
class ScopedHome {
public:
    // std::nullopt unsets HOME rather than setting it to an empty string, which the password-entry
    // fallback test needs; the old value is saved before anything changes.
    explicit ScopedHome(const std::optional<std::string>& home)
    {
        if (const char* old = std::getenv("HOME")) old_ = old;
        if (home) {
            ::setenv("HOME", home->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    ~ScopedHome()
    {
        // A HOME that was unset at construction is unset again, so no test leaves its own value
        // behind.
        if (old_) {
            ::setenv("HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

private:
    std::optional<std::string> old_;
};

} // namespace

// A repeated key keeps its last value, and a bare word reads as "true". Quotes and backslashes are
// stripped from values, but a backslash stays in a name. Braces are kept whole, nested ones too,
// and an unclosed quote runs to the end. U+00A0 and U+2003 separate options just as ASCII blanks
// do, and an escaped line break stays in the value.
TEST(LpOptionsFile, ParsesOptionTexts)
{
    struct Case {
        std::string text;
        Options options;
    };
    const std::vector<Case> cases = {
        { "", {} },
        { " \t\n ", {} },
        { "copies=2 collate sides=one-sided copies=3",
            { { "copies", "3" }, { "collate", "true" }, { "sides", "one-sided" } } },
        { "job-sheets='none,standard'", { { "job-sheets", "none,standard" } } },
        { "media=\"A4 Borderless\"", { { "media", "A4 Borderless" } } },
        { "a\\ b=1", { { "a\\", "true" }, { "b", "1" } } },
        { "x=a\\ b", { { "x", "a b" } } },
        { "x=\"say \\\"hi\\\"\"", { { "x", "say \"hi\"" } } },
        { "x={a b}", { { "x", "{a b}" } } },
        { "x=} y", { { "x", "} y" } } },
        { "x={a {b c} d} y=2", { { "x", "{a {b c} d}" }, { "y", "2" } } },
        { "x='a\"b' y=\"c'd\"", { { "x", "a\"b" }, { "y", "c'd" } } },
        { "x=\"open to the end", { { "x", "open to the end" } } },
        { "x=a\\", { { "x", "a\\" } } },
        { "x=a\\\r\nb y", { { "x", "a\r\nb" }, { "y", "true" } } },
        { "x=a\\\nb\r\ny", { { "x", "a\nb" }, { "y", "true" } } },
        { "x=", { { "x", "" } } },
        { "=5", { { "", "5" } } },
        { "x=a\u00A0y=b", { { "x", "a" }, { "y", "b" } } },
        { "x=a\tb\u2003c", { { "x", "a" }, { "b", "true" }, { "c", "true" } } },
        { "\"q\"=1", { { "\"q\"", "1" } } },
        { "x=caf\u00E9 y=\\\u00E9", { { "x", "caf\u00E9" }, { "y", "\u00E9" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LpOptionsFile::parse(c.text), c.options) << c.text;
}

// Dest and Default must be spelt in that case, while the queue name matches in any case. An
// instance line (office/mono) and a Printer line never match. Only spaces may stand between Dest,
// the name and the options; a tab there leaves the line unmatched. The first matching line wins,
// and \r, \r\n, U+2028 and U+0085 all end a line.
TEST(LpOptionsFile, TakesTheFirstLineOfTheQueue)
{
    struct Case {
        std::string text;
        Options options;
    };
    const std::vector<Case> cases = {
        { "Default office\nDest office sides=two-sided-long-edge\n", {} },
        { "Dest Office copies=2\n", { { "copies", "2" } } },
        { "dest office copies=2\n", {} },
        { "Dest office/mono copies=2\n", {} },
        { "Dest office  copies=2\n", { { "copies", "2" } } },
        { "  Dest   office   copies=2 sides=one-sided", { { "copies", "2" }, { "sides", "one-sided" } } },
        { "Dest other copies=9\r\nDest office copies=2\r\n", { { "copies", "2" } } },
        { "Dest other copies=9\rDest office copies=2", { { "copies", "2" } } },
        { "Dest other copies=9\u2028Dest office copies=2\u0085", { { "copies", "2" } } },
        { "Dest\toffice copies=2\nDest office copies=4", { { "copies", "4" } } },
        { "Dest\nDest office\tcopies=2\nDest office copies=5", { { "copies", "5" } } },
        { "Default office copies=1 media=A4", { { "copies", "1" }, { "media", "A4" } } },
        { "Printer office copies=2", {} },
        { "Dest office copies=2\tcollate", { { "copies", "2" }, { "collate", "true" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LpOptionsFile::options("office", c.text), c.options) << c.text;
}

TEST(LpOptionsFile, ReadsTheUsersFileAndGivesNothingWhenItCannot)
{
    const TestSupport::TemporaryDirectory home;
    // The trailing slash checks that the path gets no doubled slash.
    const ScopedHome scoped(home.path() + "/");
    EXPECT_EQ(LpOptionsFile::userFileURL(), home.path() + "/.cups/lpoptions");
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", LpOptionsFile::userFileURL()), Options {});

    home.write(".cups/lpoptions", "Dest office copies=2 media=\"A4 Borderless\"\n");
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", LpOptionsFile::userFileURL()),
        (Options { { "copies", "2" }, { "media", "A4 Borderless" } }));

    // A file holding a Latin-1 byte gives no options at all, not the part before the byte; so does
    // a directory.
    const std::string latin1 = home.write("latin1", "Dest office media=A4 x=caf\xE9\n");
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", latin1), Options {});
    EXPECT_EQ(LpOptionsFile::optionsFromFile("office", home.path()), Options {});
}

TEST(LpOptionsFile, FallsBackToThePasswordEntryWithoutHome)
{
    const ScopedHome scoped(std::nullopt);
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    const std::string home = entry->pw_dir;
    // A home of "/" gives "/.cups/lpoptions", not "//.cups/lpoptions".
    EXPECT_EQ(LpOptionsFile::userFileURL(), (home == "/" ? "" : home) + "/.cups/lpoptions");
}
