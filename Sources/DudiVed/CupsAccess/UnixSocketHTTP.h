// One HTTP/1.1 exchange with cupsd over its Unix-domain stream socket: connect,
// write one request, read the status, headers and body, close. The only code
// of the library that uses sockets. Every failure is TarnelError::transport.
#pragma once

#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/CupsAccess/IPPTypes.h"

#include <chrono>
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
    // The WWW-Authenticate header of a 401: the schemes cupsd offers; empty
    // when there is none.
    std::string authenticate;
};

// Bounds on one reply, far above anything a real cupsd sends (its header lines
// are short and few, and a Get-Jobs reply of 25,000 jobs is a few tens of MB).
// A reply beyond them fails as soon as it is seen and keeps no memory.
struct Limits {
    // Bytes of one line: the status line, a header, a chunk size or a trailer.
    std::size_t lineBytes = 16 * 1024;
    // Lines of the headers, of interim (1xx) responses and of the trailer
    // together.
    std::size_t headerLines = 256;
    // Bytes of the body after transfer decoding.
    std::size_t bodyBytes = 256 * 1024 * 1024;
};

// A whole exchange ends after this long, even while cupsd keeps sending:
// several times the slowest reply of a real cupsd (about 14 s to count the
// jobs of 2,000 queues holding 25,000 jobs).
inline constexpr int deadlineSeconds = 120;

// How long an exchange waits: each single wait for the peer at most
// `perWait`, and nothing past `deadline`, which lies `deadlineSeconds` after
// the start.
struct Timing {
    std::chrono::milliseconds perWait;
    std::chrono::steady_clock::time_point deadline;
    int deadlineSeconds = 0;

    static Timing start(int timeoutSeconds, int deadlineSeconds);
};

// Sends one request and gives the response. The method and the resource are
// written as given. With a content type, Content-Type and Content-Length
// lines are sent; without one, neither is (the body bytes still follow the
// header). Each single read or write waits at most `timeoutSeconds` ("read
// from cupsd: timed out"); the exchange as a whole ends after
// `deadlineSeconds` ("reply from cupsd: timed out after <n> s"). Both are
// TarnelError::isTimeout. With `authorization`, an Authorization line
// carries it. Throws TarnelError::transport.
Response request(const std::string& method, const std::string& socketPath, const std::string& resource,
    const std::optional<std::string>& contentType, std::span<const std::uint8_t> body, int timeoutSeconds,
    int deadlineSeconds = UnixSocketHTTP::deadlineSeconds,
    const std::optional<std::string>& authorization = std::nullopt);

// Ends every exchange under way at once (a blocked wait fails with "request
// to cupsd abandoned: the program is quitting") and refuses every later one
// the same way. For a program that is quitting; it cannot be undone.
void abandonAll();

// The buffered reader of one connection. Consumed bytes are dropped at the
// start of the next read, so the buffer holds the unread bytes plus at most
// one read; a body is read into its own bytes, sized to the reply when its
// length is announced.
class Reader {
public:
    static constexpr std::size_t readSize = 65536;

    // Waits as long as the peer takes.
    explicit Reader(int fd, Limits limits = {});
    Reader(int fd, Timing timing, Limits limits = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads once more from the socket: true when bytes arrived, false at the
    // end of the stream.
    bool fill();
    // The next line without its LF (and one CR before it), as text with
    // invalid UTF-8 replaced by U+FFFD. The stream ending first is
    // "cupsd closed the connection mid-response".
    std::string readLine();
    // The same as the bytes that arrived.
    std::string readRawLine();
    // The next `count` bytes; the stream ending first is "cupsd closed the
    // connection mid-response".
    Bytes readExactly(std::size_t count);
    // Every remaining byte up to the end of the stream.
    Bytes readToEnd();

    int fd() const { return fd_; }
    const Limits& limits() const { return limits_; }
    std::size_t unreadCount() const { return buffer_->size() - position_; }

    // Waits until the socket is ready for `events` (poll's POLLIN, POLLOUT),
    // within the timing; `context` names the wait in a time-out ("read from
    // cupsd").
    void wait(short events, const char* context) const;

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

    // Reads once into `into` (room for `room` bytes): the count, 0 at the end
    // of the stream.
    std::size_t receive(std::uint8_t* into, std::size_t room);

public:
    using Buffer = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

private:
    // Takes this thread's buffer, kept from one exchange to the next so that
    // no request allocates and frees one (glibc would hand the memory back
    // to the system after each and fetch it again for the next); a reader
    // made while another holds it gets one of its own.
    void takeBuffer();

    int fd_;
    Limits limits_;
    std::optional<Timing> timing_;
    Buffer own_;
    Buffer* buffer_ = &own_;
    bool borrowed_ = false;
    std::size_t position_ = 0;
};

// Reads one response (status line, headers, body) from the connection,
// skipping interim 1xx responses.
Response readResponse(Reader& reader);

// The transport error of a failed system call with the given error number:
// the context, ": " and the reason.
TarnelError failure(const std::string& context, int errorNumber);

} // namespace DudiVed::UnixSocketHTTP
