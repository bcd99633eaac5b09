// The in-memory form of IPP messages: tags, values, attributes, groups and
// whole messages. Plain values; no input or output. How a decoded message
// holds its texts and lists is IPPMemory.h's business.
#pragma once

#include "DudiVed/CupsAccess/IPPMemory.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace DudiVed {

using Bytes = std::vector<std::uint8_t>;

// A point in time as carried by an IPP dateTime value (deci-second precision
// on the wire; milliseconds keep years up to 65535 representable).
using IPPDate = std::chrono::sys_time<std::chrono::milliseconds>;

struct IPPTag {
    std::uint8_t rawValue = 0;

    constexpr IPPTag() = default;
    constexpr explicit IPPTag(std::uint8_t raw)
        : rawValue(raw)
    {
    }

    constexpr bool isDelimiter() const { return rawValue < 0x10; }
    constexpr bool isOutOfBand() const { return (rawValue & 0xF0) == 0x10; }
    constexpr bool isCharacterString() const { return (rawValue & 0xE0) == 0x40; }

    friend constexpr bool operator==(IPPTag, IPPTag) = default;

    static const IPPTag operationAttributes;
    static const IPPTag jobAttributes;
    static const IPPTag endOfAttributes;
    static const IPPTag printerAttributes;
    static const IPPTag unsupportedAttributes;
    static const IPPTag unsupported;
    static const IPPTag unknown;
    static const IPPTag noValue;
    static const IPPTag integer;
    static const IPPTag boolean;
    static const IPPTag enumeration;
    static const IPPTag octetString;
    static const IPPTag dateTime;
    static const IPPTag resolution;
    static const IPPTag rangeOfInteger;
    static const IPPTag begCollection;
    static const IPPTag textWithLanguage;
    static const IPPTag nameWithLanguage;
    static const IPPTag endCollection;
    static const IPPTag textWithoutLanguage;
    static const IPPTag nameWithoutLanguage;
    static const IPPTag keyword;
    static const IPPTag uri;
    static const IPPTag uriScheme;
    static const IPPTag charset;
    static const IPPTag naturalLanguage;
    static const IPPTag mimeMediaType;
    static const IPPTag memberAttrName;
    static const IPPTag extensionTag;
};

inline constexpr IPPTag IPPTag::operationAttributes { 0x01 };
inline constexpr IPPTag IPPTag::jobAttributes { 0x02 };
inline constexpr IPPTag IPPTag::endOfAttributes { 0x03 };
inline constexpr IPPTag IPPTag::printerAttributes { 0x04 };
inline constexpr IPPTag IPPTag::unsupportedAttributes { 0x05 };
inline constexpr IPPTag IPPTag::unsupported { 0x10 };
inline constexpr IPPTag IPPTag::unknown { 0x12 };
inline constexpr IPPTag IPPTag::noValue { 0x13 };
inline constexpr IPPTag IPPTag::integer { 0x21 };
inline constexpr IPPTag IPPTag::boolean { 0x22 };
inline constexpr IPPTag IPPTag::enumeration { 0x23 };
inline constexpr IPPTag IPPTag::octetString { 0x30 };
inline constexpr IPPTag IPPTag::dateTime { 0x31 };
inline constexpr IPPTag IPPTag::resolution { 0x32 };
inline constexpr IPPTag IPPTag::rangeOfInteger { 0x33 };
inline constexpr IPPTag IPPTag::begCollection { 0x34 };
inline constexpr IPPTag IPPTag::textWithLanguage { 0x35 };
inline constexpr IPPTag IPPTag::nameWithLanguage { 0x36 };
inline constexpr IPPTag IPPTag::endCollection { 0x37 };
inline constexpr IPPTag IPPTag::textWithoutLanguage { 0x41 };
inline constexpr IPPTag IPPTag::nameWithoutLanguage { 0x42 };
inline constexpr IPPTag IPPTag::keyword { 0x44 };
inline constexpr IPPTag IPPTag::uri { 0x45 };
inline constexpr IPPTag IPPTag::uriScheme { 0x46 };
inline constexpr IPPTag IPPTag::charset { 0x47 };
inline constexpr IPPTag IPPTag::naturalLanguage { 0x48 };
inline constexpr IPPTag IPPTag::mimeMediaType { 0x49 };
inline constexpr IPPTag IPPTag::memberAttrName { 0x4A };
inline constexpr IPPTag IPPTag::extensionTag { 0x7F };

struct IPPAttribute;

using IPPAttributes = IPPList<IPPAttribute>;

