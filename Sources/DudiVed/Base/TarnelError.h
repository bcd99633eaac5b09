// The library's error type and the names of IPP status codes.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace DudiVed {

namespace IPPStatus {
    inline constexpr std::uint16_t notFound = 0x0406;
    // The name of a status code, or "ipp-status-0x%04x".
    std::string name(std::uint16_t code);
} // namespace IPPStatus

// The error of the library's own failures; description() is the user's text.
class TarnelError : public std::exception {
public:
    struct Usage {
        std::string text;
    };
    struct Transport {
        std::string text;
        // cupsd was reached but did not answer in time: a single read or
        // write waited out its limit, or the whole exchange its deadline.
        bool timedOut = false;
    };
    struct IPP {
        std::uint16_t status = 0;
        std::optional<std::string> message;
    };
    struct Failed {
        std::string text;
    };
    using Case = std::variant<Usage, Transport, IPP, Failed>;

    explicit TarnelError(Case value);

    static TarnelError usage(std::string text) { return TarnelError(Usage { std::move(text) }); }
    static TarnelError transport(std::string text) { return TarnelError(Transport { std::move(text) }); }
    static TarnelError timeout(std::string text) { return TarnelError(Transport { std::move(text), true }); }
    static TarnelError ipp(std::uint16_t status, std::optional<std::string> message = std::nullopt)
    {
        return TarnelError(IPP { status, std::move(message) });
    }
    static TarnelError failed(std::string text) { return TarnelError(Failed { std::move(text) }); }

    const Case& value() const { return value_; }
    template <typename T> const T* as() const { return std::get_if<T>(&value_); }
    // True for an IPP error with the client-error-not-found status.
    bool isNotFound() const;
    // True for a transport error of a cupsd that was reached but was too slow
    // to answer (as opposed to one that could not be reached at all). Its
    // text ends in "timed out" or "timed out after <n> s".
    bool isTimeout() const;

    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Case value_;
    std::string description_;
};

} // namespace DudiVed
