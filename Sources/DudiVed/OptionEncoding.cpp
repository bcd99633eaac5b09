/*
 * Builds "key=value" arguments for lpadmin, quoting a value that holds whitespace, quotes,
 * backslashes or braces. It also masks secrets as bullets counted in user-perceived characters.
 * For URIs it removes the user-info or masks only its password, alone or inside free text.
 */
#include "DudiVed/OptionEncoding.h"
#include "DudiVed/ASCII.h"
#include "DudiVed/OptionEditing.h"
#include "DudiVed/UTF8.h"

#include <cstdint>
#include <optional>

namespace DudiVed::OptionEncoding {

namespace {

    // Tests the same characters that this program's lpoptions parser treats as separators, quotes,
    // escapes or braces.
    bool needsQuotes(std::string_view value)
    {
        for (std::size_t i = 0; i < value.size();) {
            const auto [c, length] = UTF8::decodeAt(value, i);
            if (UTF8::isWhitespace(c) || c == '"' || c == '\'' || c == '\\' || c == '{' || c == '}') return true;
            i += length;
        }
        return false;
    }

    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // The user-info of the URI at the start of `uri`, as a byte range without
    // its "@".
    std::optional<Range> userInfo(std::string_view uri)
    {
        // The last '@' is taken, so an '@' inside the password stays in the user-info. The '@'
        // must come after "://", otherwise there is none.
        const std::size_t scheme = uri.find("://");
        if (scheme == std::string_view::npos) return std::nullopt;
        const std::size_t at = uri.rfind('@');
        if (at == std::string_view::npos || at < scheme + 3) return std::nullopt;
        return Range { scheme + 3, at };
    }

    // The password's byte range inside the URI, when its user-info holds one.
    std::optional<Range> password(std::string_view uri)
    {
        const auto info = userInfo(uri);
        if (!info) return std::nullopt;
        const std::size_t colon = uri.find(':', info->begin);
        if (colon >= info->end) return std::nullopt;
        return Range { colon + 1, info->end };
    }

} // namespace

std::string quoted(std::string_view value)
{
    if (!needsQuotes(value)) return std::string(value);
    std::string out;
    out.reserve(value.size() + 4);
    out += '"';
    // Works byte by byte. This holds for UTF-8 because the two escaped bytes are ASCII and never
    // occur inside a multi-byte sequence.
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

// Each U+2022 takes three bytes in UTF-8, hence the reserve.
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
    // A secret shorter than four characters still shows four bullets: "12" gives four, and
    // "123456" gives six.
    return bullets(n < 4 ? 4 : n);
}

std::string masked(std::string_view value)
{
    // The "Custom." prefix stays visible, so "Custom.8765" becomes "Custom." followed by four
    // bullets.
    if (!value.starts_with(customPrefix)) return secretBullets(value);
    return std::string(customPrefix) + secretBullets(value.substr(customPrefix.size()));
}

bool hasUserInfo(std::string_view uri) { return userInfo(uri).has_value(); }

std::string withoutUserInfo(std::string_view uri)
{
    const auto info = userInfo(uri);
    if (!info) return std::string(uri);
    return std::string(uri.substr(0, info->begin)) + std::string(uri.substr(info->end + 1));
}

std::string maskedURI(std::string_view uri)
{
    const auto secret = password(uri);
    if (!secret) return std::string(uri);
    return std::string(uri.substr(0, secret->begin))
        + secretBullets(uri.substr(secret->begin, secret->end - secret->begin)) + std::string(uri.substr(secret->end));
}

std::string maskedText(std::string_view text)
{
    std::string out;
    std::size_t done = 0;
    // Each URI runs from its "://" to the next ASCII whitespace. The scheme name before "://" is
    // copied as plain text, and the search resumes after the masked URI.
    for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", done)) {
        std::size_t end = scheme + 3;
        while (end < text.size() && !ASCII::isWhitespace(static_cast<unsigned char>(text[end])))
            ++end;
        out.append(text.substr(done, scheme - done));
        out += maskedURI(text.substr(scheme, end - scheme));
        done = end;
    }
    out.append(text.substr(done));
    return out;
}

} // namespace DudiVed::OptionEncoding
