/*
 * Builds lpadmin "-o" key=value arguments, quoting a value only when needsQuotes finds a character
 * lpadmin's parser would split on or interpret, and masks secret values for display with any
 * "Custom." prefix left readable.
 */
#include "DudiVed/Options/OptionEncoding.h"
#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/Drivers/PPD.h"

namespace DudiVed::OptionEncoding {

namespace {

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
    // Byte-wise escaping is enough: a UTF-8 multibyte sequence never holds the byte of a backslash
    // or double quote, so it passes through unchanged; single quotes and braces stay as they are
    // inside the quotes.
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

std::string masked(std::string_view value)
{
    if (!value.starts_with(PPD::customPrefix)) return SecretMasking::secretBullets(value);
    return std::string(PPD::customPrefix) + SecretMasking::secretBullets(value.substr(PPD::customPrefix.size()));
}

} // namespace DudiVed::OptionEncoding
