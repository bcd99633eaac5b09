/*
 * Encodes IPP messages to their wire bytes and decodes reply bodies into IPPMessage. Encoding
 * walks groups, attributes and values in order, writing each value as a tag, a counted name that
 * is empty after an attribute's first value, and a counted value, with collections written as runs
 * of memberAttrName and value records closed by endCollection. Decoding reads the body twice
 * through the same readMessage template: first into a Counter that tallies groups, attributes,
 * values and text bytes per depth and refuses replies beyond the Limits, then into a Builder that
 * places every attribute, value and text in one IPPBlock sized from those counts. Dates use a
 * proleptic Gregorian calendar of their own that spans every 16-bit year.
 */
#include "DudiVed/CupsAccess/IPPCoding.h"

#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace DudiVed {

namespace {

    // Every IPP length field is two bytes, so this bounds every name and value.
    constexpr std::size_t maximumLength = 0xFFFF;

    // ---------------------------------------------------------------- calendar
    // The proleptic Gregorian calendar over the whole range of 16-bit years
    // (std::chrono's year stops at 32767).

    struct CivilDate {
        std::int64_t year;
        unsigned month;
        unsigned day;
    };

    // Days since 1970-01-01 for a civil date, with years counted from March; 1970-01-01 gives 0
    // and 2000-03-01 gives 11017.
    std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
    {
        // January and February count as months of the previous year, so a leap day falls at the
        // end of its counting year.
        year -= month <= 2;
        // Floor division, so negative years land in the 400-year era below them rather than in era
        // 0.
        const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
        const auto yearOfEra = static_cast<unsigned>(year - era * 400);
        const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        // 146097 is the number of days in 400 Gregorian years, and 719468 shifts the count from
        // 0000-03-01 to 1970-01-01: 2000-03-01 is era 5, day 0 of its era, so 5 × 146097 − 719468
        // = 11017.
        return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
    }

    // Inverse of daysFromCivil: 0 gives 1970-01-01 and 11017 gives 2000-03-01.
    CivilDate civilFromDays(std::int64_t days)
    {
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
        // Removes the leap days of the 4-, 100- and 400-year cycles before dividing by 365, giving
        // a year of the era from 0 to 399.
        const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const unsigned shifted = (5 * dayOfYear + 2) / 153;
        const unsigned day = dayOfYear - (153 * shifted + 2) / 5 + 1;
        const unsigned month = shifted < 10 ? shifted + 3 : shifted - 9;
        // Adding one to the year for January and February undoes the March-based count.
        return { static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day };
    }

    unsigned daysInMonth(std::int64_t year, unsigned month)
    {
        static constexpr unsigned lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        // 1900 is not a leap year and 2000 is; year 0 counts as a leap year.
        const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        return month == 2 && leap ? 29 : lengths[month - 1];
    }

    // ---------------------------------------------------------------- encoding

    void appendUInt16(Bytes& out, std::uint16_t value)
    {
        // Big-endian, high byte first, as every IPP integer is.
        out.push_back(static_cast<std::uint8_t>(value >> 8));
        out.push_back(static_cast<std::uint8_t>(value));
    }

    void appendInt32(Bytes& out, std::int32_t value)
    {
        // The bits of a negative value go out unchanged in two's complement, so -1 writes FF FF FF
        // FF.
        const auto bits = static_cast<std::uint32_t>(value);
        out.push_back(static_cast<std::uint8_t>(bits >> 24));
        out.push_back(static_cast<std::uint8_t>(bits >> 16));
        out.push_back(static_cast<std::uint8_t>(bits >> 8));
        out.push_back(static_cast<std::uint8_t>(bits));
    }

