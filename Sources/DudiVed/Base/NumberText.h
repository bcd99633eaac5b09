// Whole numbers as text, the same whatever the process locale.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace DudiVed::NumberText {

// The number in decimal: a '-' for a negative one, no leading zeros.
template <std::integral Number> std::string decimal(Number value)
{
    char buffer[24]; // a 64-bit number takes at most 20 digits and a sign
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The whole text read as a whole number in decimal: an optional '+' or '-',
// then one or more ASCII digits and nothing else, within the 64-bit signed
// range. Nothing for any other text (white space, "+-5", "1e3", "").
std::optional<std::int64_t> integer(std::string_view text);

// The length of the longest start of `text` that C reads as a real number:
// an optional sign, digits with an optional decimal point (one digit at
// least), then an optional exponent. 0 when it reads none.
std::size_t realLength(std::string_view text);
// That start as a number after any leading white space, as libcups reads
// the numbers of a PPD; 0 when there is none. `at` is set after it.
double leadingReal(std::string_view text, std::size_t& at);

enum class Letters { lower, upper };

// The number in hexadecimal, with zeros in front up to `minimumDigits` digits.
std::string hex(std::uint64_t value, std::size_t minimumDigits = 1, Letters letters = Letters::lower);

} // namespace DudiVed::NumberText
