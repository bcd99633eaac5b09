#include "DudiVed/UTF8.h"

namespace DudiVed::UTF8 {

namespace {

    // Length of the valid sequence that starts at bytes[i], or 0 when the bytes
    // there do not start one (Unicode's "maximal subpart" rules).
    std::size_t sequenceLength(std::span<const std::uint8_t> bytes, std::size_t i, std::size_t& invalidLength)
    {
        const std::uint8_t b0 = bytes[i];
        const std::size_t left = bytes.size() - i;
        invalidLength = 1;
        if (b0 < 0x80) return 1;
        std::size_t need;
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 3;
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
            if (k >= left) return 0;
            const std::uint8_t b = bytes[i + k];
            const std::uint8_t l = k == 1 ? lo : 0x80;
            const std::uint8_t h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) return 0;
            invalidLength = k + 1;
        }
        return need;
    }

    bool isSpace(std::uint32_t c)
    {
        return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680
            || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    // The code point at byte i of valid UTF-8 text, and its length in bytes.
    std::uint32_t decodeAt(const std::string& s, std::size_t i, std::size_t& length)
    {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            length = 1;
            return b0;
        }
        const int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
        std::uint32_t c = b0 & (0x3F >> extra);
        length = 1 + static_cast<std::size_t>(extra);
        for (int k = 1; k <= extra && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        return c;
    }

} // namespace

bool isValid(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad;
        const std::size_t len = sequenceLength(bytes, i, bad);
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
    out.reserve(n + 8);
    std::size_t i = 0;
    while (i < n) {
        std::size_t bad;
        const std::size_t len = sequenceLength(bytes, i, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
            i += len;
        }
    }
    return out;
}

// Removes white space and line breaks (Unicode's) from both ends of valid
// UTF-8 text.
std::string trimWhitespace(const std::string& text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len;
        if (!isSpace(decodeAt(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t len;
        if (!isSpace(decodeAt(text, start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace DudiVed::UTF8