    void appendLength(Bytes& out, std::size_t length, const char* what)
    {
        // A name or value longer than the two-byte field can state throws instead of having its
        // length written modulo 65536.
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
        // floor, not truncation, so a moment before 1970 lands on the day it falls in and
        // sinceMidnight is never negative.
        const auto day = floor<days>(date);
        const CivilDate civil = civilFromDays(day.time_since_epoch().count());
        // Only years 0 to 65535 fit the two-byte year field.
        if (civil.year < 0 || civil.year > 0xFFFF)
            throw std::length_error("IPP date with a year outside 0 to 65535 cannot be encoded");
        const auto sinceMidnight = (date - day).count(); // milliseconds
        appendUInt16(out, static_cast<std::uint16_t>(civil.year));
        out.push_back(static_cast<std::uint8_t>(civil.month));
        out.push_back(static_cast<std::uint8_t>(civil.day));
        // 13:45:07.250 gives the fields 13, 45, 7 and 2 deci-seconds; hundredths and thousandths
        // are dropped.
        out.push_back(static_cast<std::uint8_t>(sinceMidnight / 3'600'000));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight / 60'000 % 60));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight / 1000 % 60));
        out.push_back(static_cast<std::uint8_t>(sinceMidnight % 1000 / 100));
        // The fields above are UTC, so the zone is written as '+' with zero hours and zero
        // minutes.
        out.push_back('+');
        out.push_back(0);
        out.push_back(0);
    }

    void write(const IPPValue& value, std::string_view name, Bytes& out, int depth);

    void writeCollection(const IPPValue::Collection& collection, Bytes& out, int depth)
    {
        // This matches the decoder's limit: a top-level collection is written here at depth 1, the
        // depth at which readValue checks depth + 1.
        if (depth > IPPDecoder::maximumCollectionDepth)
            throw std::length_error("IPP collections nested more deeply than 32 levels cannot be encoded");
        for (const auto& member : collection.members) {
            // Each member opens with a memberAttrName record whose name field is empty and whose
            // value is the member's name.
            out.push_back(IPPTag::memberAttrName.rawValue);
            appendUInt16(out, 0);
            appendCounted(out, member.name, "member name");
            for (const auto& value : member.values)
                write(value, {}, out, depth);
        }
        // endCollection with empty name and value closes the collection.
        out.push_back(IPPTag::endCollection.rawValue);
        appendUInt16(out, 0);
        appendUInt16(out, 0);
    }

    // One value record; `depth` is the number of collections around the value.
    void write(const IPPValue& value, std::string_view name, Bytes& out, int depth)
    {
        out.push_back(value.tag().rawValue);
        // The name is empty for an attribute's additional values; the decoder reads an empty name
        // as one more value of the attribute before it.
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
            // The outer length covers both inner two-byte lengths and both texts: language "en"
            // with text "Lab" gives 4 + 2 + 3 = 9.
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
            // A begCollection record has an empty value; its members follow as records of their
            // own.
            appendUInt16(out, 0);
            writeCollection(*v, out, depth + 1);
        } else if (std::holds_alternative<IPPValue::OutOfBand>(storage)) {
            // Out-of-band values carry no value bytes.
            appendUInt16(out, 0);
        } else if (const auto* v = std::get_if<IPPValue::Other>(&storage)) {
            appendLength(out, v->bytes.size(), "value");
            out.insert(out.end(), v->bytes.begin(), v->bytes.end());
        }
    }

    // ---------------------------------------------------------------- decoding

    bool isASCII(std::span<const std::uint8_t> bytes)
    {
        // True when no byte has its top bit set.
        const std::uint8_t* p = bytes.data();
        std::size_t n = bytes.size();
        std::uint64_t high = 0;
        std::uint64_t word = 0;
        if (n < 8) {
            while (n > 0) {
                high |= *p++;
                --n;
            }
            // Fewer than 8 bytes are ORed one by one.
            return (high & 0x80) == 0;
        }
        // Bytes are ORed eight at a time through memcpy, which needs no alignment; the loop stops
        // with 1 to 8 bytes left.
        for (; n > 8; p += 8, n -= 8) {
            std::memcpy(&word, p, 8);
            high |= word;
        }
        // The last 8 bytes, some of them read before.
        std::memcpy(&word, bytes.data() + bytes.size() - 8, 8);
        high |= word;
        return (high & 0x8080808080808080ULL) == 0;
    }

    // Copies `size` bytes, from one to two words of type Word long, as the
    // word at the start and the word at the end, which may overlap.
    template <typename Word> void copyEnds(char* to, const std::uint8_t* from, std::size_t size)
    {
        // With 8-byte words and 13 bytes, head copies bytes 0 to 7 and tail bytes 5 to 12; the
        // overlap is written twice with the same bytes. Size must be from sizeof(Word) to twice
        // that.
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof head);
        std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
        std::memcpy(to, &head, sizeof head);
        std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
    }

    // std::memcpy, without a call for the short texts most names and values
    // are.
    inline void copyText(char* to, const std::uint8_t* from, std::size_t size)
    {
        if (size > 16) {
            std::memcpy(to, from, size);
        } else if (size >= 8) {
            copyEnds<std::uint64_t>(to, from, size);
        } else if (size >= 4) {
            copyEnds<std::uint32_t>(to, from, size);
        } else if (size > 0) {
            // First, middle and last cover sizes 1 to 3: for 3 they are indices 0, 1, 2; for 2
            // they are 0, 1, 1; for 1 all three are 0.
            to[0] = char(from[0]);
            to[size / 2] = char(from[size / 2]);
            to[size - 1] = char(from[size - 1]);
        }
    }

    std::uint16_t uint16(std::span<const std::uint8_t> bytes, std::size_t position)
    {
        // Big-endian; the caller must make sure position + 1 is within the span.
        return static_cast<std::uint16_t>((bytes[position] << 8) | bytes[position + 1]);
    }

} // namespace

