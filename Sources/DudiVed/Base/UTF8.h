// Decoding of outside bytes as UTF-8. Invalid sequences become U+FFFD; reading
// never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace DudiVed::UTF8 {

bool isValid(std::span<const std::uint8_t> bytes);
inline bool isValid(std::string_view text)
{
    return isValid(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The bytes as text, each maximal invalid subsequence replaced by U+FFFD.
std::string decode(std::span<const std::uint8_t> bytes);
inline std::string decode(std::string_view text)
{
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// One code point of a text and the number of bytes it takes.
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1;
};

// The code point that starts at byte `at` (< text.size()). A byte that does not
// start a well-formed sequence is U+FFFD of length 1, so the next one is read
// from the following byte.
CodePoint decodeAt(std::string_view text, std::size_t at);

// The byte where the code point before `end` starts, not before `begin`: the
// last byte at or after `begin` that is not a continuation byte.
std::size_t previousStart(std::string_view text, std::size_t begin, std::size_t end);

// Appends the UTF-8 bytes of a code point (up to U+10FFFF).
void append(std::string& out, char32_t c);

// Unicode White_Space: space, tab, line feed, vertical tab, form feed, carriage
// return, U+0085 and the other Unicode spaces and separators.
bool isWhitespace(char32_t c);

// Line feed, vertical tab, form feed, carriage return, NEL, LS and PS.
bool isLineBreak(char32_t c);

// Tab and the Unicode space separators: the white space within a line.
bool isSpaceOrTab(char32_t c);

// The text without the code points for which `drop` holds at either end.
std::string_view trimmed(std::string_view text, bool (*drop)(char32_t));

// Valid UTF-8 text without the white space and line breaks (space, tab, line
// feed, vertical tab, form feed, carriage return, U+0085 and the other
// Unicode spaces) at either end.
std::string trimWhitespace(const std::string& text);

// Outside bytes made fit for a message: at most `maximumCharacters`
// characters, then "…" when there were more. Printable characters stay;
// control characters and bytes that are not UTF-8 are written as \xHH, line
// breaks, zero-width and direction marks above U+00FF as \u{HHHH}, and the
// backslash doubled, so nothing of it can break a line or garble the text
// around it.
std::string excerpt(std::string_view bytes, std::size_t maximumCharacters);

// The number of user-perceived characters of a UTF-8 text: a base character
// with its combining marks, a CR LF pair, an emoji sequence or a flag counts
// once. Invalid bytes count one each.
std::size_t userPerceivedLength(std::string_view text);

} // namespace DudiVed::UTF8
