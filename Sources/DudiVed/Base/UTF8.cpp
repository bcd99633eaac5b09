/*
 * Validates, repairs and inspects UTF-8 text. isValid skips ASCII runs a word at a time and checks
 * multi-byte sequences in place. decode returns valid input unchanged; for other input,
 * sequenceLength walks it and each maximal invalid subpart becomes one U+FFFD. decodeAt and
 * previousStart let trimmed, excerpt and userPerceivedLength step forward and backward by code
 * point. userPerceivedLength classifies each code point with breakClass, which binary-searches
 * sorted range tables, and counts character boundaries, keeping a little state for the emoji and
 * flag rules.
 */
#include "DudiVed/Base/UTF8.h"

#include <cstring>

namespace DudiVed::UTF8 {

namespace {

    // Length of the valid sequence that starts at bytes[i], or 0 when the bytes
    // there do not start one (Unicode's "maximal subpart" rules).
    std::size_t sequenceLength(std::span<const std::uint8_t> bytes, std::size_t i, std::size_t& invalidLength)
    {
        // Requires i < bytes.size(), so left is at least 1 and bytes[i] is in range.
        const std::uint8_t b0 = bytes[i];
        const std::size_t left = bytes.size() - i;
        // Starts at 1 so that a lead byte that is bad on its own is skipped as a single byte.
        invalidLength = 1;
        if (b0 < 0x80) return 1;
        std::size_t need;
        std::uint8_t lo = 0x80, hi = 0xBF;
        // C0 and C1 would only encode ASCII values in two bytes (overlong), so two-byte leads
        // start at C2.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 3;
            // The narrowed ranges apply to the second byte only: at least A0 after E0 rules out
            // overlong forms, and at most 9F after ED rules out the surrogates D800 to DFFF.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 4;
            // At least 90 after F0 rules out overlong forms; at most 8F after F4 keeps values at
            // or below U+10FFFF.
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // The bytes 80 to C1 and F5 to FF never start a sequence.
            return 0;
        }
        for (std::size_t k = 1; k < need; ++k) {
            // A sequence cut off by the end of the input fails. For E2 82 at the end, k=1 passes
            // and sets invalidLength to 2, then k=2 reaches left and returns 0, so both bytes
            // become one U+FFFD.
            if (k >= left) return 0;
            const std::uint8_t b = bytes[i + k];
            const std::uint8_t l = k == 1 ? lo : 0x80;
            const std::uint8_t h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) return 0;
            // Grows with each accepted continuation byte, so on failure it covers the lead plus
            // the good continuations. For E2 82 41 the walk stops at k=2 with 2, and 41 is then
            // read on its own.
            invalidLength = k + 1;
        }
        return need;
    }

    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        // A view over the same bytes; nothing is copied.
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    std::uint64_t loadWord(const std::uint8_t* p)
    {
        std::uint64_t word;
        // memcpy reads eight bytes from any address without alignment or aliasing trouble.
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    // The top bit of every byte: a word ANDed with it is nonzero exactly when one of its bytes is
    // 0x80 or above.
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;

} // namespace

bool isValid(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p < end) {
        // Runs of ASCII are passed over four words, then a word, at a time.
        while (end - p >= 32 && !((loadWord(p) | loadWord(p + 8) | loadWord(p + 16) | loadWord(p + 24)) & highBits))
            p += 32;
        while (end - p >= 8 && !(loadWord(p) & highBits))
            p += 8;
        if (p == end) break;
        // Reached when fewer than eight bytes remain or the word holds a non-ASCII byte; ASCII
        // bytes are then stepped one at a time.
        if (*p < 0x80) {
            ++p;
            continue;
        }
        // Text in other scripts holds its multi-byte sequences one after
        // another: they are checked here in turn, each in place.
        do {
            const std::uint8_t lead = *p;
            const auto left = end - p;
            // A continuation byte has the bit pattern 10xxxxxx.
            const auto continues = [](std::uint8_t byte) { return (byte & 0xC0) == 0x80; };
            if (lead >= 0xC2 && lead <= 0xDF) {
                // The left check comes first, so p[1] is never read past end. These ranges must
                // stay the same as those in sequenceLength.
                if (left < 2 || !continues(p[1])) return false;
                p += 2;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                // No overlong forms and no surrogates.
                const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
                const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
                // Short-circuiting on left < 3 keeps p[1] and p[2] inside the input.
                if (left < 3 || p[1] < low || p[1] > high || !continues(p[2])) return false;
                p += 3;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                // No overlong forms and nothing beyond U+10FFFF.
                const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
                const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
                if (left < 4 || p[1] < low || p[1] > high || !continues(p[2]) || !continues(p[3])) return false;
                p += 4;
            } else {
                return false;
            }
        } while (p < end && *p >= 0x80);
    }
    return true;
}

