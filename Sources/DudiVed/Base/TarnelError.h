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

// What a failure means for the one who asked, whatever words describe it: the
// application decides by the kind (a hint, a field to correct), never by the
// text. The CUPS tools' failures get theirs from ToolResult::failureKind.
enum class ErrorKind {
    // Any failure that none of the other kinds names.
    failed,
    // The user may not do this: cupsd's policy or a tool refused it.
    permission,
    // The queue or job named does not exist.
    notFound,
    // A queue of the name asked for exists already.
    exists,
    // cupsd or a tool was reached but did not answer in time.
    timedOut,
    // One of the queue's settings was refused as given: its name, device
    // URI, driver (model or PPD file), description or location.
    badName,
    badURI,
    badDriver,
    badDescription,
    badLocation,
    // Another value or request was refused as given.
    badInput,
};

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

    // The kind is that of the case unless given: an IPP status's own
    // (kindOf), timedOut for a transport error that timed out, badInput for
    // usage, failed otherwise.
    explicit TarnelError(Case value, std::optional<ErrorKind> kind = std::nullopt);

    static TarnelError usage(std::string text, ErrorKind kind = ErrorKind::badInput)
    {
        return TarnelError(Usage { std::move(text) }, kind);
    }
    static TarnelError transport(std::string text, ErrorKind kind = ErrorKind::failed)
    {
        return TarnelError(Transport { std::move(text) }, kind);
    }
    static TarnelError timeout(std::string text) { return TarnelError(Transport { std::move(text), true }); }
    static TarnelError ipp(std::uint16_t status, std::optional<std::string> message = std::nullopt)
    {
        return TarnelError(IPP { status, std::move(message) });
    }
    static TarnelError failed(std::string text, ErrorKind kind = ErrorKind::failed)
    {
        return TarnelError(Failed { std::move(text) }, kind);
    }

    // The kind of an IPP status: permission for client-error-forbidden and
    // client-error-not-authorized, notFound for client-error-not-found,
    // failed for every other.
    // client-error-not-authenticated is not a permission problem: cupsd did
    // not learn who asked, and joining a group does not change that.
    static ErrorKind kindOf(std::uint16_t status);
    // The kind of anything thrown: a TarnelError's own, failed for any other.
    static ErrorKind kindOf(const std::exception& error);
    static ErrorKind kindOf(const std::exception_ptr& error);

    const Case& value() const { return value_; }
    ErrorKind kind() const { return kind_; }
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
    ErrorKind kind_;
    std::string description_;
};

} // namespace DudiVed
