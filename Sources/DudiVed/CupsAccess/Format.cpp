/*
 * Turns IPP values and the state, size and time fields of printers and jobs into short display
 * texts. Format::value hands a value to valueText, which branches on the variant alternative it
 * holds; the attribute name picks a state word, a quality word or an added date, and collections
 * recurse through collectionText with a depth count. Dates go through dateText, which reads the
 * time zone anew on each call and pads every field by hand. Numbers are built with std::to_string
 * and std::to_chars rather than stream or printf formatting.
 */
#include "DudiVed/CupsAccess/Format.h"

#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/IPPCoding.h"

#include <charconv>
#include <ctime>
#include <system_error>
#include <type_traits>

namespace DudiVed::Format {

namespace {

    // Two or more digits, zero-padded (a year gets four).
    void appendPadded(std::string& text, long value, int width)
    {
        // The sign goes before the padding and the digits are those of the magnitude, so -5 at
        // width 2 gives "-05" rather than "0-5".
        std::string digits = std::to_string(value < 0 ? -value : value);
        if (value < 0) text += '-';
        // Padding only lengthens: 7 at width 2 becomes "07", while 2025 at width 2 stays "2025".
        if (static_cast<int>(digits.size()) < width) text.append(static_cast<std::size_t>(width) - digits.size(), '0');
        text += digits;
    }

    std::string printQuality(std::int32_t value)
    {
        switch (value) {
        case 3:
            return "draft";
        case 4:
            return "normal";
        case 5:
            return "high";
        default:
            // Any other quality value is shown as its number.
            return std::to_string(value);
        }
    }

    bool endsWith(std::string_view text, std::string_view suffix)
    {
        return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
    }

    bool isTimeAttribute(std::string_view attribute)
    {
        // Matches names such as "printer-up-time" or "time-at-creation"; substr from 0 on a name
        // shorter than 8 yields the whole name and never throws.
        return endsWith(attribute, "-time") || attribute.substr(0, 8) == "time-at-";
    }

    // Valid UTF-8 without C0 control characters shows as text.
    std::string octetText(const Bytes& bytes)
    {
        bool printable = UTF8::isValid(bytes);
        for (const std::uint8_t b : bytes) {
            // A byte below 0x20 rules out text even inside valid UTF-8, so the result never
            // carries a tab, line break or NUL byte.
            if (b < 0x20) printable = false;
        }
        if (printable) return std::string(bytes.begin(), bytes.end());
        // Otherwise only the length shows: 3 such bytes give "<3 bytes>".
        return "<" + std::to_string(bytes.size()) + " bytes>";
    }

    std::string resolutionText(const IPPValue::Resolution& r)
    {
        std::string text = std::to_string(r.x);
        // Equal axes collapse to one number: 600 by 600 in units 3 reads "600dpi", 300 by 600
        // reads "300x600dpi".
        if (r.x != r.y) text += "x" + std::to_string(r.y);
        switch (r.units) {
        case 3:
            return text + "dpi";
        case 4:
            return text + "dpcm";
        default:
            // Units other than 3 and 4 keep their number: 600 in units 7 gives "600units7".
            return text + "units" + std::to_string(r.units);
        }
    }

    std::string outOfBandText(IPPTag tag)
    {
        switch (tag.rawValue) {
        case 0x10:
            return "(unsupported)";
        case 0x12:
            return "(unknown)";
        case 0x13:
            return "(no-value)";
        default:
            // Any other out-of-band tag shows its raw tag value in hex.
            return "(out-of-band 0x" + NumberText::hex(tag.rawValue) + ")";
        }
    }

    std::string valueText(const IPPValue& value, std::string_view attribute, int depth);

    std::string collectionText(const IPPValue::Collection& collection, int depth)
    {
        // Beyond the depth limit the rest of the value is shown as "{…}", which keeps the
        // recursion through valueText bounded.
        if (depth > IPPDecoder::maximumCollectionDepth) return "{\u2026}";
        std::string text = "{";
        bool firstMember = true;
        for (const IPPAttribute& member : collection.members) {
            // Members are separated by spaces and a member's values by commas, as in
            // "{media-type=plain media-source=tray-1,tray-2}".
            if (!firstMember) text += ' ';
            firstMember = false;
            text += member.name;
            text += '=';
            bool firstValue = true;
            for (const IPPValue& v : member.values) {
                if (!firstValue) text += ',';
                firstValue = false;
                // Each member value is formatted under the member's own name, so a time-named
                // member still gets its date; depth is passed on unchanged and rises only when the
                // member value is itself a collection.
                text += valueText(v, member.name, depth);
            }
        }
        text += '}';
        return text;
    }