Bytes IPPEncoder::encode(const IPPMessage& message)
{
    Bytes out;
    out.reserve(256 + message.data.size());
    // Header: the two version bytes, the operation or status code, then the request ID.
    out.push_back(message.versionMajor);
    out.push_back(message.versionMinor);
    appendUInt16(out, message.code);
    appendInt32(out, message.requestID);
    for (const auto& group : message.groups) {
        out.push_back(group.tag.rawValue);
        for (const auto& attribute : group.attributes) {
            bool first = true;
            for (const auto& value : attribute.values) {
                // Only an attribute's first value carries the name. An attribute with no values
                // writes nothing at all, so its name is not sent.
                write(value, first ? std::string_view(attribute.name) : std::string_view(), out, 0);
                first = false;
            }
        }
    }
    // One endOfAttributes tag ends the groups; the document data follows unchanged.
    out.push_back(IPPTag::endOfAttributes.rawValue);
    out.insert(out.end(), message.data.begin(), message.data.end());
    return out;
}

IPPDecoder::DecodeError::DecodeError(Case value)
    : value_(std::move(value))
{
    // The description is built once here from whichever case the error holds.
    if (const auto* truncated = std::get_if<Truncated>(&value_)) {
        description_ = "IPP response truncated at byte " + NumberText::decimal(truncated->offset);
    } else if (const auto* malformed = std::get_if<Malformed>(&value_)) {
        description_
            = "malformed IPP response at byte " + NumberText::decimal(malformed->offset) + ": " + malformed->message;
    } else {
        description_ = "IPP response too large: " + std::get<TooLarge>(value_).message;
    }
}

// The offset reported is where the read that ran short began, since offset_ has not moved yet.
void IPPDecoder::truncated() const { throw DecodeError(DecodeError::Truncated { static_cast<std::int64_t>(offset_) }); }

inline std::span<const std::uint8_t> IPPDecoder::readBytes(std::size_t count)
{
    // Comparing count with the bytes left, rather than offset_ + count with the size, cannot
    // overflow; offset_ never passes the size.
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
    // value must hold 11 bytes: year, month, day, hour, minute, second, deci-second, zone sign,
    // zone hours, zone minutes.
    const std::int64_t year = uint16(value, 0);
    const unsigned month = value[2], day = value[3];
    const unsigned hour = value[4], minute = value[5], second = value[6], deci = value[7];
    // second may be 60 for a leap second, and the day is checked against its month, so 2023-02-29
    // gives no date.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 60
        || deci > 9)
        return std::nullopt;
    const IPPDate local = IPPDate {} + days { daysFromCivil(year, month, day) } + hours { hour } + minutes { minute }
        + seconds { second } + milliseconds { deci * 100 };
    minutes offset { int(value[9]) * 60 + int(value[10]) };
    if (offset > hours { 18 }) offset = minutes { 0 };
    // A '+' zone lies ahead of UTC, so 10:00 at +02:00 is 08:00 UTC; any sign byte other than '-'
    // is read as '+'.
    return value[8] == '-' ? local + offset : local - offset;
}

// What a message holds, by depth: the attributes of groups (depth 0) and
// the members of collections (depth 1 and more, their collection's depth),
// the values appended at each depth, and the bytes of names and texts.
class IPPDecoder::Counter {
public:
    // Depths run from 0 to maximumCollectionDepth inclusive.
    static constexpr std::size_t depths = maximumCollectionDepth + 1;

