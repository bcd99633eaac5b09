#include "DudiVed/CupsAccess/IPPCoding.h"

#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace DudiVed {

namespace {

    constexpr std::size_t maximumLength = 0xFFFF;

    // ---------------------------------------------------------------- calendar
    // The proleptic Gregorian calendar over the whole range of 16-bit years
    // (std::chrono's year stops at 32767).

    struct CivilDate {
        std::int64_t year;
        unsigned month;
        unsigned day;
    };

    std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
    {
        year -= month <= 2;
        const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
        const auto yearOfEra = static_cast<unsigned>(year - era * 400);
        const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
    }

    CivilDate civilFromDays(std::int64_t days)
    {
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
        const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const unsigned shifted = (5 * dayOfYear + 2) / 153;
        const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
        const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
        return { static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day };
    }

    unsigned daysInMonth(std::int64_t year, unsigned month)
    {
        static constexpr unsigned lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        return month == 2 && leap ? 29 : lengths[month - 1];
    }

    // ---------------------------------------------------------------- encoding

    void appendUInt16(Bytes& out, std::uint16_t value)
    {
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }

    void appendInt32(Bytes& out, std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t>(value);
        out.push_back(static_cast<std::uint8_t>(bits >> 24));
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        out.push_back(static_cast<std::uint8_t>(bits));
    }

    void appendLength(Bytes& out, std::size_t length, const char* what)
    {
        if (length > maximumLength)
            throw std::length_error(std::string("IPP ") + what + " longer than 65535 bytes cannot be encoded");
        appendUInt16(out, static_cast<std::uint16_t>(length));
    }

    void appendText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

    // Length-prefixed text (a name, a member name, a string value).
    void appendCounted(Bytes& out, std::string_view text, const char* what)
    {
        appendLength(out, text.size(), what);
        appendText(out, text);
    }

