// The binary encoding of IPP messages (RFC 8010): requests out, replies in.
#pragma once

#include "DudiVed/IPP/IPPTypes.h"

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <variant>

namespace DudiVed {

namespace IPPEncoder {
// The bytes of a request. Throws std::length_error for a message the wire
// format cannot carry (a name or value over 65,535 bytes, a year over 65,535).
Bytes encode(const IPPMessage& message);
} // namespace IPPEncoder

class IPPDecoder {
public:
    // Collections nested deeper than this are refused as malformed.
    static constexpr int maximumCollectionDepth = 32;

    class DecodeError : public std::exception {
    public:
        struct Truncated {
            std::int64_t offset = 0;
        };
        struct Malformed {
            std::string message;
            std::int64_t offset = 0;
        };
        using Case = std::variant<Truncated, Malformed>;

        explicit DecodeError(Case value);
        const Case& value() const { return value_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        Case value_;
        std::string description_;
    };

    // The message in a reply body; throws DecodeError.
    static IPPMessage decode(std::span<const std::uint8_t> body);

private:
    explicit IPPDecoder(std::span<const std::uint8_t> body) : bytes_(body) {}

    std::span<const std::uint8_t> bytes_;
    std::int64_t offset_ = 0;
    // Implementation members are private to IPPCoding.cpp's needs.
    friend struct IPPDecoderAccess;
};

} // namespace DudiVed