    // The Counter takes the same calls as the Builder, so both passes run the same readMessage;
    // the header and the data count for nothing.
    void header(std::uint8_t, std::uint8_t, std::uint16_t, std::int32_t) { }
    void group(IPPTag) { ++groups; }
    void attribute(std::span<const std::uint8_t> name) { member(name, 0); }
    void member(std::span<const std::uint8_t> name, int depth)
    {
        ++attributes[std::size_t(depth)];
        textBytes += name.size();
    }
    // A collection value counts at its own depth; its members count at the next depth through
    // member.
    void collection(int depth) { ++values[std::size_t(depth)]; }
    void value(IPPTag tag, std::span<const std::uint8_t> value, int depth)
    {
        ++values[std::size_t(depth)];
        // Character strings and both language-tagged kinds count their whole value size toward the
        // block's text, which is at least the bytes their texts need.
        if (tag.isCharacterString() || tag == IPPTag::textWithLanguage || tag == IPPTag::nameWithLanguage) {
            textBytes += value.size();
        } else if (!tag.isOutOfBand()) {
            // At most: octet strings and values kept as they arrived own a
            // copy of their bytes.
            ownedBytes += value.size();
        }
    }
    void data(std::span<const std::uint8_t>) { }

    // Throws TooLarge when what was counted is beyond the limits.
    void check() const;

    std::size_t groups = 0;
    std::array<std::size_t, depths> attributes {};
    std::array<std::size_t, depths> values {};
    std::size_t textBytes = 0;
    std::size_t ownedBytes = 0;
};

void IPPDecoder::Counter::check() const
{
    std::size_t attributeCount = 0, valueCount = 0;
    for (std::size_t depth = 0; depth < depths; ++depth) {
        attributeCount += attributes[depth];
        valueCount += values[depth];
    }
    const auto refuse = [](std::size_t count, std::size_t limit, const char* what) {
        throw DecodeError(DecodeError::TooLarge { NumberText::decimal(static_cast<std::int64_t>(count)) + " " + what
            + ", more than the " + NumberText::decimal(static_cast<std::int64_t>(limit)) + " one reply may hold" });
    };
    // The limits apply to totals over all depths.
    if (groups > Limits::groups) refuse(groups, Limits::groups, "groups");
    if (attributeCount > Limits::attributes) refuse(attributeCount, Limits::attributes, "attributes");
    if (valueCount > Limits::values) refuse(valueCount, Limits::values, "values");
    // What the message takes: its groups, attributes and values, the texts
    // and the bytes values keep of their own.
    const std::size_t bytes = groups * sizeof(IPPGroup) + attributeCount * sizeof(IPPAttribute)
        + valueCount * sizeof(IPPValue) + textBytes + ownedBytes;
    if (bytes > Limits::bytes) refuse(bytes, Limits::bytes, "bytes decoded");
}

// Builds the message counted by a Counter in one IPPBlock: the attributes of
// each depth, then the values of each depth, then the texts. The attributes
// of a group (or the members of a collection, or the values of an
// attribute) are read one after another, with anything nested in them going
// to deeper regions, so each list is a run of its region.
class IPPDecoder::Builder {
public:
    Builder(IPPMessage& message, const Counter& counts)
        : message_(message)
    {
        // The group list itself lives outside the block, so its entries are reserved here, not
        // counted in the block.
        message_.groups.reserve(counts.groups);
        std::size_t attributes = 0, values = 0;
        for (std::size_t depth = 0; depth < Counter::depths; ++depth) {
            attributes += counts.attributes[depth];
            values += counts.values[depth];
        }
        // The block holds only attributes, values and text; copies that values own are allocated
        // apart from it.
        const std::size_t size = attributes * sizeof(IPPAttribute) + values * sizeof(IPPValue) + counts.textBytes;
        // With nothing to place, no block is made and the cursors stay null.
        if (size == 0) return;
        block_ = IPPBlock::make(size);
        std::byte* next = block_->bytes();
        for (std::size_t depth = 0; depth < Counter::depths; ++depth) {
            // The block is laid out as the attribute regions of depths 0 up, then the value
            // regions, then the text, each region sized exactly from the counts.
            nextAttribute_[depth] = reinterpret_cast<IPPAttribute*>(next);
            next += counts.attributes[depth] * sizeof(IPPAttribute);
        }
        for (std::size_t depth = 0; depth < Counter::depths; ++depth) {
            nextValue_[depth] = reinterpret_cast<IPPValue*>(next);
            next += counts.values[depth] * sizeof(IPPValue);
        }
        nextText_ = reinterpret_cast<char*>(next);
    }
    ~Builder()
    {
        if (block_ != nullptr) block_->release();
    }
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void header(std::uint8_t major, std::uint8_t minor, std::uint16_t code, std::int32_t requestID)
    {
        message_.versionMajor = major;
        message_.versionMinor = minor;
        message_.code = code;
        message_.requestID = requestID;
    }