    // The 11 bytes of a dateTime value, always in UTC.
    void appendDate(Bytes& out, IPPDate date)
    {
        using namespace std::chrono;
        const auto day = floor<days>(date);
        const CivilDate civil = civilFromDays(day.time_since_epoch().count());
        if (civil.year < 0 || civil.year > 0xFFFF)
            throw std::length_error("IPP date with a year outside 0 to 65535 cannot be encoded");
        const auto sinceMidnight = (date - day).count(); // milliseconds
        appendUInt16(out, static_cast<std::uint16_t>(civil.year));
        out.push_back(static_cast<std::uint8_t>(civil.month));
        out.push_back(static_cast<std::uint8_t>(civil.day));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight / 3'600'000));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight / 60'000 % 60));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight / 1000 % 60));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight % 1000 / 100));
        out.push_back('+');
        out.push_back(0);
        out.push_back(0);
    }

    void write(const IPPValue& value, std::string_view name, Bytes& out, int depth);

    void writeCollection(const IPPValue::Collection& collection, Bytes& out, int depth)
    {
        if (depth > IPPDecoder::maximumCollectionDepth)
            throw std::length_error("IPP collections nested more deeply than 32 levels cannot be encoded");
        for (const auto& member : collection.members) {
            out.push_back(IPPTag::memberAttrName.rawValue);
            appendUInt16(out, 0);
            appendCounted(out, member.name, "member name");
            for (const auto& value : member.values)
                write(value, {}, out, depth);
        }
        out.push_back(IPPTag::endCollection.rawValue);
        appendUInt16(out, 0);
        appendUInt16(out, 0);
    }

    // One value record; `depth` is the number of collections around the value.
    void write(const IPPValue& value, std::string_view name, Bytes& out, int depth)
    {
        out.push_back(value.tag().rawValue);
        appendCounted(out, name, "attribute name");
        const auto& storage = value.storage;
        if (const auto* v = std::get_if<IPPValue::Integer>(&storage)) {
            appendUInt16(out, 4);
            appendInt32(out, v->value);
        } else if (const auto* v = std::get_if<IPPValue::Boolean>(&storage)) {
            appendUInt16(out, 1);
            out.push_back(v->value ? 0x01 : 0x00);
        } else if (const auto* v = std::get_if<IPPValue::Enumeration>(&storage)) {
            appendUInt16(out, 4);
            appendInt32(out, v->value);
        } else if (const auto* v = std::get_if<IPPValue::String>(&storage)) {
            appendCounted(out, v->text, "value");
        } else if (const auto* v = std::get_if<IPPValue::StringWithLanguage>(&storage)) {
            const std::size_t total = 4 + v->language.size() + v->text.size();
            appendLength(out, total, "value");
            appendCounted(out, v->language, "value");
            appendCounted(out, v->text, "value");
        } else if (const auto* v = std::get_if<IPPValue::OctetString>(&storage)) {
            appendLength(out, v->bytes.size(), "value");
            out.insert(out.end(), v->bytes.begin(), v->bytes.end());
        } else if (const auto* v = std::get_if<IPPValue::DateTime>(&storage)) {
            appendUInt16(out, 11);
            appendDate(out, v->date);
        } else if (const auto* v = std::get_if<IPPValue::Resolution>(&storage)) {
            appendUInt16(out, 9);
            appendInt32(out, v->x);
            appendInt32(out, v->y);
            out.push_back(v->units);
        } else if (const auto* v = std::get_if<IPPValue::Range>(&storage)) {
            appendUInt16(out, 8);
            appendInt32(out, v->lower);
            appendInt32(out, v->upper);
        } else if (const auto* v = std::get_if<IPPValue::Collection>(&storage)) {
            appendUInt16(out, 0);
            writeCollection(*v, out, depth + 1);
        } else if (std::holds_alternative<IPPValue::OutOfBand>(storage)) {
            appendUInt16(out, 0);
        } else if (const auto* v = std::get_if<IPPValue::Other>(&storage)) {
            appendLength(out, v->bytes.size(), "value");
            out.insert(out.end(), v->bytes.begin(), v->bytes.end());
        }
    }

    // ---------------------------------------------------------------- decoding

    bool isASCII(std::span<const std::uint8_t> bytes)
    {
        const std::uint8_t* p = bytes.data();
        std::size_t n = bytes.size();
        std::uint64_t high = 0;
        while (n >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            high |= word;
            p += 8;
            n -= 8;
        }
        while (n > 0) {
            high |= *p++;
            --n;
        }
        return (high & 0x8080808080808080ULL) == 0;
    }

    // Outside text as UTF-8, invalid sequences replaced by U+FFFD.
    std::string text(std::span<const std::uint8_t> bytes)
    {
        if (isASCII(bytes)) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return UTF8::decode(bytes);
    }

    // Appends a value whose case is built in place (no move of a whole IPPValue).
    template <typename Case> void append(IPPValues& values, Case&& value)
    {
        values.emplace_back(std::forward<Case>(value));
    }

    std::uint16_t uint16(std::span<const std::uint8_t> bytes, std::size_t position)
    {
        return static_cast<std::uint16_t>((bytes[position] << 8) | bytes[position + 1]);
    }

} // namespace

Bytes IPPEncoder::encode(const IPPMessage& message)
{
    Bytes out;
    out.reserve(256 + message.data.size());
    out.push_back(message.versionMajor);
    out.push_back(message.versionMinor);
    appendUInt16(out, message.code);
    appendInt32(out, message.requestID);
    for (const auto& group : message.groups) {
        out.push_back(group.tag.rawValue);
        for (const auto& attribute : group.attributes) {
            bool first = true;
            for (const auto& value : attribute.values) {
                write(value, first ? std::string_view(attribute.name) : std::string_view(), out, 0);
                first = false;
            }
        }
    }
    out.push_back(IPPTag::endOfAttributes.rawValue);
    out.insert(out.end(), message.data.begin(), message.data.end());
    return out;
}

