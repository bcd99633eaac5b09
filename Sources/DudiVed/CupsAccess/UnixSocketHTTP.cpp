/*
 * Sends one HTTP/1.1 request to cupsd over a Unix domain socket and reads the reply. request
 * connects, writes header and body through writeAll, then hands a Reader to readResponse.
 * readResponse parses the status line and headers, then reads a chunked body, a length-bounded
 * body or one read until close. Every wait goes through Reader::wait, which polls the socket
 * together with a process-wide event descriptor, so abandonAll can fail every exchange at once; it
 * also bounds each wait and the whole exchange. Limits cap line length, header lines and body
 * size.
 */
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/BlockingCalls.h"

#include "DudiVed/Base/FileDescriptor.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace DudiVed::UnixSocketHTTP {

namespace {

    const char* const closedMidResponse = "cupsd closed the connection mid-response";
    // The longest excerpt of a bad line that an error shows, in characters.
    constexpr std::size_t excerptLength = 60;

    // Only abandonAll sets it and nothing here resets it; it is checked before each request and on
    // every pass of a wait.
    std::atomic<bool> abandoned { false };

    // An event descriptor that every wait polls besides its socket; it becomes
    // readable, for good, when every exchange is abandoned.
    int abandonSignal()
    {
        // Made on the first call and kept for the life of the process. If eventfd fails this is
        // -1, and wait then polls the socket alone.
        static const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return fd;
    }

    TarnelError abandonedError()
    {
        return TarnelError::transport("request to cupsd abandoned: the program is quitting");
    }

    // "256 MB" for whole mebibytes, else the bytes.
    std::string sizeText(std::size_t bytes)
    {
        constexpr std::size_t mebibyte = 1024 * 1024;
        // For example, 268435456 gives "256 MB", while 1048577 gives "1048577 bytes".
        if (bytes >= mebibyte && bytes % mebibyte == 0) return NumberText::decimal(bytes / mebibyte) + " MB";
        return NumberText::decimal(bytes) + " bytes";
    }

    TarnelError tooLarge(const Limits& limits)
    {
        return TarnelError::transport("reply from cupsd larger than " + sizeText(limits.bodyBytes));
    }

    // strerror_r comes in a GNU form (gives the text) and an XSI form (fills the
    // buffer); take whichever the C library declares.
    [[maybe_unused]] std::string errorText(char* result, const char*) { return result; }
    // Overload resolution on strerror_r's return type picks one. A char* result may point to a
    // string other than the buffer, so it is taken as given; an int result means the buffer holds
    // the text.
    [[maybe_unused]] std::string errorText(int, const char* buffer) { return buffer; }

