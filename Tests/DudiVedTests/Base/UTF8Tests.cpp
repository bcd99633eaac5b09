/*
 * Runs table-driven gtest checks on the UTF8 helpers. It covers decode and isValid on well-formed
 * and ill-formed bytes, trimWhitespace, decodeAt stepping through text, append round-trips,
 * excerpt escaping and capping, and userPerceivedLength. Each row pairs an input with its expected
 * result. Failures print the input through PrintToString, so invisible bytes show up in the log.
 */
#include "DudiVed/Base/UTF8.h"

#include <gtest/gtest.h>
#include <vector>

using namespace DudiVed;

namespace {

// UTF-8 bytes of U+FFFD, the character that decode puts in place of each invalid subpart. Expected
// strings are built by concatenating it.
const std::string replacement = "\xEF\xBF\xBD";

// Repeats text n times, so times(3, replacement) is the expectation when each of three bytes
// becomes its own replacement. The loop never runs for n of zero or below, which gives an empty
// string.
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
    // Rows expect one replacement for a truncated but otherwise well-formed prefix, and one per
    // byte when the lead byte already rules out its continuation. The NUL row is built with an
    // explicit length of 8, because a string literal would stop at the NUL; the byte is valid and
    // passes through unchanged.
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
        // This holds for every row: decode output is always valid UTF-8, whatever the input.
        EXPECT_TRUE(UTF8::isValid(UTF8::decode(c.bytes)));
    }
}

TEST(UTF8, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly)
{
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // Multi-byte white space is stripped only at the ends, while the same kind inside the text
    // stays. Characters that merely look blank, including U+FFFD, are kept.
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

TEST(UTF8, DecodeAtReadsOneCodePointOrOneReplacedByte)
{
    struct Case {
        std::string text;
        std::vector<UTF8::CodePoint> codePoints;
    };
    // Unlike decode, which turns a truncated sequence into one U+FFFD, decodeAt replaces one byte
    // at a time, so "\xE2\x80" gives two entries of length 1. The last row checks that 0xD7FF and
    // 0x10FFFF, the edges beside the rejected ranges, decode as themselves.
    const Case cases[] = {
        { "A\xC3\xA9\xE2\x80\xA6\xF0\x9F\x96\xA8", { { U'A', 1 }, { 0xE9, 2 }, { 0x2026, 3 }, { 0x1F5A8, 4 } } },
        // Each byte of an ill-formed sequence stands alone as U+FFFD.
        { "\xE2\x80"
          "A",
            { { 0xFFFD, 1 }, { 0xFFFD, 1 }, { U'A', 1 } } },
        { "\xE0\x80\xAF", { { 0xFFFD, 1 }, { 0xFFFD, 1 }, { 0xFFFD, 1 } } },
        { "\xED\xA0\x80", { { 0xFFFD, 1 }, { 0xFFFD, 1 }, { 0xFFFD, 1 } } },
        { "\xF4\x90\x80\x80", { { 0xFFFD, 1 }, { 0xFFFD, 1 }, { 0xFFFD, 1 }, { 0xFFFD, 1 } } },
        { "\xED\x9F\xBF\xF4\x8F\xBF\xBF", { { 0xD7FF, 3 }, { 0x10FFFF, 4 } } },
    };
    for (const auto& c : cases) {
        std::vector<UTF8::CodePoint> read;
        // The loop advances by each result's length, so decodeAt must give length 1 or more for
        // every input. A length of 0 would never end the loop.
        for (std::size_t at = 0; at < c.text.size(); at += read.back().length)
            read.push_back(UTF8::decodeAt(c.text, at));
        ASSERT_EQ(read.size(), c.codePoints.size()) << ::testing::PrintToString(c.text);
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].value, c.codePoints[i].value) << ::testing::PrintToString(c.text) << " #" << i;
            EXPECT_EQ(read[i].length, c.codePoints[i].length) << ::testing::PrintToString(c.text) << " #" << i;
        }
    }
}