IPPDecoder::DecodeError::DecodeError(Case value)
    : value_(std::move(value))
{
    if (const auto* truncated = std::get_if<Truncated>(&value_)) {
        description_ = "IPP response truncated at byte " + NumberText::decimal(truncated->offset);
    } else {
        const auto& malformed = std::get<Malformed>(value_);
        description_
            = "malformed IPP response at byte " + NumberText::decimal(malformed.offset) + ": " + malformed.message;
    }
}

IPPMessage IPPDecoder::decode(std::span<const std::uint8_t> body)
{
    IPPDecoder decoder(body);
    return decoder.decodeMessage();
}

void IPPDecoder::truncated() const { throw DecodeError(DecodeError::Truncated { static_cast<std::int64_t>(offset_) }); }

inline std::span<const std::uint8_t> IPPDecoder::readBytes(std::size_t count)
{
    if (count > bytes_.size() - offset_) [[unlikely]]
        truncated();
    const auto result = bytes_.subspan(offset_, count);
    offset_ += count;
    return result;
}

inline std::uint16_t IPPDecoder::readLength() { return uint16(readBytes(2), 0); }

inline std::uint8_t IPPDecoder::readTag() { return readBytes(1)[0]; }

void IPPDecoder::malformed(std::string message) const
{
    throw DecodeError(DecodeError::Malformed { std::move(message), static_cast<std::int64_t>(offset_) });
}

std::int32_t IPPDecoder::int32(std::span<const std::uint8_t> bytes, std::size_t position)
{
    const std::uint32_t bits = (std::uint32_t(bytes[position]) << 24) | (std::uint32_t(bytes[position + 1]) << 16)
        | (std::uint32_t(bytes[position + 2]) << 8) | std::uint32_t(bytes[position + 3]);
    return static_cast<std::int32_t>(bits);
}

// The fields are taken in the zone the value names. Fields outside their
// ranges (month 13, day 0, hour 24, deci-second 10, ...) give no date, so the
// value is kept as it arrived. A zone offset beyond 18 hours is read as UTC.
std::optional<IPPDate> IPPDecoder::date(std::span<const std::uint8_t> value)
{
    using namespace std::chrono;
    const std::int64_t year = uint16(value, 0);
    const unsigned month = value[2], day = value[3];
    const unsigned hour = value[4], minute = value[5], second = value[6], deci = value[7];
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60
        || deci > 9)
        return std::nullopt;
    const IPPDate local = IPPDate {} + days { daysFromCivil(year, month, day) } + hours { hour } + minutes { minute }
        + seconds { second } + milliseconds { deci * 100 };
    minutes offset { int(value[9]) * 60 + int(value[10]) };
    if (offset > hours { 18 }) offset = minutes { 0 };
    return value[8] == '-' ? local + offset : local - offset;
}