    std::string systemErrorText(int errorNumber)
    {
        char buffer[256] = {};
        return errorText(::strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    }

    // Digits only in `text`, in the given base, as a number that fits `Number`.
    template <typename Number> std::optional<Number> parseDigits(std::string_view text, int base)
    {
        if (text.empty()) return std::nullopt;
        // from_chars would take a leading '-' for a signed type. Checking each character first
        // limits the text to bare digits of the base.
        for (const char c : text) {
            const bool decimalDigit = c >= '0' && c <= '9';
            const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            const bool ok = decimalDigit || (base == 16 && hexLetter);
            if (!ok) return std::nullopt;
        }
        Number value {};
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
        // Overflow gives result_out_of_range, so "99999999999999999999" is no number rather than a
        // clipped one.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
        return value;
    }

    // A byte count read as a signed 64-bit number: one that does not fit, or
    // does not fit a size on this machine, is no count at all (never a
    // wrapped-around one).
    std::optional<std::size_t> parseByteCount(std::string_view digits, int base)
    {
        const auto value = parseDigits<std::int64_t>(digits, base);
        // in_range rejects negative values and, where size_t is narrower than 64 bits, values
        // above its maximum.
        if (!value || !std::in_range<std::size_t>(*value)) return std::nullopt;
        return static_cast<std::size_t>(*value);
    }

    // A Content-Length value: a decimal number of zero or more (with an optional
    // sign) that fits; anything else is no length at all.
    std::optional<std::size_t> parseContentLength(std::string_view text)
    {
        bool negative = false;
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        const auto value = parseByteCount(text, 10);
        // A '-' is accepted only on zero. For example, "-0" gives 0, "-5" gives nothing and "+12"
        // gives 12.
        if (!value || (negative && *value != 0)) return std::nullopt;
        return value;
    }

    // A chunk size: hexadecimal digits with an optional leading '+', fitting.
    std::optional<std::size_t> parseChunkSize(std::string_view text)
    {
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        // For example, "+1A" gives 26, while "0x1A" and "-1" give nothing.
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
        // Returns the byte length of the first listed separator starting at i, so a caller steps
        // over a multi-byte one whole. It returns 0 when none starts there.
        for (const auto space : spaces) {
            if (text.substr(i, space.size()) == space) return space.size();
        }
        return 0;
    }

    std::string trimHorizontalSpace(std::string_view text)
    {
        // Leading separators are stepped over whole, one at a time, until a byte starts none.
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t n = horizontalSpaceAt(text, start);
            if (n == 0) break;
            start += n;
        }
        // Scan forward to find the last non-space, so multi-byte spaces at the
        // end are recognised whole.
        std::size_t end = start;
        // end moves to just past each byte that starts no separator, so a trailing run of
        // separators of any length is dropped. For example, "\tabc  " gives "abc".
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

    std::vector<std::string_view> split(std::string_view text, char separator, std::size_t maximumFields)
    {
        // Runs of separators are skipped, so no field is empty. Once maximumFields-1 fields are
        // taken, the rest of the text becomes the last field. For example, "HTTP/1.1 200 OK Fine"
        // split at spaces into at most 3 fields gives "HTTP/1.1", "200" and "OK Fine".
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
        const auto fields = split(line, ' ', 3);
        // Only the version prefix and a numeric status are required; the reason phrase may be
        // missing.
        if (fields.size() >= 2 && fields[0].starts_with("HTTP/")) {
            if (const auto status = NumberText::integer(fields[1])) return *status;
        }
        throw TarnelError::transport("bad HTTP status line from cupsd: " + UTF8::excerpt(line, excerptLength));
    }

    // Header lines up to the empty line, counted against the limit shared by
    // all header lines of the reply.
    std::map<std::string, std::string> readHeaders(Reader& reader, std::size_t& linesLeft)
    {
        std::map<std::string, std::string> headers;
        for (;;) {
            const std::string line = reader.readLine();
            // The empty line ends the block and is not counted against the limit.
            if (line.empty()) return headers;
            if (linesLeft == 0) {
                throw TarnelError::transport("reply from cupsd has more than "
                    + NumberText::decimal(reader.limits().headerLines) + " header lines");
            }
            --linesLeft;
            const auto colon = line.find(':');
            // A line without a colon still uses up one of linesLeft but is otherwise ignored.
            if (colon == std::string::npos) continue;
            // Names are lowercased so lookups ignore case. A repeated header keeps its last value.
            headers[ASCII::lowercased(line.substr(0, colon))]
                = trimHorizontalSpace(std::string_view(line).substr(colon + 1));
        }
    }

    Bytes readChunkedBody(Reader& reader, std::size_t& linesLeft)
    {
        Bytes body;
        for (;;) {
            // Chunk extensions after ';' are ignored; only the first piece, trimmed, is read as
            // the size.
            const std::string line = reader.readRawLine();
            const auto pieces = split(line, ';', std::numeric_limits<std::size_t>::max());
            std::optional<std::size_t> size;
            if (!pieces.empty()) size = parseChunkSize(trimHorizontalSpace(pieces.front()));
            if (!size) throw TarnelError::transport("bad chunk size from cupsd: " + UTF8::excerpt(line, excerptLength));
            if (*size == 0) {
                // The trailer's lines count against the same linesLeft as the reply's headers, and
                // its contents are dropped.
                readHeaders(reader, linesLeft); // the trailer
                return body;
            }
            // Written as a subtraction so it cannot overflow. body.size() is at most bodyBytes
            // here, since every earlier chunk passed the same check.
            if (*size > reader.limits().bodyBytes - body.size()) throw tooLarge(reader.limits());
            const Bytes chunk = reader.readExactly(*size);
            body.insert(body.end(), chunk.begin(), chunk.end());
            // The line ending after the chunk data is read and not examined.
            reader.readRawLine();
        }
    }

    sockaddr_un socketAddress(const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // One byte is kept for the terminating NUL, which the zeroed address supplies. For
        // example, a sun_path of 108 bytes takes paths of up to 107 bytes.
        if (path.size() + 1 > sizeof address.sun_path) throw TarnelError::transport("socket path too long: " + path);
        std::memcpy(address.sun_path, path.data(), path.size());
        return address;
    }

    std::string requestHeader(const std::string& method, const std::string& resource,
        const std::optional<std::string>& contentType, std::size_t bodySize,
        const std::optional<std::string>& authorization)
    {
        std::string header = method + " " + resource + " HTTP/1.1\r\nHost: localhost\r\n";
        if (authorization) header += "Authorization: " + *authorization + "\r\n";
        if (contentType) {
            header += "Content-Type: " + *contentType + "\r\n";
            // Content-Length goes out only together with a content type.
            header += "Content-Length: " + NumberText::decimal(bodySize) + "\r\n";
        }
        // Connection: close lets a reply without a length or chunking end where cupsd closes the
        // socket (readToEnd).
        header += "Connection: close\r\n\r\n";
        return header;
    }

    void writeAll(const Reader& connection, std::span<const std::uint8_t> bytes)
    {
        // Each send follows a POLLOUT wait, so the per-wait timeout, the deadline and abandonment
        // bound writing too. A partial send shortens the span and loops.
        while (!bytes.empty()) {
            connection.wait(POLLOUT, "write to cupsd");
            // MSG_NOSIGNAL: a peer that has gone fails the write instead of
            // raising SIGPIPE.
            const ssize_t written = ::send(connection.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written < 0) {
                const int errorNumber = errno;
                // A would-block after poll reported the socket writable is retried through another
                // wait.
                if (errorNumber == EINTR || errorNumber == EAGAIN || errorNumber == EWOULDBLOCK) continue;
                throw failure("write to cupsd", errorNumber);
            }
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        }
    }

} // namespace

TarnelError failure(const std::string& context, int errorNumber)
{
    // Reader::wait passes EAGAIN when a per-wait timeout runs out, so these become timeout errors
    // rather than transport errors.
    if (errorNumber == EAGAIN || errorNumber == EWOULDBLOCK) return TarnelError::timeout(context + ": timed out");
    std::string reason;
    switch (errorNumber) {
    case ECONNREFUSED:
        reason = "connection refused (cupsd not running?)";
        break;
    case ENOENT:
        reason = "socket not found (is cupsd running?)";
        break;
    default:
        reason = systemErrorText(errorNumber);
        break;
    }
    return TarnelError::transport(context + ": " + reason);
}

Timing Timing::start(int timeoutSeconds, int deadlineSeconds)
{
    // Negative seconds count as zero. The deadlineSeconds given is kept only for the error text.
    return { std::chrono::seconds(std::max(timeoutSeconds, 0)),
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(deadlineSeconds, 0)), deadlineSeconds };
}

