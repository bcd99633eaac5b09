/*
 * Turns PPD bytes into UTF-8 text. named and declared pick a Charset from the first
 * *LanguageEncoding line; appendDecoded then maps ISO Latin-1 and Windows ANSI byte by byte here,
 * checks UTF-8, and hands the other sets to iconv under their glibc names, falling back to Latin-1
 * when iconv does not know the name. decodeHex walks a translation string and sends each "<..>"
 * run through the same appendDecoded with stopAtInvalid set, so one failing run ends the whole
 * text.
 */
#include "DudiVed/Base/PPDEncoding.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/UTF8.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>

namespace DudiVed::PPDEncoding {

namespace {

    // Windows code page 1252 for 0x80-0x9F; the rest is ISO Latin-1. Unassigned
    // positions keep their Latin-1 (C1 control) meaning.
    constexpr std::array<char16_t, 32> windows1252 { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

    constexpr std::string_view replacement = "\xEF\xBF\xBD";

    // ASCII bytes are copied as they are; any other byte becomes the code point of the same value
    // (0xE9 gives U+00E9, two UTF-8 bytes), except 0x80 to 0x9F in Windows ANSI, which come from
    // the table.
    void appendSingleByte(std::string& out, std::string_view bytes, bool windowsANSI)
    {
        for (const char byte : bytes) {
            char32_t c = static_cast<unsigned char>(byte);
            if (c < 0x80) {
                out += byte;
                continue;
            }
            // c lies in 0x80 to 0x9F here, so the index runs from 0 to 31 and stays within the 32
            // entries.
            if (windowsANSI && c < 0xA0) c = windows1252[c - 0x80];
            UTF8::append(out, c);
        }
    }

    // The name glibc's iconv knows the character set by, for those that are
    // not converted here.
    const char* iconvName(Charset charset)
    {
        switch (charset) {
        case Charset::isoLatin2:
            return "ISO-8859-2";
        case Charset::isoLatin5:
            return "ISO-8859-5";
        case Charset::macStandard:
            return "MACINTOSH";
        case Charset::jis83RKSJ:
            return "SHIFT_JISX0213";
        case Charset::isoLatin1:
        case Charset::windowsANSI:
        case Charset::utf8:
            break;
        }
        return nullptr;
    }

    struct IconvCloser {
        void operator()(iconv_t converter) const { iconv_close(converter); }
    };

    enum class Conversion { complete, stopped, unknownCharset };

    // Converts with iconv. An invalid or incomplete sequence becomes U+FFFD and
    // conversion goes on after its first byte, unless `stopAtInvalid`.
    Conversion appendConverted(std::string& out, std::string_view bytes, const char* name, bool stopAtInvalid)
    {
        // The target comes first: the bytes are converted from `name` into UTF-8.
        iconv_t opened = iconv_open("UTF-8", name);
        // iconv_open fails with (iconv_t)-1.
        if (reinterpret_cast<std::intptr_t>(opened) == -1) return Conversion::unknownCharset;
        // Closes the converter on every return, early ones included.
        const std::unique_ptr<void, IconvCloser> converter(opened);
        // iconv's interface takes a non-const input pointer; `in` and `inLeft` advance as bytes
        // are consumed.
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        std::array<char, 4096> buffer;
        // Each call fills at most the 4096-byte buffer, and its output is appended before any
        // error is looked at, so nothing converted is lost.
        while (inLeft > 0) {
            char* outPointer = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPointer, &outLeft);
            out.append(buffer.data(), static_cast<std::size_t>(outPointer - buffer.data()));
            // A result other than -1 means iconv consumed all the input, ending the loop; E2BIG
            // only means the buffer is full, so the loop goes on with an empty one. Any other
            // error skips one byte after appending `replacement`.
            if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            if (stopAtInvalid) return Conversion::stopped;
            out += replacement;
            ++in;
            --inLeft;
        }
        return Conversion::complete;
    }

    // False when `stopAtInvalid` ended the conversion early.
    bool appendDecoded(std::string& out, std::string_view bytes, Charset charset, bool stopAtInvalid)
    {
        switch (charset) {
        case Charset::isoLatin1:
        case Charset::windowsANSI:
            appendSingleByte(out, bytes, charset == Charset::windowsANSI);
            return true;
        case Charset::utf8:
            // Invalid UTF-8 in a whole file is read entirely as Latin-1 ("Caf\xE9" gives "Café"),
            // while a hex run goes through UTF8::decode, which the header says turns invalid bytes
            // into U+FFFD.
            if (UTF8::isValid(bytes)) {
                out += bytes;
            } else if (stopAtInvalid) {
                out += UTF8::decode(bytes);
            } else {
                appendSingleByte(out, bytes, false);
            }
            return true;
        default:
            break;
        }
        // Only the four iconv sets get here, so iconvName never returns nullptr on this line.
        switch (appendConverted(out, bytes, iconvName(charset), stopAtInvalid)) {
        case Conversion::complete:
            return true;
        case Conversion::stopped:
            return false;
        case Conversion::unknownCharset:
            break;
        }
        // A set iconv does not know is read as ISO Latin-1.
        appendSingleByte(out, bytes, false);
        return true;
    }

