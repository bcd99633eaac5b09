/*
 * Carries out one HTTP/1.1 exchange with cupsd over a Unix-domain socket and parses the reply.
 * request() opens the socket with send and receive timeouts, connects, writes header and body
 * through writeAll, then hands the descriptor to a Reader that readResponse drives: status line,
 * headers into a map with lowercased names, then a body chosen by chunked encoding, Content-Length
 * or end of stream, in that order. Reader keeps one byte buffer and a read position; readLine,
 * readExactly and readToEnd call fill() whenever too few unread bytes remain. failed system calls
 * become TarnelError::transport through failure().
 */
#include "DudiVed/IPP/UnixSocketHTTP.h"

#include "DudiVed/ASCII.h"
#include "DudiVed/BlockingCalls.h"

#include "DudiVed/FileDescriptor.h"
#include "DudiVed/NumberText.h"
#include "DudiVed/UTF8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace DudiVed::UnixSocketHTTP {

namespace {

    // Shared by readLine and readExactly for a stream that ends before the line or the byte count
    // is complete.
    const char* const closedMidResponse = "cupsd closed the connection mid-response";

    // strerror_r comes in a GNU form (gives the text) and an XSI form (fills the
    // buffer); take whichever the C library declares.
    [[maybe_unused]] std::string errorText(char* result, const char*) { return result; }
    [[maybe_unused]] std::string errorText(int, const char* buffer) { return buffer; }

    std::string systemErrorText(int errorNumber)
    {
        char buffer[256] = {};
        // The type strerror_r returns picks the overload: a char pointer for the GNU form, an int
        // for the XSI form, whose text is then in the zeroed buffer.
        return errorText(::strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    }

    // Digits only in `text`, in the given base, as a number that fits `Number`.
    template <typename Number> std::optional<Number> parseDigits(std::string_view text, int base)
    {
        if (text.empty()) return std::nullopt;
        // from_chars on a signed type accepts a leading '-', so this check leaves digits only and
        // any sign is the caller's to handle.
        for (const char c : text) {
            const bool decimalDigit = c >= '0' && c <= '9';
            const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            const bool ok = decimalDigit || (base == 16 && hexLetter);
            if (!ok) return std::nullopt;
        }
        Number value {};
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
        // Overflow (result_out_of_range) or unconsumed characters give nothing; for example
        // "99999999999999999999" does not fit int64_t and is refused rather than clamped.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
        return value;
    }

    // A byte count read as a signed 64-bit number: one that does not fit, or
    // does not fit a size on this machine, is no count at all (never a
    // wrapped-around one).
    std::optional<std::size_t> parseByteCount(std::string_view digits, int base)
    {
        const auto value = parseDigits<std::int64_t>(digits, base);
        // After the digit check the value is never negative; in_range matters where size_t is
        // narrower than 64 bits.
        if (!value || !std::in_range<std::size_t>(*value)) return std::nullopt;
        return static_cast<std::size_t>(*value);
    }

    // A Content-Length value: a decimal number of zero or more (with an optional
    // sign) that fits; anything else is no length at all.
    std::optional<std::size_t> parseContentLength(std::string_view text)
    {
        bool negative = false;
        // A sign is allowed so that "-0" still reads as 0 and "+12" as 12, while "-5" gives no
        // length.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        const auto value = parseByteCount(text, 10);
        if (!value || (negative && *value != 0)) return std::nullopt;
        return value;
    }

    // A chunk size: hexadecimal digits with an optional leading '+', fitting.
    std::optional<std::size_t> parseChunkSize(std::string_view text)
    {
        // Only '+' is taken off; "+1a" gives 26, and a '-' fails the digit check.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        return parseByteCount(text, 16);
    }

    // The horizontal white space of a header value: space, tab and the Unicode
    // space separators.
    std::size_t horizontalSpaceAt(std::string_view text, std::size_t i)
    {
        static constexpr std::string_view spaces[] = {
            " ",
            "\t",
            "\xC2\xA0",
            "\xE1\x9A\x80",
            "\xE2\x80\x80",
            "\xE2\x80\x81",
            "\xE2\x80\x82",
            "\xE2\x80\x83",
            "\xE2\x80\x84",
            "\xE2\x80\x85",
            "\xE2\x80\x86",
            "\xE2\x80\x87",
            "\xE2\x80\x88",
            "\xE2\x80\x89",
            "\xE2\x80\x8A",
            "\xE2\x80\xAF",
            "\xE2\x81\x9F",
            "\xE3\x80\x80",
        };
        // Gives the byte length of the first table entry that starts at i, or 0 when none does.
        for (const auto space : spaces) {
            if (text.substr(i, space.size()) == space) return space.size();
        }
        return 0;
    }

    std::string trimHorizontalSpace(std::string_view text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t n = horizontalSpaceAt(text, start);
            if (n == 0) break;
            start += n;
        }
        // Scan forward to find the last non-space, so multi-byte spaces at the
        // end are recognised whole.
        std::size_t end = start;
        // Non-space bytes step one at a time and move end past themselves; spaces are skipped
        // whole. For "  ab \t": start is 2, end reaches 4 after 'b', the space and tab leave it
        // there, and the result is "ab".
        for (std::size_t i = start; i < text.size();) {
            const std::size_t n = horizontalSpaceAt(text, i);
            if (n == 0) {
                ++i;
                end = i;
            } else {
                i += n;
            }
        }
        return std::string(text.substr(start, end - start));
    }