TEST(UTF8, EncodingADecodedCodePointGivesItsBytesBack)
{
    // The inputs sit where the encoded length changes: 0x7FF is the last two-byte value, 0x800 the
    // first three-byte value, and 0x10000 the first four-byte value. The length check also proves
    // that decodeAt consumes exactly the bytes that append wrote.
    for (const char32_t c :
        { char32_t(0x41), char32_t(0x7FF), char32_t(0x800), char32_t(0xFFFD), char32_t(0x10000), char32_t(0x10FFFF) }) {
        std::string bytes;
        UTF8::append(bytes, c);
        const UTF8::CodePoint read = UTF8::decodeAt(bytes, 0);
        EXPECT_EQ(read.value, c);
        EXPECT_EQ(read.length, bytes.size());
    }
}

TEST(UTF8, ValidityIsFoundPastLongASCIIRuns)
{
    // Each ill-formed case puts its bad byte after at least 37 ASCII bytes: a lone lead byte in
    // the middle, a surrogate encoding at the end, and an invalid byte after 74.
    const std::string ascii(37, 'a');
    EXPECT_TRUE(UTF8::isValid(ascii));
    EXPECT_TRUE(UTF8::isValid(ascii + "\xC3\xA9" + ascii));
    EXPECT_FALSE(UTF8::isValid(ascii + "\xC3" + ascii));
    EXPECT_FALSE(UTF8::isValid(ascii + "\xED\xA0\x80"));
    EXPECT_FALSE(UTF8::isValid(ascii + ascii + "\xFF"));
}

TEST(UTF8, AnExcerptIsPrintableAndCapped)
{
    const struct {
        std::string bytes;
        std::size_t maximum;
        std::string excerpt;
    } cases[] = {
        { "HTTP/1.1 200 OK", 60, "HTTP/1.1 200 OK" },
        { "Caf\xC3\xA9 \xE2\x80\x93 1st", 60, "Caf\xC3\xA9 \xE2\x80\x93 1st" },
        { "a\r\nb\tc\x1B[2J\x7F", 60, "a\\x0D\\x0Ab\\x09c\\x1B[2J\\x7F" },
        { "\xFF\xC3(\xC2\x85", 60, "\\xFF\\xC3(\\x85" },
        { "back\\slash", 60, "back\\\\slash" },
        { "\xE2\x80\xA8line\xE2\x80\xAEtxet\xEF\xBB\xBF", 60, "\\u{2028}line\\u{202E}txet\\u{FEFF}" },
        { "\xD8\x9C"
          "1",
            60, "\\u{061C}1" },
        { "abcdef", 6, "abcdef" },
        { "abcdefg", 6, "abcdef\xE2\x80\xA6" },
        { "\x01\x02\x03\x04", 2, "\\x01\\x02\xE2\x80\xA6" },
        { "", 10, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8::excerpt(c.bytes, c.maximum), c.excerpt) << ::testing::PrintToString(c.bytes);
}

TEST(UserPerceivedLength, CountsCombinedCharactersOnce)
{
    // Combining marks, CRLF, joined sequences, modifiers and jamo sequences each count once. LF
    // followed by CR is two, and "a", U+200D, "b" stays two. Three regional indicators give 2
    // because they pair from the start and the leftover counts alone. Each invalid byte counts as
    // one.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        { "", 0 },
        { "abc", 3 },
        { "e\u0301", 1 },
        { "\r\n", 1 },
        { "\n\r", 2 },
        { "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2 },
        { "\U0001F1E9\U0001F1EA\U0001F1EB", 2 },
        { "\U0001F468\u200D\U0001F469\u200D\U0001F467", 1 },
        { "\U0001F44D\U0001F3FD", 1 },
        { "\u1100\u1161\u11A8", 1 },
        { "\uD55C\uAE00", 2 },
        { "a\u200Db", 2 },
        { "\xFF\xFE", 2 },
    };
    for (const auto& [text, count] : cases)
        EXPECT_EQ(UTF8::userPerceivedLength(text), count) << text;
}