    // Strips any number of quotes at each end on its own, so an unbalanced `"ISOLatin1` is also
    // accepted.
    std::string_view unquoted(std::string_view text)
    {
        while (!text.empty() && text.front() == '"')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        return text;
    }

    std::string_view withoutBlanks(std::string_view text)
    {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

} // namespace

Charset named(std::string_view languageEncoding)
{
    // Blanks are trimmed before quotes, so blanks inside quotes stay: `" WindowsANSI"` keeps its
    // leading space, matches no name and gives utf8.
    const std::string_view name = unquoted(withoutBlanks(languageEncoding));
    // An absent or empty value reads as ISO Latin-1.
    if (name.empty() || ASCII::equalIgnoringCase(name, "ISOLatin1")) return Charset::isoLatin1;
    if (ASCII::equalIgnoringCase(name, "WindowsANSI")) return Charset::windowsANSI;
    if (ASCII::equalIgnoringCase(name, "ISOLatin2")) return Charset::isoLatin2;
    if (ASCII::equalIgnoringCase(name, "ISOLatin5")) return Charset::isoLatin5;
    if (ASCII::equalIgnoringCase(name, "MacStandard")) return Charset::macStandard;
    if (ASCII::equalIgnoringCase(name, "JIS83-RKSJ")) return Charset::jis83RKSJ;
    // Any unknown name falls to utf8, and decode then reads its invalid bytes as Latin-1.
    return Charset::utf8;
}

std::string_view declared(std::string_view content)
{
    constexpr std::string_view key = "*LanguageEncoding:";
    std::size_t at = 0;
    while ((at = content.find(key, at)) != std::string_view::npos) {
        // Only a key at the start of a line counts; a match elsewhere is passed over and the
        // search goes on after it.
        if (at == 0 || content[at - 1] == '\n' || content[at - 1] == '\r') {
            const std::size_t start = at + key.size();
            std::size_t stop = content.find_first_of("\r\n", start);
            if (stop == std::string_view::npos) stop = content.size();
            // The result is a view into `content` and is valid only while those bytes are.
            return unquoted(withoutBlanks(content.substr(start, stop - start)));
        }
        at += key.size();
    }
    return {};
}

std::string decode(std::string_view bytes, Charset charset)
{
    std::string text;
    // One eighth more room, since bytes above ASCII grow to two or three bytes in UTF-8.
    text.reserve(bytes.size() + bytes.size() / 8);
    appendDecoded(text, bytes, charset, false);
    return text;
}

bool hasHex(std::string_view text)
{
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (at + 1 < text.size() && ASCII::hexDigitValue(text[at + 1]) >= 0) return true;
    return false;
}

std::string decodeHex(std::string_view text, Charset charset)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // A "<" that starts no hex digits is copied as it is; bytes outside hex runs are copied
        // byte for byte, not converted.
        if (text[at] != '<' || at + 1 == text.size() || ASCII::hexDigitValue(text[at + 1]) < 0) {
            out += text[at++];
            continue;
        }
        std::string bytes;
        ++at;
        // "<E9A>" gives the byte 0xE9: the pair E and 9 is read, then A finds no partner and is
        // dropped, and the '>' after it is skipped.
        while (at < text.size() && ASCII::hexDigitValue(text[at]) >= 0) {
            const int high = ASCII::hexDigitValue(text[at++]);
            if (at == text.size() || ASCII::hexDigitValue(text[at]) < 0) break;
            bytes += static_cast<char>(high << 4 | ASCII::hexDigitValue(text[at++]));
        }
        while (at < text.size() && text[at] != '>')
            ++at;
        while (at < text.size() && text[at] == '>')
            ++at;
        // libcups stops converting at a zero byte or at a sequence that its
        // character set does not hold.
        const std::size_t zero = bytes.find('\0');
        // With no zero byte, substr(0, npos) takes every byte; a zero byte or a failed conversion
        // ends the text, and the rest of the string is dropped.
        if (!appendDecoded(out, std::string_view(bytes).substr(0, zero), charset, true) || zero != std::string::npos)
            break;
    }
    return out;
}

std::string decode(std::string_view bytes)
{
    // Valid UTF-8 wins over any declared set: a Latin-1 file of ASCII bytes alone is valid UTF-8
    // and comes back unchanged.
    if (UTF8::isValid(bytes)) return std::string(bytes);
    return decode(bytes, named(declared(bytes)));
}

} // namespace DudiVed::PPDEncoding