void abandonAll()
{
    // The flag is set before the descriptor is written, so a wait that starts later also fails.
    // Nothing reads the counter back, so the descriptor stays readable.
    abandoned = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(abandonSignal(), &one, sizeof one);
}

void Reader::wait(short events, const char* context) const
{
    for (;;) {
        if (abandoned) throw abandonedError();
        // Without timing, -1 makes poll wait without limit.
        int milliseconds = -1;
        bool deadlineFirst = false;
        if (timing_) {
            // Rounded up, so a remainder under a millisecond still waits instead of counting as
            // expired. For example, 0.4 ms left gives 1 ms.
            const auto left
                = std::chrono::ceil<std::chrono::milliseconds>(timing_->deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                throw TarnelError::timeout(
                    "reply from cupsd: timed out after " + NumberText::decimal(timing_->deadlineSeconds) + " s");
            }
            // When the deadline comes before the per-wait timeout, a 0 from poll loops back and
            // the next pass throws the deadline error. For example, with 30 s per wait and 12 s
            // left, poll waits 12 s and the deadline message follows.
            deadlineFirst = left < timing_->perWait;
            milliseconds = static_cast<int>(std::min(left, timing_->perWait).count());
        }
        pollfd fds[2] = { { fd_, events, 0 }, { abandonSignal(), POLLIN, 0 } };
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, milliseconds);
        if (ready < 0) {
            const int errorNumber = errno;
            if (errorNumber == EINTR) continue;
            throw failure(context, errorNumber);
        }
        // Abandonment is checked before socket readiness, so it wins when both are ready.
        if (ready > 0 && fds[1].revents != 0) throw abandonedError();
        if (ready > 0) return; // ready, or an error or hang-up that the call then reports
        if (!deadlineFirst) throw failure(context, EAGAIN);
    }
}

namespace {

    struct ThreadBuffer {
        Reader::Buffer bytes;
        bool inUse = false;
    };
    // One buffer per thread, reused across exchanges so each request does not allocate anew.
    thread_local ThreadBuffer threadBuffer;

    // What a thread keeps of its buffer between exchanges: one read and the
    // longest line.
    constexpr std::size_t keptCapacity = 2 * Reader::readSize;

} // namespace

