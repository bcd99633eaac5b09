/*
 * Reads and writes numbers with std::from_chars and std::to_chars, which ignore the locale.
 * integer checks the text's shape by hand before from_chars parses it; realLength scans the
 * longest C real number, which leadingReal then parses; hex builds its digits from the low end in
 * a fixed buffer.
 */
#include "DudiVed/Base/NumberText.h"

#include "DudiVed/Base/ASCII.h"

#include <algorithm>

namespace DudiVed::NumberText {

std::optional<std::int64_t> integer(std::string_view text)
{
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    // A '-' counts as a sign only when no '+' came first: "+-5" leaves "-5" as digits and fails
    // the check below, and "-" leaves none.
    const std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), ASCII::isDigit)) return std::nullopt;
    std::int64_t value = 0;
    // The '+' is already gone, since from_chars rejects it; a value past the 64-bit range comes
    // back as an error and gives nothing.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::size_t realLength(std::string_view text)
{
    const auto isDigit = [&](std::size_t at) { return at < text.size() && ASCII::isDigit(text[at]); };
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = 0;
    for (; isDigit(at); ++at)
        ++digits;
    if (at < text.size() && text[at] == '.') {
        for (++at; isDigit(at); ++at)
            ++digits;
    }
    // A sign or point without a digit, as in "-." or "e5", reads as no number.
    if (digits == 0) return 0;
    // The exponent counts only with a digit: "-1.5e+3x" gives 7, while "1e" and "1e+" give 1.
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (isDigit(exponent)) {
            while (isDigit(exponent))
                ++exponent;
            at = exponent;
        }
    }
    return at;
}

double leadingReal(std::string_view text, std::size_t& at)
{
    while (at < text.size() && ASCII::isWhitespace(text[at]))
        ++at;
    std::string_view number = text.substr(at, realLength(text.substr(at)));
    at += number.size();
    // Stripped because from_chars takes a '-' but not a '+'; with no number the value stays 0 and
    // `at` stays just after the white space.
    if (number.starts_with('+')) number.remove_prefix(1);
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

std::string hex(std::uint64_t value, std::size_t minimumDigits, Letters letters)
{
    const char* const digits = letters == Letters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[16];
    std::size_t count = 0;
    // A do-while, so 0 still gives one digit; 16 hex digits hold any 64-bit value. hex(0xAB, 4)
    // puts "ab" at the buffer's end and pads it to "00ab".
    do {
        buffer[sizeof buffer - ++count] = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    std::string text;
    if (minimumDigits > count) text.assign(minimumDigits - count, '0');
    text.append(buffer + sizeof buffer - count, count);
    return text;
}

} // namespace DudiVed::NumberText
