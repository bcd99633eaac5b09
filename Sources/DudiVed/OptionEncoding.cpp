#include "DudiVed/OptionEncoding.h"
#include "DudiVed/OptionEditing.h"
#include "DudiVed/UTF8.h"

#include <cstdint>

namespace DudiVed::OptionEncoding {

namespace {

    constexpr std::string_view customPrefix = "Custom.";

    bool needsQuotes(std::string_view value)
    {
        for (std::size_t i = 0; i < value.size();) {
            const auto [c, length] = UTF8::decodeAt(value, i);
            if (UTF8::isWhitespace(c) || c == '"' || c == '\'' || c == '\\' || c == '{' || c == '}') return true;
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
    for (std::size_t i = 0; i < text.size(); ++count)
        i += UTF8::decodeAt(text, i).length;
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

std::string secretBullets(std::string_view secret)
{
    const std::size_t n = userPerceivedLength(secret);
    return bullets(n < 4 ? 4 : n);
}

std::string masked(std::string_view value)
{
    if (!value.starts_with(customPrefix)) return secretBullets(value);
    return std::string(customPrefix) + secretBullets(value.substr(customPrefix.size()));
}

} // namespace DudiVed::OptionEncoding
