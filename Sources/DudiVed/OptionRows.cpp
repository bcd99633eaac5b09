// Option rows and their controls: how an option is edited, what a typed text
// stands for, and the validation messages and hints of typed fields.
#include "DudiVed/OptionRows.h"
#include "DudiVed/ASCII.h"
#include "DudiVed/JobDefaults.h"
#include "DudiVed/NumberText.h"
#include "DudiVed/OptionEncoding.h"
#include "DudiVed/UTF8.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace DudiVed {

namespace {

    // --- Numbers ---------------------------------------------------------------

    // The whole text read as a double, locale-independently (the process locale
    // may be a user's). Accepts what strtod accepts in the C locale, but no
    // leading white space and nothing after the number.
    std::optional<double> readReal(std::string_view text)
    {
        // Empty text reads as no number, before any parsing starts.
        if (text.empty()) return std::nullopt;
        const unsigned char first = static_cast<unsigned char>(text.front());
        // strtod would skip leading white space (space and '\t' through '\r'), so text starting
        // with it is turned away here to keep " 5" from passing as 5.
        if (first == ' ' || (first >= '\t' && first <= '\r')) return std::nullopt;
        // The C locale is created once, on the first call, and reused afterwards, so '.' is always
        // the decimal point whatever locale the process has set.
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // strtod_l needs a NUL-terminated string, and a string_view need not end in one, so the
        // text is copied first.
        const std::string copy(text);
        char* end = nullptr;
        const double value = ::strtod_l(copy.c_str(), &end, cLocale);
        // An end at the start means nothing was read; an end short of the size means characters
        // follow the number, as in "1.5x", where reading stops before the 'x'.
        if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
        return value;
    }

    // Truncates toward zero when the double is finite and fits an int64: 8.9 gives 8 and -2.5
    // gives -2; infinity, NaN and anything out of range give nullopt.
    std::optional<std::int64_t> wholeNumber(double value)
    {
        if (!std::isfinite(value)) return std::nullopt;
        // -2^63 is allowed and 2^63 is not, because both are exact doubles at the int64 limits, so
        // the cast below cannot overflow.
        if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }

    // The shortest decimal form that reads back as the same number; "inf",
    // "nan" and exponent forms where they apply.
    std::string generalNumber(double value)
    {
        char buffer[64];
        // to_chars with no format or precision writes the shortest text that reads back as the
        // same double, and 64 bytes hold any such form.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, result.ptr);
    }

    // A bound as written in messages and hints.
    std::string boundText(const std::optional<double>& bound)
    {
        // A missing bound shows as an ellipsis, so a field with only a maximum of 10 reads "… to
        // 10".
        if (!bound) return "\u2026";
        // A bound with no fraction drops it: 5.0 gives "5", while 2.5 fails the round trip and
        // falls through to "2.5".
        if (const auto whole = wholeNumber(*bound); whole && static_cast<double>(*whole) == *bound) {
            return NumberText::decimal(*whole);
        }
        return generalNumber(*bound);
    }

    // A bound truncated toward zero, for character counts.
    std::string truncatedText(double bound)
    {
        // Unlike boundText, a fraction is cut off rather than shown, so a maximum of 8.7
        // characters reads "8"; a non-finite or out-of-range bound keeps its general form.
        if (const auto whole = wholeNumber(bound)) return NumberText::decimal(*whole);
        return generalNumber(bound);
    }

    // Only spaces and tabs are trimmed, and only at the end; other trailing white space stays in
    // the value.
    std::string_view withoutTrailingBlanks(std::string_view text)
    {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    }

    // --- User-perceived characters ---------------------------------------------

    enum class Break { other, cr, lf, control, extend, zwj, regional, l, v, t, lv, lvt, pictographic };

    // Both ends are inclusive, and each table keeps its ranges ascending and non-overlapping,
    // which the binary search in inRanges relies on.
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

    // Code points that can start an emoji sequence, kept in the same ascending, non-overlapping
    // order so inRanges can binary-search them.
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

    // Binary search over the half-open index range [low, high): a code point below the middle
    // range moves high down, one above it moves low up, and one inside it is a hit.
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