    void group(IPPTag tag)
    {
        // The previous group is finished first, so its mark reflects only what that group owned.
        endGroup();
        IPPGroup& group = message_.groups.emplace_back();
        group.tag = tag;
        group.attributes.lend(nextAttribute_[0], block_);
        lists_[0] = &group.attributes;
    }

    void attribute(std::span<const std::uint8_t> name) { member(name, 0); }

    void member(std::span<const std::uint8_t> name, int depth)
    {
        const auto d = std::size_t(depth);
        // The attribute is appended at the current cursor of its depth; anything nested in it goes
        // to deeper regions, so the next attribute at this depth comes right after.
        IPPAttribute& attribute = lists_[d]->appendLent();
        ++nextAttribute_[d];
        // Its values start at this depth's value cursor and form one run for the same reason.
        attribute.values.lend(nextValue_[d], nullptr);
        current_[d] = &attribute;
        setText(attribute.name, name, Invalid::replaced);
    }

    void collection(int depth)
    {
        const auto d = std::size_t(depth);
        // The collection value is placed at this depth, and its members will fill the next depth's
        // attribute region from its cursor on.
        IPPValue& value = current_[d]->values.appendLent(IPPValue::Collection {});
        ++nextValue_[d];
        auto& members = std::get_if<IPPValue::Collection>(&value.storage)->members;
        members.lend(nextAttribute_[d + 1], nullptr);
        lists_[d + 1] = &members;
    }

    void value(IPPTag tag, std::span<const std::uint8_t> value, int depth)
    {
        IPPValues& values = current_[std::size_t(depth)]->values;
        ++nextValue_[std::size_t(depth)];
        // Character strings keep their bytes as sent, invalid UTF-8 included.
        if (tag.isCharacterString()) {
            IPPValue& string = values.appendLent(IPPValue::String { tag, {} });
            setText(std::get_if<IPPValue::String>(&string.storage)->text, value, Invalid::kept);
            return;
        }
        // Only a 4-byte integer or enumeration is read as a number; any other length goes to
        // otherValue, where the tag matches no case and the value is kept as Other.
        if (value.size() == 4) {
            if (tag == IPPTag::integer) return void(values.appendLent(IPPValue::Integer { int32(value, 0) }));
            if (tag == IPPTag::enumeration) return void(values.appendLent(IPPValue::Enumeration { int32(value, 0) }));
        }
        otherValue(values, tag, value);
    }

    void data(std::span<const std::uint8_t> rest)
    {
        endGroup();
        message_.data.assign(rest.begin(), rest.end());
    }

private:
    // Attribute names and languages are read as UTF-8, invalid sequences
    // becoming U+FFFD. Values keep the bytes cupsd sent: a queue, job or user
    // name that is not UTF-8 is still that queue's, job's or user's name, and
    // a replaced copy could name another one.
    enum class Invalid { replaced, kept };

