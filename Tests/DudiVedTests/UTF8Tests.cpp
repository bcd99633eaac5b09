/*
 * Checks UTF8::decode, isValid and trimWhitespace against tables of byte strings. Valid input
 * decodes unchanged, each maximal invalid subpart becomes one replacement character, and decode's
 * output is always valid. Trimming strips Unicode white space at both ends and keeps it inside the
 * text.
 */
#include "DudiVed/UTF8.h"

#include <gtest/gtest.h>

using namespace DudiVed;

namespace {

// The replacement character encoded in UTF-8, three bytes long, as decode emits it.
const std::string replacement = "\xEF\xBF\xBD";

// Builds n copies of text, so a case can expect one replacement per rejected byte.
std::string times(int n, const std::string& text)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

} // namespace

TEST(UTF8, DecodeReplacesEachMaximalInvalidSubpart)
{
    struct Case {
        std::string bytes;
        std::string text;
        bool valid;
    };
    // Each case gives the input bytes, the expected decoding and whether the input was valid; the
    // NUL case is built with an explicit length of eight so the string keeps the zero byte and
    // what follows.
    const Case cases[] = {
        { "", "", true },
        { "plain ASCII", "plain ASCII", true },
        { "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x96\xA8", "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x96\xA8", true },
        { "a\xFF"
          "b",
            "a" + replacement + "b", false },
        // A truncated sequence is one replacement, and the next byte is kept.
        { "\xE2\x80"
          "A",
            replacement + "A", false },
        { "x\xF0\x9F\x96", "x" + replacement, false },
        // Overlong forms, surrogates and code points above U+10FFFF: every byte.
        { "\xC0\xAF", times(2, replacement), false },
        { "\xE0\x80\xAF", times(3, replacement), false },
        { "\xED\xA0\x80", times(3, replacement), false },
        { "\xF4\x90\x80\x80", times(4, replacement), false },
        { "\xF5\x80", times(2, replacement), false },
        // A lone continuation byte, and a lead byte followed by a new lead.
        { "\x80", replacement, false },
        { "\xC3\xC3\xA9", replacement + "\xC3\xA9", false },
        { std::string("nul\0byte", 8), std::string("nul\0byte", 8), true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF8::decode(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(UTF8::isValid(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
        // Whatever the input, what decode returns must pass isValid.
        EXPECT_TRUE(UTF8::isValid(UTF8::decode(c.bytes)));
    }
}

TEST(UTF8, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly)
{
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Covers ASCII controls, multi-byte spaces at the ends, spaces inside that must stay, and
    // characters that only look blank.
    const Case cases[] = {
        { "", "" },
        { " \t\n\v\f\r", "" },
        { "  lpadmin: error\n", "lpadmin: error" },
        { "\xC2\x85\xC2\xA0x\xE3\x80\x80\xE2\x80\xA8", "x" },
        { "\xE2\x80\x89inner \xE2\x80\x89 space\xE2\x80\xAF", "inner \xE2\x80\x89 space" },
        // Not white space: zero-width space, the replacement character, é.
        { "\xE2\x80\x8B"
          "a\xEF\xBF\xBD",
            "\xE2\x80\x8B"
            "a\xEF\xBF\xBD" },
        { "\xC3\xA9 ", "\xC3\xA9" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTF8::trimWhitespace(c.text), c.trimmed) << ::testing::PrintToString(c.text);
    }
}