    // Runs of separators are skipped and never give empty fields; once maximumFields - 1 fields
    // are taken, the rest of the text, separators included, is the last field.
    std::vector<std::string_view> split(std::string_view text, char separator, std::size_t maximumFields)
    {
        std::vector<std::string_view> fields;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == separator) {
                ++i;
                continue;
            }
            if (fields.size() + 1 == maximumFields) {
                fields.push_back(text.substr(i));
                break;
            }
            const std::size_t end = std::min(text.find(separator, i), text.size());
            fields.push_back(text.substr(i, end - i));
            i = end;
        }
        return fields;
    }

    std::int64_t parseStatusLine(const std::string& line)
    {
        // With three fields "HTTP/1.1 200 OK Fine" splits into "HTTP/1.1", "200" and "OK Fine";
        // the reason phrase is never looked at.
        const auto fields = split(line, ' ', 3);
        if (fields.size() >= 2 && fields[0].starts_with("HTTP/")) {
            if (const auto status = NumberText::integer(fields[1])) return *status;
        }
        throw TarnelError::transport("bad HTTP status line from cupsd: " + line);
    }

    Bytes readChunkedBody(Reader& reader)
    {
        Bytes body;
        for (;;) {
            const std::string line = reader.readLine();
            // Only the text before the first ';' is the size; chunk extensions after it are
            // ignored.
            const auto pieces = split(line, ';', std::numeric_limits<std::size_t>::max());
            std::optional<std::size_t> size;
            if (!pieces.empty()) size = parseChunkSize(trimHorizontalSpace(pieces.front()));
            // An empty line also lands here, since it splits into no pieces.
            if (!size) throw TarnelError::transport("bad chunk size from cupsd: " + line);
            if (*size == 0) {
                // Trailer lines after the last chunk are read and dropped up to the blank line
                // that ends the body.
                while (!reader.readLine().empty()) { }
                return body;
            }
            const Bytes chunk = reader.readExactly(*size);
            body.insert(body.end(), chunk.begin(), chunk.end());
            // Consumes the line end after the chunk data; its content is not checked.
            reader.readLine();
        }
    }

    sockaddr_un socketAddress(const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The path and its terminating NUL must fit sun_path; the zeroed address already holds
        // that NUL.
        if (path.size() + 1 > sizeof address.sun_path) throw TarnelError::transport("socket path too long: " + path);
        std::memcpy(address.sun_path, path.data(), path.size());
        return address;
    }

    std::string requestHeader(const std::string& method, const std::string& resource,
        const std::optional<std::string>& contentType, std::size_t bodySize)
    {
        std::string header = method + " " + resource + " HTTP/1.1\r\nHost: localhost\r\n";
        if (contentType) {
            header += "Content-Type: " + *contentType + "\r\n";
            header += "Content-Length: " + NumberText::decimal(bodySize) + "\r\n";
        }
        // Asks cupsd to close after replying, which readToEnd relies on when neither chunking nor
        // a usable length is given.
        header += "Connection: close\r\n\r\n";
        return header;
    }

    void writeAll(int fd, std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL: a peer that has gone fails the write instead of
            // raising SIGPIPE.
            const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (written < 0) {
                const int errorNumber = errno;
                // An interrupted send is retried; a partial one continues with the remaining
                // bytes.
                if (errorNumber == EINTR) continue;
                throw failure("write to cupsd", errorNumber);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

} // namespace

TarnelError failure(const std::string& context, int errorNumber)
{
    std::string reason;
    switch (errorNumber) {
    case ECONNREFUSED:
        reason = "connection refused (cupsd not running?)";
        break;
    // A send or receive that runs past the socket timeout fails with EAGAIN or EWOULDBLOCK, hence
    // "timed out".
    case EAGAIN:
        reason = "timed out";
        break;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
        reason = "timed out";
        break;
#endif
    case ENOENT:
        reason = "socket not found (is cupsd running?)";
        break;
    default:
        reason = systemErrorText(errorNumber);
        break;
    }
    return TarnelError::transport(context + ": " + reason);
}

TarnelError failure(const std::string& context) { return failure(context, errno); }

bool Reader::fill()
{
    // Consumed bytes are dropped before growing, so the buffer holds the unread bytes plus at most
    // one read.
    if (position_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ = 0;
    }
    const std::size_t oldSize = buffer_.size();
    buffer_.resize(oldSize + readSize);
    ssize_t received;
    do {
        received = ::read(fd_, buffer_.data() + oldSize, readSize);
    } while (received < 0 && errno == EINTR);
    // errno is saved before the resize below, which may change it.
    const int errorNumber = errno;
    // Shrinks back to what actually arrived; zero bytes received is the end of the stream and
    // returns false.
    buffer_.resize(oldSize + (received > 0 ? static_cast<std::size_t>(received) : 0));
    if (received < 0) throw failure("read from cupsd", errorNumber);
    return received > 0;
}

std::string Reader::readLine()
{
    // Offset from the position up to which no LF was found, so a long line
    // arriving in many reads is searched once.
    std::size_t searched = 0;
    for (;;) {
        // fill() resets position_ to 0 after dropping consumed bytes, but searched is relative to
        // position_, so the already scanned bytes are still skipped.
        const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(position_ + searched);
        const auto newline = std::find(begin, buffer_.end(), std::uint8_t { '\n' });
        if (newline != buffer_.end()) {
            const auto end = static_cast<std::size_t>(newline - buffer_.begin());
            std::size_t length = end - position_;
            // A CR just before the LF is dropped; a bare LF also ends a line.
            if (length > 0 && buffer_[end - 1] == '\r') --length;
            std::string line = UTF8::decode(std::span(buffer_).subspan(position_, length));
            position_ = end + 1;
            return line;
        }
        searched = buffer_.size() - position_;
        if (!fill()) throw TarnelError::transport(closedMidResponse);
    }
}

Bytes Reader::readExactly(std::size_t count)
{
    // Keeps reading until enough unread bytes are buffered; a count of 0 returns at once with an
    // empty result.
    while (unreadCount() < count) {
        if (!fill()) throw TarnelError::transport(closedMidResponse);
    }
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(position_);
    Bytes bytes(begin, begin + static_cast<std::ptrdiff_t>(count));
    position_ += count;
    return bytes;
}

Bytes Reader::readToEnd()
{
    // Reads until the peer closes the connection.
    while (fill()) { }
    Bytes bytes(buffer_.begin() + static_cast<std::ptrdiff_t>(position_), buffer_.end());
    position_ = buffer_.size();
    return bytes;
}

Response readResponse(Reader& reader)
{
    Response response;
    response.status = parseStatusLine(reader.readLine());

    std::map<std::string, std::string> headers;
    // The blank line ends the headers; lines without a colon are skipped, and a repeated header
    // name keeps its last value.
    for (std::string line = reader.readLine(); !line.empty(); line = reader.readLine()) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        headers[ASCII::lowercased(line.substr(0, colon))]
            = trimHorizontalSpace(std::string_view(line).substr(colon + 1));
    }

    const auto transferEncoding = headers.find("transfer-encoding");
    const auto contentLength = headers.find("content-length");
    // Chunked transfer coding wins over Content-Length, matched as a substring of the lowercased
    // value.
    if (transferEncoding != headers.end()
        && ASCII::lowercased(transferEncoding->second).find("chunked") != std::string::npos) {
        response.body = readChunkedBody(reader);
    } else if (const auto length
        = contentLength != headers.end() ? parseContentLength(contentLength->second) : std::nullopt) {
        response.body = reader.readExactly(*length);
    } else {
        response.body = reader.readToEnd();
    }
    return response;
}