void IPPDecoder::readValue(IPPTag tag, IPPValues& values, int depth)
{
    const std::uint16_t length = readLength();
    const auto value = readBytes(length);
    const std::uint8_t raw = tag.rawValue;

    if (raw == IPPTag::begCollection.rawValue) {
        if (depth + 1 > maximumCollectionDepth) malformed("collections nested too deeply");
        append(values, IPPValue::Collection {});
        readCollectionMembers(std::get<IPPValue::Collection>(values.back().storage).members, depth + 1);
        return;
    }
    if (tag.isOutOfBand()) {
        append(values, IPPValue::OutOfBand { tag });
        return;
    }
    if (tag.isCharacterString()) {
        append(values, IPPValue::String { tag, text(value) });
        return;
    }
    switch (raw) {
    case 0x21:
        if (length == 4) return void(append(values, IPPValue::Integer { int32(value, 0) }));
        break;
    case 0x22:
        if (length == 1) return void(append(values, IPPValue::Boolean { value[0] != 0 }));
        break;
    case 0x23:
        if (length == 4) return void(append(values, IPPValue::Enumeration { int32(value, 0) }));
        break;
    case 0x30:
        return void(append(values, IPPValue::OctetString { Bytes(value.begin(), value.end()) }));
    case 0x31:
        if (length == 11)
            if (const auto when = date(value)) return void(append(values, IPPValue::DateTime { *when }));
        break;
    case 0x32:
        if (length == 9)
            return void(append(values, IPPValue::Resolution { int32(value, 0), int32(value, 4), value[8] }));
        break;
    case 0x33:
        if (length == 8) return void(append(values, IPPValue::Range { int32(value, 0), int32(value, 4) }));
        break;
    case 0x35:
    case 0x36:
        if (length >= 4) {
            const std::size_t languageLength = uint16(value, 0);
            if (length >= 4 + languageLength) {
                const std::size_t textLength = uint16(value, 2 + languageLength);
                if (length >= 4 + languageLength + textLength) {
                    append(values,
                        IPPValue::StringWithLanguage { tag, text(value.subspan(2, languageLength)),
                            text(value.subspan(4 + languageLength, textLength)) });
                    return;
                }
            }
        }
        break;
    default:
        break;
    }
    append(values, IPPValue::Other { tag, Bytes(value.begin(), value.end()) });
}

void IPPDecoder::readCollectionMembers(std::vector<IPPAttribute>& members, int depth)
{
    for (;;) {
        const IPPTag tag { readTag() };
        if (tag.isDelimiter()) malformed("delimiter inside collection");
        readBytes(readLength()); // the record name is not used inside a collection
        if (tag == IPPTag::memberAttrName) {
            const auto name = readBytes(readLength());
            members.emplace_back().name = text(name);
        } else if (tag == IPPTag::endCollection) {
            readBytes(readLength());
            return;
        } else {
            if (members.empty()) malformed("collection value before memberAttrName");
            readValue(tag, members.back().values, depth);
        }
    }
}

IPPMessage IPPDecoder::decodeMessage()
{
    IPPMessage message;
    message.versionMajor = readBytes(1)[0];
    message.versionMinor = readBytes(1)[0];
    message.code = uint16(readBytes(2), 0);
    message.requestID = int32(readBytes(4), 0);

    auto& groups = message.groups;
    IPPGroup* open = nullptr;
    std::size_t expectedAttributes = 8;
    for (;;) {
        const IPPTag tag { readTag() };
        if (tag.isDelimiter()) {
            if (open != nullptr) expectedAttributes = open->attributes.size();
            if (tag == IPPTag::endOfAttributes) break;
            if (groups.size() == groups.capacity() && !groups.empty()) {
                // Make room for as many more groups as the rest of the body
                // holds at the average size of the groups so far.
                const std::size_t averageSize = std::max<std::size_t>(1, offset_ / groups.size());
                groups.reserve(groups.size() + (bytes_.size() - offset_) / averageSize + 1);
            }
            open = &groups.emplace_back();
            open->tag = tag;
            // Groups of one reply tend to be alike (one per printer or job);
            // an attribute takes at least 6 bytes of what is left.
            open->attributes.reserve(std::min(expectedAttributes, (bytes_.size() - offset_) / 6));
            continue;
        }
        if (open == nullptr) {
            malformed("value tag 0x" + NumberText::hex(tag.rawValue, 2) + " outside a group");
        }
        const auto name = readBytes(readLength());
        auto& attributes = open->attributes;
        if (name.empty()) {
            if (attributes.empty()) {
                IPPValues discarded;
                readValue(tag, discarded, 0);
                malformed("additional value with no preceding attribute");
            }
            readValue(tag, attributes.back().values, 0);
        } else {
            auto& attribute = attributes.emplace_back();
            attribute.name = text(name);
            readValue(tag, attribute.values, 0);
        }
    }
    message.data.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), bytes_.end());
    return message;
}

} // namespace DudiVed
