// One HTTP/1.1 exchange with cupsd over its Unix-domain stream socket: connect,
// write one request, read the status, headers and body, close. The only code
// of the library that uses sockets. Every failure is TarnelError::transport.
#pragma once

#include "DudiVed/IPP/CupsClient.h"
#include "DudiVed/IPP/IPPTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace DudiVed::UnixSocketHTTP {

struct Response {
    // The status code of the status line; any code is a result, not a failure.
    std::int64_t status = 0;
    // The body after transfer decoding.
    Bytes body;
};

// Sends one request and gives the response. The method and the resource are
// written as given. With a content type, Content-Type and Content-Length
// lines are sent; without one, neither is (the body bytes still follow the
// header). Each single read or write waits at most `timeoutSeconds`; the
// exchange as a whole has no limit. Throws TarnelError::transport.
Response request(const std::string& method, const std::string& socketPath, const std::string& resource,
    const std::optional<std::string>& contentType, std::span<const std::uint8_t> body, int timeoutSeconds);

// The buffered reader of one connection. Consumed bytes are dropped at the
// start of the next read, so the buffer holds the unread bytes plus at most
// one read.
class Reader {
public:
    static constexpr std::size_t readSize = 65536;

    explicit Reader(int fd)
        : fd_(fd)
    {
    }

    // Reads once more from the socket: true when bytes arrived, false at the
    // end of the stream.
    bool fill();
    // The next line without its LF (and one CR before it), as text with
    // invalid UTF-8 replaced by U+FFFD. The stream ending first is
    // "cupsd closed the connection mid-response".
    std::string readLine();
    // The next `count` bytes; the stream ending first is "cupsd closed the
    // connection mid-response".
    Bytes readExactly(std::size_t count);
    // Every remaining byte up to the end of the stream.
    Bytes readToEnd();

    int fd() const { return fd_; }
    std::size_t unreadCount() const { return buffer_.size() - position_; }

private:
    // Leaves the bytes it makes room for as they are, so that fill() does not
    // zero a whole read's worth of buffer that the read then overwrites.
    template <typename T> struct UninitialisedAllocator : std::allocator<T> {
        template <typename U> struct rebind {
            using other = UninitialisedAllocator<U>;
        };
        UninitialisedAllocator() = default;
        template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept { }
        template <typename U> void construct(U* place) noexcept { ::new (static_cast<void*>(place)) U; }
        template <typename U, typename... Arguments> void construct(U* place, Arguments&&... arguments)
        {
            ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
        }
    };

    int fd_;
    std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>> buffer_;
    std::size_t position_ = 0;
};

// Reads one response (status line, headers, body) from the connection.
Response readResponse(Reader& reader);

// The transport error of a failed system call with the given error number:
// the context, ": " and the reason.
TarnelError failure(const std::string& context, int errorNumber);
// The same for the current errno.
TarnelError failure(const std::string& context);

} // namespace DudiVed::UnixSocketHTTP