    // The first test that matches wins, so CR, LF and the listed control and format code points
    // are classed before the other ranges or the two tables are looked at.
    Break breakClass(char32_t c)
    {
        if (c == '\r') return Break::cr;
        if (c == '\n') return Break::lf;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x200B || (c >= 0x200E && c <= 0x200F)
            || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF
            || (c >= 0xFFF0 && c <= 0xFFFB)) {
            return Break::control;
        }
        if (c == 0x200D) return Break::zwj;
        if (c >= 0x1F1E6 && c <= 0x1F1FF) return Break::regional;
        if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return Break::l;
        if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return Break::v;
        if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return Break::t;
        // In this range the offset from its first code point picks the class: an offset that is a
        // multiple of 28 is lv, and any other is lvt, so the first code point is lv and the next
        // one is lvt.
        if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? Break::lv : Break::lvt;
        if (inRanges(extendRanges, c)) return Break::extend;
        if (inRanges(pictographicRanges, c)) return Break::pictographic;
        return Break::other;
    }

} // namespace

// Decodes one code point at a time, classes it, and counts one more character whenever the pair
// (previous class, current class) is a boundary. "e" followed by a combining accent counts 1, CR
// LF counts 1, and "ab" counts 2.
std::size_t userPerceivedLength(std::string_view text)
{
    std::size_t count = 0;
    std::size_t at = 0;
    // This starting value is never compared, because `first` makes the first code point a boundary
    // no matter what.
    Break previous = Break::control;
    bool first = true;
    bool pictographicRun = false; // pictographic, then Extend*, then ZWJ
    // True while everything since the last pictographic code point has been extend; a ZWJ in that
    // state opens a run.
    bool afterPictographic = false;
    std::size_t regionalCount = 0;
    while (at < text.size()) {
        // decodeAt gives the code point and its length in bytes; the loop moves forward by that
        // length.
        const UTF8::CodePoint cp = UTF8::decodeAt(text, at);
        at += cp.length;
        const Break current = breakClass(cp.value);
        bool boundary = true;
        // The first code point always starts a character, so non-empty text counts at least 1, and
        // empty text returns 0.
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
            pictographicRun = false;
        } else if (current == Break::extend) {
            // keeps afterPictographic
        } else if (current == Break::zwj) {
            // A ZWJ opens a run only if a pictographic code point came before it, with nothing but
            // extends in between.
            pictographicRun = afterPictographic;
            afterPictographic = false;
        } else {
            afterPictographic = false;
            pictographicRun = false;
        }
        // Any other class resets the count, so a new row of regional code points pairs up from its
        // own start.
        regionalCount = current == Break::regional ? regionalCount + 1 : 0;
        previous = current;
        first = false;
    }
    return count;
}

// --- Secrets and PPD limits ----------------------------------------------------

const PPD::Option* findOptionIgnoringCase(const PPD& ppd, std::string_view keyword)
{
    // The exact lookup comes first; the ASCII case-insensitive scan runs only when it finds
    // nothing, and the first option that matches in that scan is returned.
    if (const PPD::Option* exact = ppd.findOption(keyword)) return exact;
    for (const auto& option : ppd.options()) {
        if (ASCII::equalIgnoringCase(option.keyword, keyword)) return &option;
    }
    return nullptr;
}

bool isSecretOption(const PPD* ppd, std::string_view keyword)
{
    // Without a PPD, or when the option is unknown, nothing counts as secret.
    if (!ppd) return false;
    const PPD::Option* option = findOptionIgnoringCase(*ppd, keyword);
    if (!option) return false;
    // One passcode or password parameter is enough to make the whole option secret.
    for (const auto& parameter : option->customParameters) {
        const auto kind = CustomField::kindFromRaw(parameter.type);
        if (kind == CustomField::Kind::passcode || kind == CustomField::Kind::password) return true;
    }
    return false;
}

bool isSecretValue(const PPD* ppd, std::string_view keyword, std::string_view value)
{
    if (!isSecretOption(ppd, keyword)) return false;
    const auto& choices = findOptionIgnoringCase(*ppd, keyword)->choices;
    // A listed choice stays visible even on a secret option; only a value that is not one of its
    // choices, that is custom text, counts as secret.
    return std::find(choices.begin(), choices.end(), value) == choices.end();
}

std::size_t defaultValueByteLimit(std::string_view keyword)
{
    // cupsd refuses to load a PPD with a line longer than 255 bytes, and
    // libcups keeps only the first 40 bytes of a default for every job.
    constexpr std::size_t lineLimit = 255;
    // The fixed part of a PPD Default line: for a keyword of 6 bytes it is 8 + 6 + 2 = 16, which
    // leaves 255 − 16 = 239 bytes for the value.
    const std::size_t fixed = std::string_view("*Default").size() + keyword.size() + std::string_view(": ").size();
    // The result is the smaller of the job limit and the space left on the line; a keyword so long
    // that the fixed part reaches 255 gives 0.
    return std::min(JobDefaults::defaultValueBytes, fixed < lineLimit ? lineLimit - fixed : 0);
}