    // A value of any tag but a character string's, or an integer or
    // enumeration of 4 bytes; apart, so that the common paths stay small
    // enough to be inlined.
    [[gnu::noinline]] void otherValue(IPPValues& values, IPPTag tag, std::span<const std::uint8_t> value)
    {
        if (tag.isOutOfBand()) return void(values.appendLent(IPPValue::OutOfBand { tag }));
        const std::size_t length = value.size();
        switch (tag.rawValue) {
        case IPPTag::boolean.rawValue:
            if (length == 1) return void(values.appendLent(IPPValue::Boolean { value[0] != 0 }));
            break;
        case IPPTag::octetString.rawValue:
            // The byte copy lives outside the block, so the group is marked as owning.
            owns_ = true;
            return void(values.appendLent(IPPValue::OctetString { Bytes(value.begin(), value.end()) }));
        case IPPTag::dateTime.rawValue:
            if (length == 11)
                if (const auto when = date(value)) return void(values.appendLent(IPPValue::DateTime { *when }));
            break;
        case IPPTag::resolution.rawValue:
            if (length == 9)
                return void(values.appendLent(IPPValue::Resolution { int32(value, 0), int32(value, 4), value[8] }));
            break;
        case IPPTag::rangeOfInteger.rawValue:
            if (length == 8) return void(values.appendLent(IPPValue::Range { int32(value, 0), int32(value, 4) }));
            break;
        case IPPTag::textWithLanguage.rawValue:
        case IPPTag::nameWithLanguage.rawValue:
            // With "en" and "Lab" the bytes are 00 02 'e' 'n' 00 03 'L' 'a' 'b': languageLength 2,
            // textLength read at offset 4 is 3, and the text starts at offset 6. Inner lengths
            // that overrun the value leave it as Other.
            if (length >= 4) {
                const std::size_t languageLength = uint16(value, 0);
                if (length >= 4 + languageLength) {
                    const std::size_t textLength = uint16(value, 2 + languageLength);
                    if (length >= 4 + languageLength + textLength) {
                        IPPValue& string = values.appendLent(IPPValue::StringWithLanguage { tag, {}, {} });
                        auto& withLanguage = *std::get_if<IPPValue::StringWithLanguage>(&string.storage);
                        setText(withLanguage.language, value.subspan(2, languageLength), Invalid::replaced);
                        setText(withLanguage.text, value.subspan(4 + languageLength, textLength), Invalid::kept);
                        return;
                    }
                }
            }
            break;
        default:
            break;
        }
        // Every value without a typed form is kept with its tag and a copy of its bytes.
        owns_ = true;
        values.appendLent(IPPValue::Other { tag, Bytes(value.begin(), value.end()) });
    }

    // The group read last, if it owns nothing outside the block, goes without
    // destroying its attributes one by one (IPPList).
    void endGroup() noexcept
    {
        if (lists_[0] != nullptr && !owns_) lists_[0]->markUntouched();
        owns_ = false;
    }

    // The text in the block; a name with invalid sequences owns its bytes.
    void setText(IPPText& text, std::span<const std::uint8_t> bytes, Invalid invalid)
    {
        // An empty text is left as it is and takes no space in the block.
        if (bytes.empty()) return;
        // The ASCII test comes first as the cheaper one; ASCII bytes are always valid UTF-8.
        if (invalid == Invalid::replaced && !isASCII(bytes) && !UTF8::isValid(bytes)) {
            // The replaced text may be longer than the bytes counted for it, so it gets storage of
            // its own and the group is marked as owning.
            text = IPPText(UTF8::decode(bytes));
            owns_ = true;
            return;
        }
        // The text is copied to the text cursor and the IPPText points into the block; the cursor
        // then moves past it.
        copyText(nextText_, bytes.data(), bytes.size());
        text.lend(nextText_, static_cast<std::uint32_t>(bytes.size()));
        nextText_ += bytes.size();
    }

    IPPMessage& message_;
    IPPBlock* block_ = nullptr;
    // Whether the group being read owns memory outside the block.
    bool owns_ = false;
    std::array<IPPAttribute*, Counter::depths> nextAttribute_ {};
    std::array<IPPValue*, Counter::depths> nextValue_ {};
    char* nextText_ = nullptr;
    // The list attributes or members of each depth are appended to, and the
    // attribute values of each depth are appended to.
    std::array<IPPAttributes*, Counter::depths> lists_ {};
    std::array<IPPAttribute*, Counter::depths> current_ {};
};

IPPMessage IPPDecoder::decode(std::span<const std::uint8_t> body)
{
    IPPDecoder decoder(body);
    Counter counts;
    // The first pass allocates nothing, so a reply over the limits is refused before any of it is
    // built.
    decoder.readMessage(counts);
    counts.check();
    IPPMessage message;
    Builder builder(message, counts);
    // The second pass reads the body again from the start.
    decoder.offset_ = 0;
    decoder.readMessage(builder);
    return message;
}

template <typename Sink> void IPPDecoder::readValue(Sink& sink, IPPTag tag, int depth)
{
    // The value is read before the tag is looked at; a begCollection's value bytes are consumed
    // and not used.
    const auto value = readBytes(readLength());
    if (tag == IPPTag::begCollection) {
        // A collection nested past the limit is refused, which also keeps depth + 1 within the
        // Counter's and Builder's per-depth arrays.
        if (depth + 1 > maximumCollectionDepth) malformed("collections nested too deeply");
        sink.collection(depth);
        readCollectionMembers(sink, depth + 1);
        return;
    }
    sink.value(tag, value, depth);
}