// One attribute value: a tagged union over the value cases of IPP.
struct IPPValue {
    struct Integer {
        std::int32_t value = 0;
    };
    struct Boolean {
        bool value = false;
    };
    struct Enumeration {
        std::int32_t value = 0;
    };
    struct String {
        IPPTag tag;
        IPPText text;
    };
    struct StringWithLanguage {
        IPPTag tag;
        IPPText language;
        IPPText text;
    };
    struct OctetString {
        Bytes bytes;
    };
    struct DateTime {
        IPPDate date;
    };
    struct Resolution {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint8_t units = 0;
    };
    struct Range {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
    };
    struct Collection {
        IPPAttributes members;
    };
    struct OutOfBand {
        IPPTag tag;
    };
    struct Other {
        IPPTag tag;
        Bytes bytes;
    };

    using Storage = std::variant<Integer, Boolean, Enumeration, String, StringWithLanguage, OctetString, DateTime,
        Resolution, Range, Collection, OutOfBand, Other>;
    Storage storage;

    // A value of one case, built in place: IPPValue(IPPValue::Integer { 5 }).
    template <typename Case>
    requires(!std::is_same_v<std::remove_cvref_t<Case>,
                 IPPValue> && std::is_constructible_v<Storage, Case&&>) explicit IPPValue(Case&& value)
        : storage(std::forward<Case>(value))
    {
    }

    // One factory per case. Defined below IPPAttribute, which a collection
    // holds and which must be complete where a value is made.
    static IPPValue integer(std::int32_t v);
    static IPPValue boolean(bool v);
    static IPPValue enumeration(std::int32_t v);
    static IPPValue string(IPPTag tag, IPPText text);
    static IPPValue stringWithLanguage(IPPTag tag, IPPText language, IPPText text);
    static IPPValue octetString(Bytes bytes);
    static IPPValue dateTime(IPPDate date);
    static IPPValue resolution(std::int32_t x, std::int32_t y, std::uint8_t units);
    static IPPValue range(std::int32_t lower, std::int32_t upper);
    static IPPValue collection(IPPAttributes members);
    static IPPValue outOfBand(IPPTag tag);
    static IPPValue other(IPPTag tag, Bytes bytes);

    // The tag this value is written with.
    IPPTag tag() const;
    // Text of string values, as the bytes came (a name need not be UTF-8), and
    // of octet strings that are valid UTF-8.
    std::optional<std::string> stringValue() const;
    // Integers and enumerations, widened with their sign.
    std::optional<std::int64_t> intValue() const;
    std::optional<bool> boolValue() const;

    template <typename T> const T* as() const { return std::get_if<T>(&storage); }
    template <typename T> bool is() const { return std::holds_alternative<T>(storage); }

    // Whether destroying the value would free nothing: a case without
    // memory of its own, or a string whose text is borrowed.
    bool endsTrivially() const noexcept
    {
        static constexpr auto trivialCases = []<std::size_t... I>(std::index_sequence<I...>)
        {
            return std::array<bool, sizeof...(I)> {
                std::is_trivially_destructible_v<std::variant_alternative_t<I, Storage>>...
            };
        }
        (std::make_index_sequence<std::variant_size_v<Storage>> {});
        const std::size_t index = storage.index();
        if (index < trivialCases.size() && trivialCases[index]) return true;
        const auto* string = std::get_if<String>(&storage);
        return string != nullptr && !string->text.owned_;
    }
};

// The values of one attribute, in order.
using IPPValues = IPPList<IPPValue>;

struct IPPAttribute {
    IPPText name;
    IPPValues values;

    IPPAttribute() = default;
    IPPAttribute(IPPText n, std::vector<IPPValue> v)
        : name(std::move(n))
        , values(std::move(v))
    {
    }
    IPPAttribute(IPPText n, IPPValues v)
        : name(std::move(n))
        , values(std::move(v))
    {
    }
    IPPAttribute(IPPText n, std::initializer_list<IPPValue> v)
        : name(std::move(n))
        , values(v)
    {
    }

    // One string value of the given tag per text.
    static IPPAttribute string(IPPText name, IPPTag tag, const std::vector<std::string>& texts);
    static IPPAttribute boolean(IPPText name, bool value);
};

inline IPPValue IPPValue::integer(std::int32_t v) { return IPPValue(Integer { v }); }
inline IPPValue IPPValue::boolean(bool v) { return IPPValue(Boolean { v }); }
inline IPPValue IPPValue::enumeration(std::int32_t v) { return IPPValue(Enumeration { v }); }
inline IPPValue IPPValue::string(IPPTag tag, IPPText text) { return IPPValue(String { tag, std::move(text) }); }
inline IPPValue IPPValue::stringWithLanguage(IPPTag tag, IPPText language, IPPText text)
{
    return IPPValue(StringWithLanguage { tag, std::move(language), std::move(text) });
}
inline IPPValue IPPValue::octetString(Bytes bytes) { return IPPValue(OctetString { std::move(bytes) }); }
inline IPPValue IPPValue::dateTime(IPPDate date) { return IPPValue(DateTime { date }); }
inline IPPValue IPPValue::resolution(std::int32_t x, std::int32_t y, std::uint8_t units)
{
    return IPPValue(Resolution { x, y, units });
}
inline IPPValue IPPValue::range(std::int32_t lower, std::int32_t upper) { return IPPValue(Range { lower, upper }); }
inline IPPValue IPPValue::collection(IPPAttributes members) { return IPPValue(Collection { std::move(members) }); }
inline IPPValue IPPValue::outOfBand(IPPTag tag) { return IPPValue(OutOfBand { tag }); }
inline IPPValue IPPValue::other(IPPTag tag, Bytes bytes) { return IPPValue(Other { tag, std::move(bytes) }); }

