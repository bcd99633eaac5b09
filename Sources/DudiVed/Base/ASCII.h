// Case folding and character classes of ASCII only, whatever the process
// locale: for keywords, header names, file name endings and escapes.
#pragma once

#include <string>
#include <string_view>

namespace DudiVed::ASCII {

constexpr char lowercased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lowercased(std::string text)
{
    for (char& c : text)
        c = lowercased(c);
    return text;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAlphanumeric(char c) { return isDigit(c) || isUpper(c) || isLower(c); }

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool isWhitespace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The C0 control characters (tab and the line breaks among them) and DEL.
constexpr bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// The value of a hexadecimal digit of either case; -1 for any other
// character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowercased(a[i]) != lowercased(b[i])) return false;
    return true;
}

constexpr bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace DudiVed::ASCII