template <typename Sink> void IPPDecoder::readCollectionMembers(Sink& sink, int depth)
{
    bool hasMember = false;
    for (;;) {
        const IPPTag tag { readTag() };
        // A group or end tag before endCollection means the collection was never closed.
        if (tag.isDelimiter()) malformed("delimiter inside collection");
        readBytes(readLength()); // the record name is not used inside a collection
        if (tag == IPPTag::memberAttrName) {
            sink.member(readBytes(readLength()), depth);
            hasMember = true;
        } else if (tag == IPPTag::endCollection) {
            // endCollection's value is skipped.
            readBytes(readLength());
            return;
        } else {
            // A value before any memberAttrName has no member to belong to.
            if (!hasMember) malformed("collection value before memberAttrName");
            readValue(sink, tag, depth);
        }
    }
}

template <typename Sink> void IPPDecoder::readMessage(Sink& sink)
{
    const std::uint8_t major = readBytes(1)[0];
    const std::uint8_t minor = readBytes(1)[0];
    const std::uint16_t code = uint16(readBytes(2), 0);
    // The request ID is read as the fourth argument; each read throws truncated on a body shorter
    // than the 8 header bytes.
    sink.header(major, minor, code, int32(readBytes(4), 0));

    bool inGroup = false;
    bool hasAttribute = false;
    // The offset stays in a register through the common records, the sink's
    // calls in between unable to change it; offset_ is set from it wherever
    // the record is read field by field, and read back after.
    const std::uint8_t* const body = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t at = offset_;
    for (;;) {
        // Running out of bytes before endOfAttributes is truncation.
        if (at == size) {
            offset_ = at;
            truncated();
        }
        const IPPTag tag { body[at++] };
        if (tag.isDelimiter()) {
            if (tag == IPPTag::endOfAttributes) break;
            // Any delimiter other than endOfAttributes opens a new group; hasAttribute resets so a
            // group cannot begin with an unnamed value.
            sink.group(tag);
            inGroup = true;
            hasAttribute = false;
            continue;
        }
        // A value tag before the first group tag has no group to go in.
        if (!inGroup) {
            offset_ = at;
            malformed("value tag 0x" + NumberText::hex(tag.rawValue, 2) + " outside a group");
        }
        // Collections always take the field-by-field path below, which recurses into their
        // members.
        if (tag != IPPTag::begCollection) {
            // The common record, whole in the body and in its place: read
            // with one look at the bytes left rather than one per field.
            const std::size_t left = size - at;
            if (left >= 4) {
                const std::uint8_t* const record = body + at;
                const std::size_t nameLength = std::size_t(record[0]) << 8 | record[1];
                // An empty name is taken here only after an attribute; otherwise the slow path
                // below raises the error.
                if (left >= 4 + nameLength && (nameLength != 0 || hasAttribute)) {
                    const std::size_t valueLength = std::size_t(record[2 + nameLength]) << 8 | record[3 + nameLength];
                    if (left >= 4 + nameLength + valueLength) {
                        // The position moves past the whole record before the sink is called.
                        at += 4 + nameLength + valueLength;
                        if (nameLength != 0) {
                            sink.attribute({ record + 2, nameLength });
                            hasAttribute = true;
                        }
                        sink.value(tag, { record + 4 + nameLength, valueLength }, 0);
                        continue;
                    }
                }
            }
        }
        // offset_ is brought up to date so readBytes and the errors report the right position.
        offset_ = at;
        const auto name = readBytes(readLength());
        if (!name.empty()) {
            sink.attribute(name);
            hasAttribute = true;
        } else if (!hasAttribute) {
            Counter discarded;
            // The value is read first into a throwaway Counter, so a body cut short inside it is
            // reported as truncation rather than as a missing attribute.
            readValue(discarded, tag, 0);
            malformed("additional value with no preceding attribute");
        }
        readValue(sink, tag, 0);
        // The position readValue left, nested collections included, goes back into the register
        // copy.
        at = offset_;
    }
    offset_ = at;
    // Whatever follows endOfAttributes is passed on as the document data, unread.
    sink.data(bytes_.subspan(offset_));
}

} // namespace DudiVed