// What cupsd appends to a job attribute's name for a queue's default of it
// ("sides-default").
inline constexpr std::string_view defaultSuffix = "-default";
// The job attribute that a "<name>-default" attribute is the default of
// ("sides" of "sides-default"); a name without the suffix as it is.
constexpr std::string_view withoutDefaultSuffix(std::string_view name)
{
    return name.ends_with(defaultSuffix) ? name.substr(0, name.size() - defaultSuffix.size()) : name;
}

// An attribute group. Every lookup reads the first attribute of the name only.
struct IPPGroup {
    IPPTag tag;
    IPPAttributes attributes;

    // A copy that owns all of its memory. A group of a decoded reply, and
    // every group moved out of it, shares the reply's one IPPBlock and keeps
    // all of it alive (see IPPDecoder::decode); a caller that keeps one group
    // of a large reply keeps this copy instead and lets the reply go.
    IPPGroup compactCopy() const;

    // The first attribute of that name, or null.
    const IPPAttribute* operator[](std::string_view name) const;
    // The last attribute of that name, or null. cupsd reports a default set
    // with lpadmin (sides-default, output-bin-default) and then again as the
    // queue's PPD sets it; a job gets the last one.
    const IPPAttribute* last(std::string_view name) const;
    std::optional<std::string> string(std::string_view name) const;
    std::vector<std::string> strings(std::string_view name) const;
    std::optional<std::int64_t> integer(std::string_view name) const;
    std::vector<std::int64_t> integers(std::string_view name) const;
    std::optional<bool> boolean(std::string_view name) const;
};

struct IPPMessage {
    std::uint8_t versionMajor = 2;
    std::uint8_t versionMinor = 0;
    std::uint16_t code = 0;
    std::int32_t requestID = 1;
    std::vector<IPPGroup> groups;
    Bytes data;

    IPPMessage() = default;
    explicit IPPMessage(std::uint16_t c)
        : code(c)
    {
    }

    const IPPGroup* operationGroup() const;
    // Every group with the tag, in message order. On a message about to go
    // away (a decoded reply), the groups are moved out instead of copied.
    std::vector<IPPGroup> groupsWithTag(IPPTag tag) const&;
    std::vector<IPPGroup> groupsWithTag(IPPTag tag) &&;
    bool isSuccess() const { return code < 0x0100; }
};

namespace IPPOperation {
    inline constexpr std::uint16_t cancelJob = 0x0008;
    inline constexpr std::uint16_t getJobAttributes = 0x0009;
    inline constexpr std::uint16_t getJobs = 0x000A;
    inline constexpr std::uint16_t getPrinterAttributes = 0x000B;
    inline constexpr std::uint16_t pausePrinter = 0x0010;
    inline constexpr std::uint16_t resumePrinter = 0x0011;
    inline constexpr std::uint16_t cancelJobs = 0x0038;
    inline constexpr std::uint16_t cupsGetDefault = 0x4001;
    inline constexpr std::uint16_t cupsGetPrinters = 0x4002;
    inline constexpr std::uint16_t cupsAcceptJobs = 0x4008;
    inline constexpr std::uint16_t cupsRejectJobs = 0x4009;
    inline constexpr std::uint16_t cupsMoveJob = 0x400D;
} // namespace IPPOperation

// The values of printer-state.
namespace PrinterState {
    inline constexpr std::int32_t idle = 3;
    inline constexpr std::int32_t processing = 4;
    inline constexpr std::int32_t stopped = 5;
} // namespace PrinterState

// The values of job-state.
namespace JobState {
    inline constexpr std::int32_t pending = 3;
    inline constexpr std::int32_t held = 4;
    inline constexpr std::int32_t processing = 5;
    inline constexpr std::int32_t stopped = 6;
    inline constexpr std::int32_t canceled = 7;
    inline constexpr std::int32_t aborted = 8;
    inline constexpr std::int32_t completed = 9;
} // namespace JobState

} // namespace DudiVed

template <> struct std::hash<DudiVed::IPPTag> {
    std::size_t operator()(DudiVed::IPPTag tag) const noexcept { return tag.rawValue; }
};