std::size_t customTextByteLimit(std::string_view keyword)
{
    const std::size_t limit = defaultValueByteLimit(keyword);
    // The custom prefix comes before the typed text inside the limit, so it is taken off; a limit
    // no larger than the prefix leaves 0.
    const std::size_t prefix = OptionEncoding::customPrefix.size();
    return limit > prefix ? limit - prefix : 0;
}

std::string tooLongForJobs(std::size_t bytes, std::string_view text)
{
    // ASCII text uses one byte per character, so only then can the message speak of characters
    // rather than bytes.
    const bool ascii
        = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return "At most " + NumberText::decimal(bytes) + (ascii ? " characters" : " bytes of UTF-8");
}

// --- CustomField -------------------------------------------------------------

std::string_view CustomField::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::string:
        return "string";
    case Kind::passcode:
        return "passcode";
    case Kind::password:
        return "password";
    case Kind::integer:
        return "int";
    case Kind::real:
        return "real";
    }
    // Reached only for a value outside the listed enumerators; it falls back to "string".
    return "string";
}

std::optional<CustomField::Kind> CustomField::kindFromRaw(std::string_view raw)
{
    // The match is exact and case-sensitive, so a type such as "points" or "curve" gives nullopt.
    for (const Kind kind : { Kind::string, Kind::passcode, Kind::password, Kind::integer, Kind::real }) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

std::optional<CustomField> CustomField::fromParameter(
    const PPD::CustomParameter& parameter, std::vector<std::string> choices)
{
    const auto kind = kindFromRaw(parameter.type);
    // A parameter of a type kindFromRaw does not know gives no field at all, and OptionControl::of
    // then falls back to a picker.
    if (!kind) return std::nullopt;
    CustomField field;
    field.kind = *kind;
    field.parameterName = parameter.name;
    // A bound that is empty or does not read as a whole number leaves that side open.
    field.minimum = readReal(parameter.minimum);
    field.maximum = readReal(parameter.maximum);
    field.choices = std::move(choices);
    return field;
}

std::string CustomField::valueFromText(std::string_view text) const
{
    // Empty text stands for the option's first choice, or "None" when it has no choices, and never
    // for custom text.
    if (text.empty()) return choices.empty() ? std::string("None") : choices.front();
    // Text that exactly matches a choice is sent as that choice; any other text becomes custom, so
    // "abc  " becomes the prefix followed by "abc".
    for (const auto& choice : choices) {
        if (choice == text) return choice;
    }
    // A job gets the custom text without trailing blanks: lpadmin and the
    // PPD reader drop them.
    return std::string(OptionEncoding::customPrefix) + std::string(withoutTrailingBlanks(text));
}

std::string CustomField::textFromValue(const std::optional<std::string>& value) const
{
    // The reverse of valueFromText: it gives the text to show in the field for a stored value, and
    // no value shows as empty.
    if (!value) return {};
    // A custom value shows without its prefix, so the prefix followed by "abc" shows as "abc".
    if (value->starts_with(OptionEncoding::customPrefix)) return value->substr(OptionEncoding::customPrefix.size());
    if (isNumeric()) {
        // The first choice is what empty text maps to, so it shows as an empty field rather than
        // as its keyword.
        if (!choices.empty() && *value == choices.front()) return {};
        return *value;
    }
    // On a non-numeric field, a value that is a choice rather than custom text shows as empty.
    return {};
}

std::optional<std::string> CustomField::validationError(std::string_view text) const
{
    // Empty text and any listed choice are always accepted, before any check for the field's kind
    // runs.
    if (text.empty()) return std::nullopt;
    for (const auto& choice : choices) {
        if (choice == text) return std::nullopt;
    }

    const auto lengthCheck = [&]() -> std::optional<std::string> {
        // Counts characters as a reader sees them, so an accented letter typed as two code points
        // counts 1. With a minimum of 4, a text of 3 characters gives "At least 4 characters", and
        // a maximum of 8.5 reads "At most 8".
        const auto n = static_cast<double>(userPerceivedLength(text));
        if (minimum && n < *minimum) return "At least " + truncatedText(*minimum) + " characters";
        if (maximum && n > *maximum) return "At most " + truncatedText(*maximum) + " characters";
        return std::nullopt;
    };
    const auto rangeCheck = [&](double v) -> std::optional<std::string> {
        if ((minimum && v < *minimum) || (maximum && v > *maximum)) {
            // With bounds 1 and 100, a value of 150 gives "1 to 100"; with no minimum it gives "…
            // to 100".
            return boundText(minimum) + " to " + boundText(maximum);
        }
        return std::nullopt;
    };
    // lpadmin writes a text value into the PPD as it stands: a double quote
    // or a line break there breaks the option's Default line for good.
    const auto breaksPPD = [&]() {
        // Walks code points rather than bytes, so a line break longer than one byte is found as
        // well.
        for (std::size_t at = 0; at < text.size();) {
            const UTF8::CodePoint cp = UTF8::decodeAt(text, at);
            at += cp.length;
            if (cp.value == '"' || UTF8::isLineBreak(cp.value)) return true;
        }
        return false;
    };
    const bool holdsControl
        = std::any_of(text.begin(), text.end(), [](char c) { return ASCII::isControl(static_cast<unsigned char>(c)); });

    // What a job gets: libcups keeps only the first bytes of the default.
    const auto byteCheck = [&]() -> std::optional<std::string> {
        // The limit counts bytes, so non-ASCII text reaches it with fewer characters than it has
        // bytes.
        if (byteLimit && text.size() > *byteLimit) return tooLongForJobs(*byteLimit, text);
        return std::nullopt;
    };

    // A length or range error wins; the byte limit is checked only after those pass.
    std::optional<std::string> error;
    switch (kind) {
    case Kind::passcode:
        // Every byte must be an ASCII digit, so any non-ASCII text fails here before its length is
        // checked.
        for (const char c : text) {
            if (c < '0' || c > '9') return "Digits only";
        }
        error = lengthCheck();
        break;
    case Kind::string:
    case Kind::password:
        // Quotes and line breaks are checked first, so text holding a line break gets this message
        // rather than the control-character one.
        if (breaksPPD()) return "No double quotes or line breaks";
        if (holdsControl) return std::string(noControlCharacters);
        error = lengthCheck();
        break;
    case Kind::integer: {
        const auto number = NumberText::integer(text);
        // Text that NumberText::integer does not accept is refused before the range check.
        if (!number) return "Whole number";
        error = rangeCheck(static_cast<double>(*number));
        break;
    }
    case Kind::real: {
        // libcups reads "nan", "inf" and "0x2" as 0: only plain decimals.
        const auto number = JobDefaults::isPlainDecimal(text) ? readReal(text) : std::nullopt;
        // Text that isPlainDecimal rejects never reaches readReal, so "1e3x" and "0x2" are refused
        // here.
        if (!number) return "Number";
        error = rangeCheck(*number);
        break;
    }
    }
    if (error) return error;
    return byteCheck();
}

std::string CustomField::hint() const
{
    switch (kind) {
    case Kind::passcode:
        // A passcode with bounds 4 and 8 reads "4–8 digits"; if either bound is missing the hint
        // is just "Digits".
        if (minimum && maximum) return truncatedText(*minimum) + "\u2013" + truncatedText(*maximum) + " digits";
        return "Digits";
    case Kind::integer:
    case Kind::real:
        return boundText(minimum) + " to " + boundText(maximum);
    case Kind::string:
    case Kind::password:
        // The byte limit shows when it is tighter than the maximum, or when there is no maximum: a
        // limit of 32 and a maximum of 64 give "Up to 32 characters".
        if (byteLimit && (!maximum || *maximum > static_cast<double>(*byteLimit)))
            return "Up to " + NumberText::decimal(*byteLimit) + " characters";
        if (maximum) return "Up to " + truncatedText(*maximum) + " characters";
        return "Text";
    }
    return "Text";
}

// --- OptionControl, OptionRow --------------------------------------------------

OptionControl OptionControl::of(const PPD::Option& option)
{
    // A toggle needs a boolean option with exactly two choices that match "True" and "False"
    // ignoring case; on and off keep the PPD's own spelling of them.
    if (option.uiType == PPD::UIType::boolean && option.choices.size() == 2) {
        const std::string* on = nullptr;
        const std::string* off = nullptr;
        for (const auto& choice : option.choices) {
            if (!on && ASCII::equalIgnoringCase(choice, "True")) on = &choice;
            if (!off && ASCII::equalIgnoringCase(choice, "False")) off = &choice;
        }
        if (on && off) return toggle(*on, *off);
    }
    // A typed field needs exactly one custom parameter and at most one choice; anything else
    // becomes a picker.
    if (option.customParameters.size() == 1 && option.choices.size() < 2) {
        if (auto field = CustomField::fromParameter(option.customParameters.front(), option.choices)) {
            // The byte limit follows from the option's keyword and is attached only here, so
            // fields built straight from fromParameter have no byte limit.
            field->byteLimit = customTextByteLimit(option.keyword);
            return OptionControl::field(std::move(*field));
        }
    }
    return picker(option.choiceList);
}

const CustomField* OptionControl::customField() const
{
    // Controls of any other kind give null, which later callers take to mean the row has no typed
    // field.
    const auto* field = as<Field>();
    return field ? &field->field : nullptr;
}

bool OptionRow::isSecret() const
{
    // A row without a typed field is never secret.
    const CustomField* field = control.customField();
    return field && field->isSecret();
}

std::optional<std::string> OptionRow::valueFromText(std::string_view text) const
{
    const CustomField* field = control.customField();
    // Without a field there is no typed text to turn into a value.
    if (!field) return std::nullopt;
    // Rows from the PPD get the custom-prefix handling and the mapping of empty text to a choice.
    if (source == Source::ppd) return field->valueFromText(text);
    if (!text.empty()) {
        // cupsd stores the number, so "+5", "007" and "-0" read back as 5, 7
        // and 0: send them so.
        if (field->kind == CustomField::Kind::integer) {
            if (const auto number = NumberText::integer(text)) return NumberText::decimal(*number);
        }
        return std::string(text);
    }
    // Empty text in a policy row sends the first choice; from any other source it sends no value.
    if (source == Source::policy && !field->choices.empty()) return field->choices.front();
    return std::nullopt;
}

} // namespace DudiVed

