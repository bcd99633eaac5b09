#include "DudiVed/Base/SecretMasking.h"
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace DudiVed::SecretMasking {

namespace {

    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // The user-info of the URI at the start of `uri`, as a byte range without
    // its "@".
    std::optional<Range> userInfo(std::string_view uri)
    {
        const std::size_t scheme = uri.find("://");
        if (scheme == std::string_view::npos) return std::nullopt;
        const std::size_t at = uri.rfind('@');
        if (at == std::string_view::npos || at < scheme + 3) return std::nullopt;
        return Range { scheme + 3, at };
    }

    // The first separator of user and password in `text`, at or after
    // `from`: a ":", or the "%3A" (either case) that stands for one; CUPS
    // decodes the user-info before it splits it.
    std::optional<Range> separator(std::string_view text, std::size_t from = 0)
    {
        for (std::size_t at = text.find_first_of(":%", from); at != std::string_view::npos;
             at = text.find_first_of(":%", at + 1)) {
            if (text[at] == ':') return Range { at, at + 1 };
            if (ASCII::equalIgnoringCase(text.substr(at, 3), "%3A")) return Range { at, at + 3 };
        }
        return std::nullopt;
    }

    // The password's byte range inside the URI, when its user-info holds one.
    std::optional<Range> password(std::string_view uri)
    {
        const auto info = userInfo(uri);
        if (!info) return std::nullopt;
        const auto split = separator(uri.substr(0, info->end), info->begin);
        if (!split) return std::nullopt;
        return Range { split->end, info->end };
    }

} // namespace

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
    const std::size_t n = UTF8::userPerceivedLength(secret);
    return bullets(n < 4 ? 4 : n);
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

namespace {

    bool isSchemeCharacter(char c) { return ASCII::isAlphanumeric(c) || c == '+' || c == '-' || c == '.'; }

    // Whether a URI cut at the first blank ends inside its user-info: it has
    // no "@", and what would be its port is no number ("ipp://alice:open" of
    // "ipp://alice:open sesame@host"), or its authority holds an encoded ":"
    // (which no host name does).
    bool endsInUserInfo(std::string_view uri)
    {
        if (uri.find('@') != std::string_view::npos) return false;
        const std::string_view rest = uri.substr(uri.find("://") + 3);
        const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
        if (authority.starts_with('[')) return false;
        const auto split = separator(authority);
        if (!split) return false;
        if (split->end - split->begin > 1) return true;
        const std::string_view port = authority.substr(split->end);
        return std::any_of(port.begin(), port.end(), [](char c) { return c < '0' || c > '9'; });
    }

    // Where the URI whose "://" is at `scheme` ends in free text: at the
    // latest at `lineEnd`, the end of its line, and never before `done`. One
    // that follows a quote runs to the last such quote on its line, so that
    // a password holding blanks or that quote is masked whole; any other runs
    // to the next white space, or, when that cuts its user-info, on to the
    // last "@" before the line's next URI.
    std::size_t uriEnd(std::string_view text, std::size_t scheme, std::size_t lineEnd, std::size_t done)
    {
        std::size_t start = scheme;
        while (start > done && isSchemeCharacter(text[start - 1]))
            --start;
        if (start > done && (text[start - 1] == '"' || text[start - 1] == '\'')) {
            const std::size_t close = text.substr(scheme + 3, lineEnd - scheme - 3).rfind(text[start - 1]);
            return close != std::string_view::npos && close > 0 ? scheme + 3 + close : lineEnd;
        }
        const auto blankFrom = [&](std::size_t from) {
            while (from < lineEnd && !ASCII::isWhitespace(static_cast<unsigned char>(text[from])))
                ++from;
            return from;
        };
        std::size_t end = blankFrom(scheme + 3);
        if (end < lineEnd && endsInUserInfo(text.substr(scheme, end - scheme))) {
            const std::size_t limit = std::min(text.substr(0, lineEnd).find("://", end), lineEnd);
            const std::size_t at = text.substr(end, limit - end).rfind('@');
            if (at != std::string_view::npos) end = blankFrom(end + at);
        }
        return end;
    }

} // namespace

namespace {

    // Calls `visit` with the text before each URI of `text` and with the URI
    // (from its "://" on, where maskedText masks), then with the rest.
    template <typename Visit> void splitAtURIs(std::string_view text, Visit&& visit)
    {
        std::size_t done = 0;
        std::size_t lineEnd = 0;
        for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://", done)) {
            if (scheme >= lineEnd) {
                lineEnd = text.find_first_of("\r\n", scheme);
                if (lineEnd == std::string_view::npos) lineEnd = text.size();
            }
            const std::size_t end = uriEnd(text, scheme, lineEnd, done);
            visit(text.substr(done, scheme - done), false);
            visit(text.substr(scheme, end - scheme), true);
            done = end;
        }
        visit(text.substr(done), false);
    }

} // namespace

std::string maskedText(std::string_view text)
{
    std::string out;
    splitAtURIs(text, [&out](std::string_view piece, bool isURI) {
        if (isURI)
            out += maskedURI(piece);
        else
            out += piece;
    });
    return out;
}

std::string maskedSecrets(std::string text, std::vector<Secret> secrets)
{
    std::sort(
        secrets.begin(), secrets.end(), [](const Secret& a, const Secret& b) { return a.text.size() > b.text.size(); });
    for (const auto& secret : secrets) {
        if (secret.text.empty()) continue;
        for (std::size_t at = text.find(secret.text); at != std::string::npos;
             at = text.find(secret.text, at + secret.shown.size()))
            text.replace(at, secret.text.size(), secret.shown);
    }
    return text;
}

std::string unmaskedText(std::string_view edited, std::string_view original)
{
    // Each URI of the original as it was shown and as it is written.
    std::vector<std::pair<std::string, std::string>> shown;
    splitAtURIs(original, [&shown](std::string_view piece, bool isURI) {
        if (!isURI) return;
        std::string masked = maskedURI(piece);
        if (masked != piece) shown.emplace_back(std::move(masked), std::string(piece));
    });
    std::string out(edited);
    for (const auto& [masked, written] : shown) {
        for (std::size_t at = out.find(masked); at != std::string::npos; at = out.find(masked, at + written.size()))
            out.replace(at, masked.size(), written);
    }
    return out;
}

std::string maskedText(std::string_view text, const std::vector<std::string>& words)
{
    std::string out(text);
    for (const auto& word : words) {
        const auto info = userInfo(word);
        const auto secret = password(word);
        if (!info || !secret) continue;
        // "<user>:<password>@" wherever the text repeats it, however the
        // text around it is written.
        const std::string written = word.substr(info->begin, info->end + 1 - info->begin);
        const std::string shown = word.substr(info->begin, secret->begin - info->begin)
            + secretBullets(std::string_view(word).substr(secret->begin, secret->end - secret->begin)) + "@";
        for (std::size_t at = out.find(written); at != std::string::npos; at = out.find(written, at + shown.size()))
            out.replace(at, written.size(), shown);
    }
    return maskedText(out);
}

} // namespace DudiVed::SecretMasking
