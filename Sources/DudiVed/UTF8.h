// Decoding of outside bytes as UTF-8. Invalid sequences become U+FFFD; reading
// never fails.
#pragma once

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

// Valid UTF-8 text without the white space and line breaks (space, tab, line
// feed, vertical tab, form feed, carriage return, U+0085 and the other
// Unicode spaces) at either end.
std::string trimWhitespace(const std::string& text);

} // namespace DudiVed::UTF8
