#include "DudiVed/OptionEncoding.h"

#include <cstdint>

namespace DudiVed::OptionEncoding {

namespace {

    constexpr std::string_view customPrefix = "Custom.";

    // The Unicode White_Space characters.
    bool isWhitespace(std::uint32_t c)
    {
        return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    // The scalar that starts at `i` and its length; a byte that does not start
    // a valid sequence is returned on its own with length 1.
    std::uint32_t scalarAt(std::string_view s, std::size_t i, std::size_t& length)
    {
        const auto b0 = static_cast<unsigned char>(s[i]);
        length = 1;
        if (b0 < 0x80) return b0;
        int extra = 0;
        std::uint32_t c = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3;
            c = b0 & 0x07;
        } else {
            return 0xFFFD;
        }
        if (i + static_cast<std::size_t>(extra) >= s.size()) return 0xFFFD;
        for (int k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) return 0xFFFD;
            c = (c << 6) | (b & 0x3F);
        }
        length = 1 + static_cast<std::size_t>(extra);
        return c;
    }

    bool needsQuotes(std::string_view value)
    {
        for (std::size_t i = 0; i < value.size();) {
            std::size_t length = 1;
            const std::uint32_t c = scalarAt(value, i, length);
            if (isWhitespace(c) || c == '"' || c == '\'' || c == '\\' || c == '{' || c == '}') return true;
            i += length;
        }
        return false;
    }

} // namespace

std::string quoted(std::string_view value)
{
    if (!needsQuotes(value)) return std::string(value);
    std::string out;
    out.reserve(value.size() + 4);
    out += '"';
    for (const char ch : value) {
        if (ch == '\\') {
            out += "\\\\";
        } else if (ch == '"') {
            out += "\\\"";
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string argument(std::string_view key, std::string_view value)
{
    std::string out(key);
    out += '=';
    out += quoted(value);
    return out;
}

std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t length = 1;
        scalarAt(text, i, length);
        i += length;
    }
    return count;
}

std::string bullets(std::size_t count)
{
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i)
        out += "\u2022";
    return out;
}

std::string masked(std::string_view value)
{
    if (!value.starts_with(customPrefix)) return std::string(value);
    const std::size_t n = characterCount(value);
    const std::size_t custom = n > customPrefix.size() ? n - customPrefix.size() : 0;
    return std::string(customPrefix) + bullets(custom < 4 ? 4 : custom);
}

} // namespace DudiVed::OptionEncoding