    // `depth` is the number of collections that enclose the value.
    std::string valueText(const IPPValue& value, std::string_view attribute, int depth)
    {
        // The generic lambda picks one branch per alternative at compile time; the static_assert
        // in the last branch makes an alternative without a branch of its own fail to compile.
        return std::visit(
            [&](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, IPPValue::Integer>) {
                    std::string text = std::to_string(v.value);
                    // Later than 2000-01-01 00:00:00 UTC: also shown as a date.
                    if (isTimeAttribute(attribute) && v.value >= 946684801) text += " (" + dateText(v.value) + ")";
                    return text;
                } else if constexpr (std::is_same_v<T, IPPValue::Boolean>) {
                    return v.value ? "true" : "false";
                } else if constexpr (std::is_same_v<T, IPPValue::Enumeration>) {
                    // Enumerations get words only under these attribute names; the same number
                    // under any other name prints as a plain number.
                    if (attribute == "printer-state") return printerState(v.value);
                    if (attribute == "job-state") return jobState(v.value);
                    if (attribute == "print-quality-default" || attribute == "print-quality-supported")
                        return printQuality(v.value);
                    return std::to_string(v.value);
                } else if constexpr (std::is_same_v<T, IPPValue::String>) {
                    return v.text;
                } else if constexpr (std::is_same_v<T, IPPValue::StringWithLanguage>) {
                    // Language-tagged text shows its tag after it, as "Lab [en]".
                    return v.text + " [" + v.language + "]";
                } else if constexpr (std::is_same_v<T, IPPValue::OctetString>) {
                    return octetText(v.bytes);
                } else if constexpr (std::is_same_v<T, IPPValue::DateTime>) {
                    return timestamp(v.date);
                } else if constexpr (std::is_same_v<T, IPPValue::Resolution>) {
                    return resolutionText(v);
                } else if constexpr (std::is_same_v<T, IPPValue::Range>) {
                    return std::to_string(v.lower) + "-" + std::to_string(v.upper);
                } else if constexpr (std::is_same_v<T, IPPValue::Collection>) {
                    // Top-level values are at depth 0, so the first collection passes 1 to
                    // collectionText.
                    return collectionText(v, depth + 1);
                } else if constexpr (std::is_same_v<T, IPPValue::OutOfBand>) {
                    return outOfBandText(v.tag);
                } else {
                    static_assert(std::is_same_v<T, IPPValue::Other>);
                    return "<tag 0x" + NumberText::hex(v.tag.rawValue) + ", " + std::to_string(v.bytes.size())
                        + " bytes>";
                }
            },
            value.storage);
    }

    std::string stateText(
        std::optional<std::int64_t> state, const char* const* names, std::int64_t first, std::int64_t last)
    {
        if (!state) return "?";
        // The names array is indexed from the first state, so the state minus `first` picks its
        // word; a number outside first..last reads "state-<n>".
        if (*state >= first && *state <= last) return names[*state - first];
        return "state-" + std::to_string(*state);
    }

} // namespace

std::string printerState(std::optional<std::int64_t> state)
{
    static constexpr const char* names[] = { "idle", "processing", "stopped" };
    return stateText(state, names, PrinterState::idle, PrinterState::stopped);
}

std::string jobState(std::optional<std::int64_t> state)
{
    static constexpr const char* names[]
        = { "pending", "held", "processing", "stopped", "canceled", "aborted", "completed" };
    return stateText(state, names, JobState::pending, JobState::completed);
}

std::string dateText(std::int64_t seconds)
{
    // Picks up a change of TZ since the last call; localtime_r alone may not.
    ::tzset();
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local {};
    // A value that does not fit time_t, or that localtime_r cannot convert, is shown as the plain
    // number of seconds.
    if (time != seconds || ::localtime_r(&time, &local) == nullptr) return std::to_string(seconds);
    std::string text;
    // Nineteen characters is the length of yyyy-MM-dd HH:mm:ss with a four-digit year.
    text.reserve(19);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions; the year is widened to long
    // before 1900 is added.
    appendPadded(text, static_cast<long>(local.tm_year) + 1900, 4);
    text += '-';
    appendPadded(text, local.tm_mon + 1, 2);
    text += '-';
    appendPadded(text, local.tm_mday, 2);
    text += ' ';
    appendPadded(text, local.tm_hour, 2);
    text += ':';
    appendPadded(text, local.tm_min, 2);
    text += ':';
    appendPadded(text, local.tm_sec, 2);
    return text;
}

std::string epoch(std::optional<std::int64_t> seconds)
{
    // Zero and negative seconds are treated as no time at all.
    if (!seconds || *seconds < 1) return "-";
    return dateText(*seconds);
}

std::string kilobytes(std::optional<std::int64_t> kilobytes)
{
    if (!kilobytes) return "-";
    // Up to 1023 the count shows whole; from 1024 it switches to megabytes with one decimal, so
    // 1536 gives "1.5M".
    if (*kilobytes <= 1023) return std::to_string(*kilobytes) + "K";
    // to_chars never looks at the process locale: always a decimal point.
    char buffer[64];
    const double megabytes = static_cast<double>(*kilobytes) / 1024.0;
    // 64 characters hold any int64 divided by 1024 in fixed notation with one decimal.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, megabytes, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr) + "M";
}

std::string yesNo(std::optional<bool> value)
{
    if (!value) return "?";
    return *value ? "yes" : "no";
}

std::string reasons(const std::vector<std::string>& keywords)
{
    std::string text;
    bool any = false;
    for (const std::string& keyword : keywords) {
        // "none" is dropped even beside other keywords, so ["none", "media-empty"] gives
        // "media-empty", while ["none"] or an empty list gives "none".
        if (keyword == "none") continue;
        if (any) text += ',';
        any = true;
        text += keyword;
    }
    return any ? text : "none";
}

// A value given directly starts at depth 0.
std::string value(const IPPValue& value, std::string_view attribute) { return valueText(value, attribute, 0); }

} // namespace DudiVed::Format