Reader::Reader(int fd, Limits limits)
    : fd_(fd)
    , limits_(limits)
{
    takeBuffer();
}

Reader::Reader(int fd, Timing timing, Limits limits)
    : fd_(fd)
    , limits_(limits)
    , timing_(timing)
{
    takeBuffer();
}

void Reader::takeBuffer()
{
    // A second Reader made on the same thread while one is alive finds the buffer taken and does
    // not borrow it. Only the borrowing Reader gives it back, in its destructor.
    if (threadBuffer.inUse) return;
    threadBuffer.inUse = true;
    borrowed_ = true;
    buffer_ = &threadBuffer.bytes;
    buffer_->clear();
    buffer_->reserve(readSize);
}

Reader::~Reader()
{
    if (!borrowed_) return;
    buffer_->clear();
    // A buffer grown past keptCapacity by a long line is shrunk, so it does not hold that memory
    // for the thread's life.
    if (buffer_->capacity() > keptCapacity) buffer_->shrink_to_fit();
    threadBuffer.inUse = false;
}

std::size_t Reader::receive(std::uint8_t* into, std::size_t room)
{
    for (;;) {
        wait(POLLIN, "read from cupsd");
        // Non-blocking after the wait. 0 means the peer closed, and a would-block after poll is
        // retried.
        const ssize_t received = ::recv(fd_, into, room, MSG_DONTWAIT);
        if (received >= 0) return static_cast<std::size_t>(received);
        const int errorNumber = errno;
        if (errorNumber == EINTR || errorNumber == EAGAIN || errorNumber == EWOULDBLOCK) continue;
        throw failure("read from cupsd", errorNumber);
    }
}

bool Reader::fill()
{
    if (position_ > 0) {
        // Consumed bytes are dropped first, so the buffer holds only unread data and does not grow
        // with everything read.
        buffer_->erase(buffer_->begin(), buffer_->begin() + static_cast<std::ptrdiff_t>(position_));
        position_ = 0;
    }
    const std::size_t oldSize = buffer_->size();
    buffer_->resize(oldSize + readSize);
    std::size_t received = 0;
    try {
        received = receive(buffer_->data() + oldSize, readSize);
    } catch (...) {
        // On an exception the size is restored, so the buffer never keeps the unfilled room.
        buffer_->resize(oldSize);
        throw;
    }
    buffer_->resize(oldSize + received);
    // false at end of stream.
    return received > 0;
}

// Header lines go through UTF8::decode; status and chunk-size lines use readRawLine directly.
std::string Reader::readLine() { return UTF8::decode(readRawLine()); }

std::string Reader::readRawLine()
{
    // Offset from the position up to which no LF was found, so a long line
    // arriving in many reads is searched once.
    std::size_t searched = 0;
    for (;;) {
        const auto begin = buffer_->begin() + static_cast<std::ptrdiff_t>(position_ + searched);
        const auto newline = std::find(begin, buffer_->end(), std::uint8_t { '\n' });
        const auto end = static_cast<std::size_t>(newline - buffer_->begin());
        // lineBytes plus one leaves room for a CR before the LF. The check runs even before an LF
        // arrives, so an endless line fails once its buffered part passes the limit. For example,
        // with lineBytes 4, "abcd\r\n" passes with 5 bytes before the LF, while "abcdef" fails
        // once six bytes are buffered without one.
        if (end - position_ > limits_.lineBytes + 1) {
            throw TarnelError::transport(
                "reply from cupsd has a line longer than " + NumberText::decimal(limits_.lineBytes) + " bytes");
        }
        if (newline != buffer_->end()) {
            std::size_t length = end - position_;
            // One CR before the LF is stripped; a bare LF also ends a line.
            if (length > 0 && (*buffer_)[end - 1] == '\r') --length;
            std::string line(reinterpret_cast<const char*>(buffer_->data() + position_), length);
            position_ = end + 1;
            return line;
        }
        // Kept relative to position_: fill drops the consumed prefix and resets position_ to 0, so
        // this offset still points past the scanned bytes.
        searched = buffer_->size() - position_;
        if (!fill()) throw TarnelError::transport(closedMidResponse);
    }
}

