#include "DudiVed/Base/NumberText.h"

#include <algorithm>

namespace DudiVed::NumberText {

std::optional<std::int64_t> integer(std::string_view text)
{
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);
    const std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string hex(std::uint64_t value, std::size_t minimumDigits, Letters letters)
{
    const char* const digits = letters == Letters::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[16];
    std::size_t count = 0;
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
