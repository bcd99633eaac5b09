// The binary encoding of IPP messages (RFC 8010): requests out, replies in.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace DudiVed {

namespace IPPEncoder {
    // The bytes of a request: header, groups in order, 0x03, then the data.
    // Throws std::length_error for a message the wire format cannot carry: a name,
    // member name or value longer than 65,535 bytes (a with-language value counts
    // 4 bytes plus its language and text), a date whose year is not 0 to 65,535,
    // or collections nested more deeply than IPPDecoder::maximumCollectionDepth.
    // Nothing is ever written with a cut length.
    Bytes encode(const IPPMessage& message);
} // namespace IPPEncoder

// Reads the body of an IPP reply. Lenient: any version is accepted and values
// it does not interpret, or whose length does not fit their tag, are kept
// byte for byte as IPPValue::Other. It fails only where the structure breaks.
class IPPDecoder {
public:
    // Collections nested deeper than this are refused as malformed.
    static constexpr int maximumCollectionDepth = 32;

    // The most one reply may decode to, far above what cupsd sends for tens
    // of thousands of jobs: a reply beyond any of them is refused as too
    // large before anything of it is built.
    struct Limits {
        static constexpr std::size_t groups = 1'000'000;
        // Attributes and collection members.
        static constexpr std::size_t attributes = 2'000'000;
        static constexpr std::size_t values = 4'000'000;
        // The decoded message's size in bytes, as estimated from the counts.
        static constexpr std::size_t bytes = 256 * 1024 * 1024;
    };

    class DecodeError : public std::exception {
    public:
        struct Truncated {
            std::int64_t offset = 0;
        };
        struct Malformed {
            std::string message;
            std::int64_t offset = 0;
        };
        // Beyond Limits; the message says which.
        struct TooLarge {
            std::string message;
        };
        using Case = std::variant<Truncated, Malformed, TooLarge>;

        // "IPP response truncated at byte <offset>",
        // "malformed IPP response at byte <offset>: <message>" or
        // "IPP response too large: <message>".
        explicit DecodeError(Case value);
        const Case& value() const { return value_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        Case value_;
        std::string description_;
    };

    // The message in a reply body; throws DecodeError and never gives a
    // partial message.
    //
    // Memory: the attributes, values and texts of the message live in one
    // IPPBlock of sizeof(IPPAttribute) (32 bytes) per attribute,
    // sizeof(IPPValue) (48 bytes) per value and the bytes of every name and
    // text: about three times the body for the replies cupsd sends, so a
    // Get-Jobs reply of 35 MB makes a block of about 107 MB (a block of
    // 512 KB or more is mapped on its own and has the pages it lacks brought
    // in by one call, not by a fault each; the last one freed of its size
    // class is kept for the next decode, from 32 MB on only as long as the
    // system does not need its pages: IPPBlock::make, IPPBlock::keptSize).
    // The block goes only with the last group that shares it, and every
    // group moved out of the message shares it: a caller that keeps one group
    // of a large reply keeps IPPGroup::compactCopy of it, which owns only its
    // own attributes.
    static IPPMessage decode(std::span<const std::uint8_t> body);

private:
    explicit IPPDecoder(std::span<const std::uint8_t> body)
        : bytes_(body)
    {
    }

    class Counter;
    class Builder;

    // Reads the message and reports what it holds to `sink`, in order: once
    // to count the groups, attributes, values and text bytes (and find every
    // error), then again to build the message in one block of that size.
    template <typename Sink> void readMessage(Sink& sink);
    // Reads value-length and value for the tag; `depth` is the number of
    // collections around the value.
    template <typename Sink> void readValue(Sink& sink, IPPTag tag, int depth);
    template <typename Sink> void readCollectionMembers(Sink& sink, int depth);
    // The next n bytes; throws Truncated at the current offset when the body
    // is shorter.
    std::span<const std::uint8_t> readBytes(std::size_t count);
    std::uint16_t readLength();
    std::uint8_t readTag();

    static std::optional<IPPDate> date(std::span<const std::uint8_t> value);
    static std::int32_t int32(std::span<const std::uint8_t> bytes, std::size_t position);

    [[noreturn]] void truncated() const;
    [[noreturn]] void malformed(std::string message) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

} // namespace DudiVed
