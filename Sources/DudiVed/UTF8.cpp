/*
 * Validates and decodes UTF-8 against its well-formed ranges, skipping runs of ASCII a word at a
 * time. sequenceLength holds the ranges, and isValid, decode and decodeAt all ask it how long the
 * sequence at a position is. decode also uses the bad-prefix length it reports, so each maximal
 * invalid subpart becomes one U+FFFD. Trimming and excerpt build on decodeAt, which turns an
 * invalid byte into U+FFFD of length 1, so they always advance and never fail.
 */
#include "DudiVed/UTF8.h"

#include <cstring>

namespace DudiVed::UTF8 {

namespace {

    // Length of the valid sequence that starts at bytes[i], or 0 when the bytes
    // there do not start one (Unicode's "maximal subpart" rules).
    std::size_t sequenceLength(std::span<const std::uint8_t> bytes, std::size_t i, std::size_t& invalidLength)
    {
        const std::uint8_t b0 = bytes[i];
        const std::size_t left = bytes.size() - i;
        // invalidLength counts the lead byte plus each continuation accepted before the failure:
        // for E1 80 41 it ends at 2, so E1 80 become one U+FFFD and 41 is read again as 'A'.
        invalidLength = 1;
        if (b0 < 0x80) return 1;
        std::size_t need;
        std::uint8_t lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only encode code points below 0x80 (overlong
        // forms), and 80..BF and F5..FF cannot start a sequence.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 3;
            // Only the first continuation byte gets a narrowed range. E0 needs A0..BF (no overlong
            // forms) and ED needs 80..9F (no surrogates U+D800..DFFF). F0 needs 90..BF and F4
            // needs 80..8F, so nothing lies above U+10FFFF.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return 0;
        }
        for (std::size_t k = 1; k < need; ++k) {
            // A sequence cut off by the end of the input is invalid, with invalidLength covering
            // the bytes that were there.
            if (k >= left) return 0;
            const std::uint8_t b = bytes[i + k];
            const std::uint8_t l = k == 1 ? lo : 0x80;
            const std::uint8_t h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) return 0;
            invalidLength = k + 1;
        }
        return need;
    }

    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }

    // memcpy reads eight bytes at any alignment without breaking aliasing rules; callers check
    // that eight bytes remain.
    std::uint64_t loadWord(const std::uint8_t* p)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    // A byte is ASCII exactly when its top bit is clear, so a word masked by this is zero only if
    // all eight bytes are ASCII.
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;

} // namespace

bool isValid(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Runs of ASCII are passed over four words, then a word, at a time.
        while (n - i >= 32) {
            const std::uint8_t* p = bytes.data() + i;
            // OR-ing four words tests 32 bytes with one branch; a break leaves i at the start of
            // the block that holds a non-ASCII byte.
            if ((loadWord(p) | loadWord(p + 8) | loadWord(p + 16) | loadWord(p + 24)) & highBits) break;
            i += 32;
        }
        while (n - i >= 8 && !(loadWord(bytes.data() + i) & highBits))
            i += 8;
        if (i == n) break;
        // The word loops stop at a word with a non-ASCII byte or when fewer than eight bytes are
        // left, so the ASCII bytes before it are stepped over one at a time.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad;
        const std::size_t len = sequenceLength(bytes, i, bad);
        // Any invalid or truncated sequence makes the whole input invalid.
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string decode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    const std::size_t n = bytes.size();
    // Fast path: plain ASCII or valid text is copied in one go.
    if (isValid(bytes)) {
        out.assign(reinterpret_cast<const char*>(bytes.data()), n);
        return out;
    }
    // Each bad byte or bad run grows into three bytes of U+FFFD, so the output can outgrow n; the
    // reserve is only a starting size.
    out.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        std::size_t bad;
        const std::size_t len = sequenceLength(bytes, i, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // bad is at least 1, so the loop always advances, and a bad run of several bytes takes
            // a single replacement.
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
    // Requires at < text.size(): text[at] is read unchecked.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return { lead, 1 };
    std::size_t bad;
    const std::size_t length = sequenceLength(bytesOf(text), at, bad);
    // An invalid position yields U+FFFD of length 1, so callers step over a single byte and
    // resynchronise at the next.
    if (length == 0) return { 0xFFFD, 1 };
    // 0x7F >> length keeps the lead byte's payload bits: 5 for two bytes, 4 for three, 3 for four.
    // Example C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return { value, length };
}

std::size_t previousStart(std::string_view text, std::size_t begin, std::size_t end)
{
    // Needs end > begin. Steps back over continuation bytes (10xxxxxx) but never before begin,
    // which is returned when only continuation bytes lie in between.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

void append(std::string& out, char32_t c)
{
    // Example U+20AC gives E2 82 AC: the lead byte carries the top 4 bits, then two groups of 6
    // bits each follow under a 10 prefix.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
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

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Space, tab, no-break space and the other Unicode spaces, with every line break left out.
bool isSpaceOrTab(char32_t c) { return isWhitespace(c) && !isLineBreak(c); }

// Decodes forward from the front and backward from the back through previousStart. An invalid byte
// decodes to U+FFFD, which none of the predicates here drop, so trimming stops at it. The result
// views text, so text must outlive it.
std::string_view trimmed(std::string_view text, bool (*drop)(char32_t))
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decodeAt(text, begin);
        if (!drop(cp.value)) break;
        begin += cp.length;
    }
    std::size_t end = text.size();
    // end > begin keeps the back scan from crossing what the front scan kept; text that is all
    // dropped ends with begin == end and an empty view.
    while (end > begin) {
        const std::size_t start = previousStart(text, begin, end);
        if (!drop(decodeAt(text, start).value)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string trimWhitespace(const std::string& text) { return std::string(trimmed(text, isWhitespace)); }

std::string excerpt(std::string_view bytes, std::size_t maximumCharacters)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // The ellipsis is added only when input remains past the limit: with a limit of 3, "abcd"
        // gives "abc…" but "abc" gives "abc".
        if (characters == maximumCharacters) {
            out += "\u2026";
            break;
        }
        const CodePoint cp = decodeAt(bytes, at);
        // A lead byte of 0x80 or more with length 1 tells an invalid byte apart from a real
        // U+FFFD, which is three bytes long.
        const bool invalid = cp.length == 1 && static_cast<unsigned char>(bytes[at]) >= 0x80;
        const char32_t c = cp.value;
        // This test comes before the line-break test, so U+0085 shows as \x85; C1 code points
        // print their value, not their two UTF-8 bytes.
        if (invalid || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            const auto byte = invalid ? static_cast<unsigned char>(bytes[at]) : static_cast<unsigned char>(c);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        } else if (isLineBreak(c) || c == 0xFEFF || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2066 && c <= 0x2069)) {
            out += "\\u{";
            // Every character on this branch is below U+10000, so four hex digits suffice.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(c >> shift) & 0xF];
            out += '}';
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out.append(bytes.substr(at, cp.length));
        }
        at += cp.length;
        ++characters;
    }
    return out;
}

} // namespace DudiVed::UTF8