// --- Hashing -------------------------------------------------------------------

namespace {

void combine(std::size_t& seed, std::size_t value)
{
    // Folds value into seed; the terms built from the shifted seed make the result depend on the
    // order in which values are combined.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T> void combineValue(std::size_t& seed, const T& value) { combine(seed, std::hash<T> {}(value)); }

void combineOptional(std::size_t& seed, const std::optional<double>& value)
{
    // Presence is hashed first, so an absent bound and a present one never contribute the same
    // way.
    combine(seed, value.has_value());
    if (value) combineValue(seed, *value);
}

} // namespace

std::size_t std::hash<DudiVed::CustomField>::operator()(const DudiVed::CustomField& field) const noexcept
{
    // The kind seeds the hash, so fields that differ only in kind still tend to hash apart.
    std::size_t seed = static_cast<std::size_t>(field.kind);
    combineValue(seed, field.parameterName);
    combineOptional(seed, field.minimum);
    combineOptional(seed, field.maximum);
    combine(seed, field.byteLimit.value_or(0));
    for (const auto& choice : field.choices)
        combineValue(seed, choice);
    return seed;
}

std::size_t std::hash<DudiVed::OptionControl>::operator()(const DudiVed::OptionControl& control) const noexcept
{
    using DudiVed::OptionControl;
    // Seeding with the variant index keeps, for instance, a picker and a read-only control holding
    // the same text from starting out equal.
    std::size_t seed = control.storage.index();
    if (const auto* picker = control.as<OptionControl::Picker>()) {
        for (const auto& choice : picker->choices)
            combineValue(seed, choice);
    } else if (const auto* toggle = control.as<OptionControl::Toggle>()) {
        combineValue(seed, toggle->on);
        combineValue(seed, toggle->off);
    } else if (const auto* field = control.as<OptionControl::Field>()) {
        combineValue(seed, field->field);
    } else if (const auto* readOnly = control.as<OptionControl::ReadOnly>()) {
        combineValue(seed, readOnly->text);
    }
    return seed;
}

std::size_t std::hash<DudiVed::OptionRow>::operator()(const DudiVed::OptionRow& row) const noexcept
{
    // Every field a row shows goes into its hash, the control included; the group enters as its
    // string form.
    std::size_t seed = static_cast<std::size_t>(row.source);
    combineValue(seed, row.key);
    combineValue(seed, row.label);
    combineValue(seed, row.group.str());
    combineValue(seed, row.control);
    return seed;
}

std::size_t std::hash<DudiVed::OptionSection>::operator()(const DudiVed::OptionSection& section) const noexcept
{
    // A section's hash covers its title and each row in order.
    std::size_t seed = std::hash<std::string> {}(section.title);
    for (const auto& row : section.rows)
        combineValue(seed, row);
    return seed;
}