Bytes Reader::readExactly(std::size_t count)
{
    // Straight into the body, sized to it: the buffer does not grow with it.
    const std::size_t buffered = std::min(count, unreadCount());
    const auto begin = buffer_->begin() + static_cast<std::ptrdiff_t>(position_);
    Bytes bytes(begin, begin + static_cast<std::ptrdiff_t>(buffered));
    position_ += buffered;
    if (buffered == count) return bytes;
    // The announced length is grown into as the bytes arrive, never taken
    // whole up front: a peer may announce far more than it ever sends.
    for (std::size_t have = buffered; have < count;) {
        // Grows to twice what is held, or by readSize if that is more, but never past count.
        // Callers check count against bodyBytes before calling.
        if (have == bytes.size()) bytes.resize(std::min(count, std::max(have * 2, have + readSize)));
        const std::size_t received = receive(bytes.data() + have, bytes.size() - have);
        // The peer closed before count bytes arrived.
        if (received == 0) throw TarnelError::transport(closedMidResponse);
        have += received;
    }
    return bytes;
}

Bytes Reader::readToEnd()
{
    // Whatever is already buffered opens the body; position_ then marks the buffer fully read.
    Bytes bytes(buffer_->begin() + static_cast<std::ptrdiff_t>(position_), buffer_->end());
    position_ = buffer_->size();
    for (;;) {
        // Checked before each read. A read of 0 adds nothing and returns, so a returned body never
        // exceeds bodyBytes.
        if (bytes.size() > limits_.bodyBytes) throw tooLarge(limits_);
        const std::size_t have = bytes.size();
        bytes.resize(have + readSize);
        const std::size_t received = receive(bytes.data() + have, readSize);
        bytes.resize(have + received);
        if (received == 0) return bytes;
    }
}

Response readResponse(Reader& reader)
{
    // One line budget covers interim responses, the final headers and a chunked trailer.
    std::size_t linesLeft = reader.limits().headerLines;
    Response response;
    std::map<std::string, std::string> headers;
    // Interim responses (100 Continue and the like) come before the reply.
    for (;;) {
        response.status = parseStatusLine(reader.readRawLine());
        headers = readHeaders(reader, linesLeft);
        // Each interim response's headers are replaced by the next; only the final response's are
        // used.
        if (response.status < 100 || response.status > 199) break;
    }

    if (const auto offered = headers.find("www-authenticate"); offered != headers.end())
        response.authenticate = offered->second;
    const auto transferEncoding = headers.find("transfer-encoding");
    const auto contentLength = headers.find("content-length");
    // Chunked wins over Content-Length when both are present. Any Transfer-Encoding value
    // containing "chunked", in any case, counts.
    if (transferEncoding != headers.end()
        && ASCII::lowercased(transferEncoding->second).find("chunked") != std::string::npos) {
        response.body = readChunkedBody(reader, linesLeft);
    } else if (const auto length
        = contentLength != headers.end() ? parseContentLength(contentLength->second) : std::nullopt) {
        // Checked before reading, so readExactly is never asked for more than bodyBytes.
        if (*length > reader.limits().bodyBytes) throw tooLarge(reader.limits());
        response.body = reader.readExactly(*length);
    } else {
        response.body = reader.readToEnd();
    }
    return response;
}

Response request(const std::string& method, const std::string& socketPath, const std::string& resource,
    const std::optional<std::string>& contentType, std::span<const std::uint8_t> body, int timeoutSeconds,
    int deadlineSeconds, const std::optional<std::string>& authorization)
{
    BlockingCalls::announce("cupsd request");
    // Checked before a socket is opened, so an abandoned program makes no new connection.
    if (abandoned) throw abandonedError();
    // The deadline counts from here, so time spent connecting also uses it up.
    const Timing timing = Timing::start(timeoutSeconds, deadlineSeconds);
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Each errno is taken at once, before the context text is built: making
    // that text may change it.
    if (socket.get() < 0) {
        const int errorNumber = errno;
        throw failure("socket()", errorNumber);
    }

    const timeval timeout { static_cast<time_t>(std::max(timeoutSeconds, 0)), 0 };
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
#ifdef SO_NOSIGPIPE
    // On platforms that define SO_NOSIGPIPE, it is set besides the MSG_NOSIGNAL flag that writeAll
    // sends with.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif

    const sockaddr_un address = socketAddress(socketPath);
    // connect goes through no wait, so neither the deadline nor abandonment bounds it.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int errorNumber = errno;
        throw failure("connect to " + socketPath, errorNumber);
    }

    const std::string header = requestHeader(method, resource, contentType, body.size(), authorization);
    Bytes message(header.begin(), header.end());
    message.insert(message.end(), body.begin(), body.end());
    // The same Reader drives writing and reading, so one Timing bounds the whole exchange.
    Reader reader(socket.get(), timing);
    writeAll(reader, message);
    return readResponse(reader);
}

} // namespace DudiVed::UnixSocketHTTP