std::string decode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    const std::size_t n = bytes.size();
    // Fast path: plain ASCII or valid text is copied in one go.
    if (isValid(bytes)) {
        // Valid input is copied byte for byte, with no replacements.
        out.assign(reinterpret_cast<const char*>(bytes.data()), n);
        return out;
    }
    // A replacement writes three bytes for as little as one input byte, so the string may still
    // grow past this.
    out.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        std::size_t bad;
        const std::size_t len = sequenceLength(bytes, i, bad);
        if (len == 0) {
            // U+FFFD in UTF-8.
            out += "\xEF\xBF\xBD";
            // bad is at least 1, so the loop always advances.
            i += bad;
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
            i += len;
        }
    }
    return out;
}

CodePoint decodeAt(std::string_view text, std::size_t at)
{
    // Requires at < text.size().
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return { lead, 1 };
    std::size_t bad;
    const std::size_t length = sequenceLength(bytesOf(text), at, bad);
    // Takes one byte even when the invalid subpart is longer, so callers step byte by byte.
    // decode, by contrast, replaces the whole subpart at once.
    if (length == 0) return { 0xFFFD, 1 };
    // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For C3 A9, 0xC3 & 0x1F = 3, and (3 << 6) | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return { value, length };
}

std::size_t previousStart(std::string_view text, std::size_t begin, std::size_t end)
{
    // Requires begin < end. For C3 A9 with end 2, index 1 is a continuation byte, so start moves
    // back to 0.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // c < 0x800, so c >> 6 fits in the five payload bits of the lead.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Only callers keep c within U+10FFFF; larger values are not checked here.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isWhitespace(char32_t c)
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Tab (0x09) is white space but not a line break, so isSpaceOrTab keeps it.
bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isSpaceOrTab(char32_t c) { return isWhitespace(c) && !isLineBreak(c); }

std::string_view trimmed(std::string_view text, bool (*drop)(char32_t))
{
    // Front pass: it stops at the first code point that drop rejects.
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decodeAt(text, begin);
        if (!drop(cp.value)) break;
        begin += cp.length;
    }
    std::size_t end = text.size();
    // Back pass: it never goes below begin, so text that is dropped entirely gives an empty view.
    // "  a " gives begin 2 and end 3, which is "a".
    while (end > begin) {
        const std::size_t start = previousStart(text, begin, end);
        if (!drop(decodeAt(text, start).value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Copies the result, since the view points into the argument.
std::string trimWhitespace(const std::string& text) { return std::string(trimmed(text, isWhitespace)); }

std::string excerpt(std::string_view bytes, std::size_t maximumCharacters)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    std::size_t characters = 0;
    // With maximumCharacters 0 and non-empty input, only the ellipsis is written. Empty input
    // gives an empty string.
    for (std::size_t at = 0; at < bytes.size();) {
        if (characters == maximumCharacters) {
            // Added only when bytes remain after the limit, so text of exactly the limit gets no
            // ellipsis.
            out += "\u2026";
            break;
        }
        const CodePoint cp = decodeAt(bytes, at);
        // A valid non-ASCII code point takes at least two bytes, so length 1 with a high byte
        // means decodeAt met an invalid byte.
        const bool invalid = cp.length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80;
        const char32_t c = cp.value;
        // C0 controls, DEL and C1 controls all lie below 0xA0, so the value fits in one byte: tab
        // becomes \x09 and a stray FF becomes \xFF.
        if (invalid || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            const auto byte = invalid ? static_cast<unsigned char>(bytes[at]) : static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else if (isLineBreak(c) || c == 0xFEFF || c == 0x061C || (c >= 0x200B && c <= 0x200F)
            || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
            out += "\\u{";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(c >> shift) & 0xF];
            out += '}';
        } else if (c == '\\') {
            // Doubled, so a backslash in the input cannot pass for one of the escapes written
            // above.
            out += "\\\\";
        } else {
            out.append(bytes.substr(at, cp.length));
        }
        at += cp.length;
        // The limit counts code points, and invalid bytes, not user-perceived characters.
        ++characters;
    }
    return out;
}

namespace {

    // --- User-perceived characters ---------------------------------------------

    enum class Break { other, cr, lf, control, extend, zwj, regional, l, v, t, lv, lvt, pictographic };

    // Both ends are inclusive.
    struct Range {
        char32_t first;
        char32_t last;
    };

    // Combining marks and spacing marks of the scripts in common use, variation
    // selectors, emoji modifiers and tags: characters that never start a new
    // user-perceived character.
    constexpr Range extendRanges[] = {
        { 0x0300, 0x036F },
        { 0x0483, 0x0489 },
        { 0x0591, 0x05BD },
        { 0x05BF, 0x05BF },
        { 0x05C1, 0x05C2 },
        { 0x05C4, 0x05C5 },
        { 0x05C7, 0x05C7 },
        { 0x0610, 0x061A },
        { 0x064B, 0x065F },
        { 0x0670, 0x0670 },
        { 0x06D6, 0x06DC },
        { 0x06DF, 0x06E4 },
        { 0x06E7, 0x06E8 },
        { 0x06EA, 0x06ED },
        { 0x0711, 0x0711 },
        { 0x0730, 0x074A },
        { 0x07A6, 0x07B0 },
        { 0x07EB, 0x07F3 },
        { 0x0816, 0x082D },
        { 0x0859, 0x085B },
        { 0x0898, 0x089F },
        { 0x08CA, 0x08E1 },
        { 0x08E3, 0x0903 },
        { 0x093A, 0x093C },
        { 0x093E, 0x094F },
        { 0x0951, 0x0957 },
        { 0x0962, 0x0963 },
        { 0x0981, 0x0983 },
        { 0x09BC, 0x09BC },
        { 0x09BE, 0x09CD },
        { 0x09D7, 0x09D7 },
        { 0x09E2, 0x09E3 },
        { 0x0A01, 0x0A03 },
        { 0x0A3C, 0x0A51 },
        { 0x0A70, 0x0A71 },
        { 0x0A75, 0x0A75 },
        { 0x0A81, 0x0A83 },
        { 0x0ABC, 0x0ABC },
        { 0x0ABE, 0x0ACD },
        { 0x0AE2, 0x0AE3 },
        { 0x0B01, 0x0B03 },
        { 0x0B3C, 0x0B3C },
        { 0x0B3E, 0x0B57 },
        { 0x0B62, 0x0B63 },
        { 0x0B82, 0x0B82 },
        { 0x0BBE, 0x0BCD },
        { 0x0BD7, 0x0BD7 },
        { 0x0C00, 0x0C04 },
        { 0x0C3C, 0x0C3C },
        { 0x0C3E, 0x0C56 },
        { 0x0C62, 0x0C63 },
        { 0x0C81, 0x0C83 },
        { 0x0CBC, 0x0CBC },
        { 0x0CBE, 0x0CD6 },
        { 0x0CE2, 0x0CE3 },
        { 0x0D00, 0x0D03 },
        { 0x0D3B, 0x0D3C },
        { 0x0D3E, 0x0D4D },
        { 0x0D57, 0x0D57 },
        { 0x0D62, 0x0D63 },
        { 0x0D81, 0x0D83 },
        { 0x0DCA, 0x0DDF },
        { 0x0DF2, 0x0DF3 },
        { 0x0E31, 0x0E31 },
        { 0x0E34, 0x0E3A },
        { 0x0E47, 0x0E4E },
        { 0x0EB1, 0x0EB1 },
        { 0x0EB4, 0x0EBC },
        { 0x0EC8, 0x0ECE },
        { 0x0F18, 0x0F19 },
        { 0x0F35, 0x0F35 },
        { 0x0F37, 0x0F37 },
        { 0x0F39, 0x0F39 },
        { 0x0F3E, 0x0F3F },
        { 0x0F71, 0x0F84 },
        { 0x0F86, 0x0F87 },
        { 0x0F8D, 0x0FBC },
        { 0x0FC6, 0x0FC6 },
        { 0x102B, 0x103E },
        { 0x1056, 0x1059 },
        { 0x105E, 0x1060 },
        { 0x1062, 0x1064 },
        { 0x1067, 0x106D },
        { 0x1071, 0x1074 },
        { 0x1082, 0x108D },
        { 0x108F, 0x108F },
        { 0x109A, 0x109D },
        { 0x135D, 0x135F },
        { 0x1712, 0x1715 },
        { 0x1732, 0x1734 },
        { 0x1752, 0x1753 },
        { 0x1772, 0x1773 },
        { 0x17B4, 0x17D3 },
        { 0x17DD, 0x17DD },
        { 0x180B, 0x180D },
        { 0x180F, 0x180F },
        { 0x1885, 0x1886 },
        { 0x18A9, 0x18A9 },
        { 0x1920, 0x193B },
        { 0x1A17, 0x1A1B },
        { 0x1A55, 0x1A7F },
        { 0x1AB0, 0x1AFF },
        { 0x1B00, 0x1B04 },
        { 0x1B34, 0x1B44 },
        { 0x1B6B, 0x1B73 },
        { 0x1B80, 0x1B82 },
        { 0x1BA1, 0x1BAD },
        { 0x1BE6, 0x1BF3 },
        { 0x1C24, 0x1C37 },
        { 0x1CD0, 0x1CD2 },
        { 0x1CD4, 0x1CE8 },
        { 0x1CED, 0x1CED },
        { 0x1CF4, 0x1CF4 },
        { 0x1CF7, 0x1CF9 },
        { 0x1DC0, 0x1DFF },
        { 0x200C, 0x200C },
        { 0x20D0, 0x20F0 },
        { 0x2CEF, 0x2CF1 },
        { 0x2D7F, 0x2D7F },
        { 0x2DE0, 0x2DFF },
        { 0x302A, 0x302F },
        { 0x3099, 0x309A },
        { 0xA66F, 0xA672 },
        { 0xA674, 0xA67D },
        { 0xA69E, 0xA69F },
        { 0xA6F0, 0xA6F1 },
        { 0xA802, 0xA802 },
        { 0xA806, 0xA806 },
        { 0xA80B, 0xA80B },
        { 0xA823, 0xA827 },
        { 0xA82C, 0xA82C },
        { 0xA880, 0xA881 },
        { 0xA8B4, 0xA8C5 },
        { 0xA8E0, 0xA8F1 },
        { 0xA8FF, 0xA8FF },
        { 0xA926, 0xA92D },
        { 0xA947, 0xA953 },
        { 0xA980, 0xA983 },
        { 0xA9B3, 0xA9C0 },
        { 0xA9E5, 0xA9E5 },
        { 0xAA29, 0xAA36 },
        { 0xAA43, 0xAA43 },
        { 0xAA4C, 0xAA4D },
        { 0xAA7B, 0xAA7D },
        { 0xAAB0, 0xAAB0 },
        { 0xAAB2, 0xAAB4 },
        { 0xAAB7, 0xAAB8 },
        { 0xAABE, 0xAABF },
        { 0xAAC1, 0xAAC1 },
        { 0xAAEB, 0xAAEF },
        { 0xAAF5, 0xAAF6 },
        { 0xABE3, 0xABEA },
        { 0xABEC, 0xABED },
        { 0xFB1E, 0xFB1E },
        { 0xFE00, 0xFE0F },
        { 0xFE20, 0xFE2F },
        { 0xFF9E, 0xFF9F },
        { 0x101FD, 0x101FD },
        { 0x102E0, 0x102E0 },
        { 0x10376, 0x1037A },
        { 0x10A01, 0x10A0F },
        { 0x10A38, 0x10A3F },
        { 0x11000, 0x11002 },
        { 0x11038, 0x11046 },
        { 0x1107F, 0x11082 },
        { 0x110B0, 0x110BA },
        { 0x11100, 0x11102 },
        { 0x11127, 0x11134 },
        { 0x1D165, 0x1D169 },
        { 0x1D16D, 0x1D172 },
        { 0x1D17B, 0x1D182 },
        { 0x1D185, 0x1D18B },
        { 0x1D1AA, 0x1D1AD },
        { 0x1E8D0, 0x1E8D6 },
        { 0x1E944, 0x1E94A },
        { 0x1F3FB, 0x1F3FF },
        { 0xE0020, 0xE007F },
        { 0xE0100, 0xE01EF },
    };

    // Like extendRanges, this table must stay ascending and non-overlapping for inRanges. It stops
    // at 1F3FA and resumes at 1F400, which leaves the emoji modifiers to extendRanges.
    constexpr Range pictographicRanges[] = {
        { 0x00A9, 0x00A9 },
        { 0x00AE, 0x00AE },
        { 0x203C, 0x203C },
        { 0x2049, 0x2049 },
        { 0x2122, 0x2122 },
        { 0x2139, 0x2139 },
        { 0x2194, 0x2199 },
        { 0x21A9, 0x21AA },
        { 0x231A, 0x231B },
        { 0x2328, 0x2328 },
        { 0x23CF, 0x23CF },
        { 0x23E9, 0x23F3 },
        { 0x23F8, 0x23FA },
        { 0x24C2, 0x24C2 },
        { 0x25AA, 0x25AB },
        { 0x25B6, 0x25B6 },
        { 0x25C0, 0x25C0 },
        { 0x25FB, 0x25FE },
        { 0x2600, 0x27BF },
        { 0x2934, 0x2935 },
        { 0x2B05, 0x2B07 },
        { 0x2B1B, 0x2B1C },
        { 0x2B50, 0x2B50 },
        { 0x2B55, 0x2B55 },
        { 0x3030, 0x3030 },
        { 0x303D, 0x303D },
        { 0x3297, 0x3297 },
        { 0x3299, 0x3299 },
        { 0x1F000, 0x1F1E5 },
        { 0x1F200, 0x1F3FA },
        { 0x1F400, 0x1FAFF },
        { 0x1FC00, 0x1FFFD },
    };

    // A binary search over the ranges: each step drops the half that lies wholly below or wholly
    // above c.
    template <std::size_t N> bool inRanges(const Range (&ranges)[N], char32_t c)
    {
        std::size_t low = 0;
        std::size_t high = N;
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (c < ranges[middle].first) {
                high = middle;
            } else if (c > ranges[middle].last) {
                low = middle + 1;
            } else {
                return true;
            }
        }
        return false;
    }

    Break breakClass(char32_t c)
    {
        // CR and LF are tested before the control test, which would otherwise take them because
        // they are below 0x20.
        if (c == '\r') return Break::cr;
        if (c == '\n') return Break::lf;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x200B || (c >= 0x200E && c <= 0x200F)
            || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF
            || (c >= 0xFFF0 && c <= 0xFFFB)) {
            return Break::control;
        }
        // 0x200D lies outside the control ranges above (200B, 200E to 200F), so it reaches this
        // test.
        if (c == 0x200D) return Break::zwj;
        if (c >= 0x1F1E6 && c <= 0x1F1FF) return Break::regional;
        if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return Break::l;
        if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return Break::v;
        if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return Break::t;
        // Hangul syllables come in blocks of 28: the first of each block has no final consonant
        // (LV), and the rest have one (LVT). AC00 is LV and AC01 is LVT.
        if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? Break::lv : Break::lvt;
        // Extend is tested first, so the emoji modifiers count as extend.
        if (inRanges(extendRanges, c)) return Break::extend;
        if (inRanges(pictographicRanges, c)) return Break::pictographic;
        return Break::other;
    }

} // namespace

std::size_t userPerceivedLength(std::string_view text)
{
    std::size_t count = 0;
    std::size_t at = 0;
    // The value is unused, since first forces a boundary at the first code point. Empty text gives
    // 0.
    Break previous = Break::control;
    bool first = true;
    // True only right after a ZWJ that followed a pictographic character and any extends.
    bool pictographicRun = false; // pictographic, then Extend*, then ZWJ
    bool afterPictographic = false;
    std::size_t regionalCount = 0;
    while (at < text.size()) {
        const UTF8::CodePoint cp = UTF8::decodeAt(text, at);
        at += cp.length;
        const Break current = breakClass(cp.value);
        bool boundary = true;
        if (!first) {
            if (previous == Break::cr && current == Break::lf) {
                boundary = false;
            } else if (previous == Break::cr || previous == Break::lf || previous == Break::control
                || current == Break::cr || current == Break::lf || current == Break::control) {
                boundary = true;
            } else if (previous == Break::l
                && (current == Break::l || current == Break::v || current == Break::lv || current == Break::lvt)) {
                boundary = false;
            } else if ((previous == Break::lv || previous == Break::v)
                && (current == Break::v || current == Break::t)) {
                boundary = false;
            } else if ((previous == Break::lvt || previous == Break::t) && current == Break::t) {
                boundary = false;
            } else if (current == Break::extend || current == Break::zwj) {
                boundary = false;
            } else if (previous == Break::zwj && current == Break::pictographic && pictographicRun) {
                boundary = false;
            } else if (previous == Break::regional && current == Break::regional && regionalCount % 2 == 1) {
                boundary = false;
            }
        }
        if (boundary) ++count;

        // State for the emoji and flag rules.
        if (current == Break::pictographic) {
            afterPictographic = true;
            // A new pictographic character ends any run; only a following ZWJ re-arms it.
            pictographicRun = false;
        } else if (current == Break::extend) {
            // keeps afterPictographic
        } else if (current == Break::zwj) {
            // A ZWJ arms the join only when a pictographic character, possibly followed by
            // extends, came before it.
            pictographicRun = afterPictographic;
            afterPictographic = false;
        } else {
            afterPictographic = false;
            pictographicRun = false;
        }
        // Any other class ends the run of regional indicators.
        regionalCount = current == Break::regional ? regionalCount + 1 : 0;
        previous = current;
        first = false;
    }
    return count;
}

} // namespace DudiVed::UTF8