Response request(const std::string& method, const std::string& socketPath, const std::string& resource,
    const std::optional<std::string>& contentType, std::span<const std::uint8_t> body, int timeoutSeconds)
{
    BlockingCalls::announce("cupsd request");
    // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Each errno is taken at once, before the context text is built: making
    // that text may change it.
    if (socket.get() < 0) {
        const int errorNumber = errno;
        throw failure("socket()", errorNumber);
    }

    // A negative timeout is clamped to 0, which for these socket options means a read or write
    // waits without limit.
    const timeval timeout { static_cast<time_t>(std::max(timeoutSeconds, 0)), 0 };
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
#ifdef SO_NOSIGPIPE
    // Where the platform has SO_NOSIGPIPE, it is set as well as MSG_NOSIGNAL on each send.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif

    const sockaddr_un address = socketAddress(socketPath);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int errorNumber = errno;
        throw failure("connect to " + socketPath, errorNumber);
    }

    const std::string header = requestHeader(method, resource, contentType, body.size());
    // Header and body go out in one buffer through a single writeAll.
    Bytes message(header.begin(), header.end());
    message.insert(message.end(), body.begin(), body.end());
    writeAll(socket.get(), message);

    // The reader uses the descriptor owned by socket, which lives until this function returns.
    Reader reader(socket.get());
    return readResponse(reader);
}

} // namespace DudiVed::UnixSocketHTTP
