/*
 * Checks the HTTP client that talks to cupsd over a Unix socket: the request it writes, how it
 * frames a reply's status and body, the text of each error, and the limits on line length, header
 * lines, body size and time. Most tests go through exchangeWith, which has a FakeServer answer one
 * canned reply, turns a transport error into its description, and checks the client closed its
 * socket either way. The body-limit test drives a Reader over a socket pair with custom limits
 * instead. Others cover timeouts, abandoning every request, a peer vanishing mid-write, connect
 * errors and an exchange with a private cupsd.
 */
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include "DudiVed/Base/UTF8.h"
#include "DudiVedTests/ThrownError.h"
#include "Support/FakeServer.h"
#include "Support/HeapUse.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>

using namespace DudiVed;
using TestSupport::FakeServer;

namespace {

// The number of descriptors this process has open.
std::size_t openDescriptors()
{
    // Counts the entries of /proc/self/fd; the descriptor the iterator itself opens is counted on
    // every call, so two counts still compare equal.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Byte-for-byte copy, so non-text bytes survive into comparisons.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string repeated(const std::string& piece, std::size_t count)
{
    std::string result;
    for (std::size_t i = 0; i < count; ++i)
        result += piece;
    return result;
}

// Byte-for-byte copy of a string's characters.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The outcome of one exchange with a peer that answers `reply`: the response,
// or the description of the transport error.
using Outcome = std::variant<UnixSocketHTTP::Response, std::string>;

// Always POSTs the three-byte body "abc" to "/" as application/ipp; the reply under test is the
// only thing that varies.
Outcome exchangeWith(const FakeServer::Reply& reply, int timeoutSeconds = 10)
{
    FakeServer server({ reply });
    Outcome outcome;
    try {
        outcome = UnixSocketHTTP::request(
            "POST", server.socketPath(), "/", "application/ipp", bytes("abc"), timeoutSeconds);
    } catch (const TarnelError& error) {
        // Every failure here must be a transport error, not another kind.
        EXPECT_NE(error.as<TarnelError::Transport>(), nullptr) << error.description();
        outcome = error.description();
    }
    // Every outcome leaves the socket closed.
    EXPECT_TRUE(server.waitForClientCloses(1)) << "the client kept the connection open";
    return outcome;
}

struct ResponseCase {
    // The label shown by SCOPED_TRACE, the raw bytes the peer sends, and the status and body the
    // client must report.
    const char* name;
    std::string reply;
    std::int64_t status;
    std::string body;
};

struct FailureCase {
    const char* name;
    std::string reply;
    // The exact description the transport error must carry.
    std::string error;
};

} // namespace

TEST(UnixSocketHTTP, WritesTheRequestLineHostTypeLengthAndConnectionClose)
{
    struct Case {
        const char* method;
        const char* path;
        std::optional<std::string> contentType;
        const char* body;
        std::string request;
    };
    // A content type brings both Content-Type and Content-Length (3 for the body "\x01\x02x").
    const Case cases[] = {
        { "POST", "/printers/a%20b", "application/ipp", "\x01\x02x",
            "POST /printers/a%20b HTTP/1.1\r\n"
            "Host: localhost\r\n"
            "Content-Type: application/ipp\r\n"
            "Content-Length: 3\r\n"
            "Connection: close\r\n"
            "\r\n"
            "\x01\x02x" },
        // Without a content type: neither type nor length, but still the body.
        { "GET", "/printers/q.ppd", std::nullopt, "xyz",
            "GET /printers/q.ppd HTTP/1.1\r\n"
            "Host: localhost\r\n"
            "Connection: close\r\n"
            "\r\n"
            "xyz" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // An empty 200 reply lets the request finish normally.
        FakeServer server({ { "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" } });
        UnixSocketHTTP::request(c.method, server.socketPath(), c.path, c.contentType, bytes(c.body), 5);
        // Waiting for the close means the whole request has been captured before it is compared.
        ASSERT_TRUE(server.waitForClientCloses(1));
        EXPECT_EQ(server.requests().at(0), c.request);
    }
}

TEST(UnixSocketHTTP, ReadsStatusAndBodyByEveryFramingRule)
{
    // 200000 bytes, so the body arrives over several reads.
    const std::string big(200000, 'b');
    // Content-Length is matched case-insensitively and trimmed of spaces and tabs; a later header
    // wins; a length that is empty, non-numeric, negative or beyond a signed 64-bit number makes
    // the body run to the end of the stream, while "+3" and "-0" are read as 3 and 0. A chunked
    // encoding anywhere in the list beats a length. Chunk sizes may be signed, in either case of
    // hex, padded and followed by extensions: "A;name=value" gives 10 bytes, "+1 " gives 1.
    // Interim 1xx replies are skipped with their headers, and a 16384-byte line and 256 header
    // lines are still allowed.
    const ResponseCase cases[] = {
        { "content length, extra bytes ignored", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 200,
            "hello" },
        { "key case and white space around the value", "HTTP/1.1 200 OK\r\nCONTENT-length:\t  5 \t\r\n\r\nhello!", 200,
            "hello" },
        { "later header replaces earlier", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 4\r\n\r\nabcdef",
            200, "abcd" },
        { "zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nignored", 200, "" },
        { "a body larger than one read", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + big, 200, big },
        { "lines without CR", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", 200, "abc" },
        { "line without a colon is skipped", "HTTP/1.1 200 OK\r\nnonsense\r\nContent-Length: 1\r\n\r\nxy", 200, "x" },
        { "no headers: body to the end", "HTTP/1.1 200 OK\r\n\r\nto the end\r\n", 200, "to the end\r\n" },
        { "empty length: body to the end", "HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\nall", 200, "all" },
        { "non-numeric length", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nall of it", 200, "all of it" },
        { "negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nall", 200, "all" },
        { "length that does not fit", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nall", 200,
            "all" },
        { "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200,
            "hello world" },
        { "chunked wins over a length, extensions and trailers",
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ntransfer-encoding: gzip, CHUNKED\r\n\r\n"
            "A;name=value\r\n0123\r\n5678\r\n+1 \r\n!\r\n0\r\nX-Trailer: 1\r\n\r\n",
            200, "0123\r\n5678!" },
        { "chunk lines without CR", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\nabc\n0\n\n", 200, "abc" },
        { "tabs and spaces around a chunk size",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\t 3\t;x=1\r\nabc\r\n 0 \r\n\r\n", 200, "abc" },
        { "runs of spaces in the status line", "  HTTP/1.0   404   Not  Found\r\nContent-Length: 0\r\n\r\n", 404, "" },
        { "signed status, no reason", "HTTP/1.1 +401\r\nContent-Length: 0\r\n\r\n", 401, "" },
        { "negative status", "HTTP/1.1 -7 Odd\r\nContent-Length: 0\r\n\r\n", -7, "" },
        { "a status wider than 32 bits", "HTTP/1.1 99999999999 Odd\r\nContent-Length: 0\r\n\r\n", 99999999999, "" },
        { "the lowest 64-bit status", "HTTP/1.1 -9223372036854775808\r\nContent-Length: 0\r\n\r\n", INT64_MIN, "" },
        { "a CR inside a line stays", "HTTP/1.1 200 O\rK\r\nContent-Length: 1\r\n\r\nz", 200, "z" },
        { "a space before the colon is another key", "HTTP/1.1 200 OK\r\nContent-Length : 3\r\n\r\nabcdef", 200,
            "abcdef" },
        { "signed lengths", "HTTP/1.1 200 OK\r\nContent-Length: +3\r\n\r\nabcdef", 200, "abc" },
        { "minus zero", "HTTP/1.1 200 OK\r\nContent-Length: -0\r\n\r\nabcdef", 200, "" },
        { "length beyond a signed 64-bit number", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nall",
            200, "all" },
        { "identity falls through to the length",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 3\r\n\r\nabcdef", 200, "abc" },
        { "identity without a length runs to the end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nabcdef",
            200, "abcdef" },
        { "an interim response before the reply",
            "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok" },
        { "several interim responses with headers, their lengths ignored",
            "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\n\r\nHTTP/1.1 102 Processing\r\nX: 1\r\n\r\n"
            "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nz",
            404, "z" },
        { "a line of the longest length",
            "HTTP/1.1 200 OK\r\nX: " + std::string(16384 - 3, 'x') + "\r\nContent-Length: 1\r\n\r\nz", 200, "z" },
        { "the most header lines", "HTTP/1.1 200 OK\r\n" + repeated("X: y\r\n", 255) + "Content-Length: 1\r\n\r\nz",
            200, "z" },
        { "Chunked in capitals, sizes in either case with an extension",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1A;ext=1\r\n" + std::string(26, 'x') + "\r\n1a\r\n"
                + std::string(26, 'y') + "\r\n0\r\n\r\n",
            200, std::string(26, 'x') + std::string(26, 'y') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = exchangeWith({ c.reply });
        // The streamed message is built only when the assertion fails, so std::get<std::string>
        // runs only when the outcome holds the error text.
        ASSERT_TRUE(std::holds_alternative<UnixSocketHTTP::Response>(outcome)) << std::get<std::string>(outcome);
        const auto& response = std::get<UnixSocketHTTP::Response>(outcome);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(text(response.body), c.body);
    }
}

TEST(UnixSocketHTTP, ReportsMalformedAndShortRepliesWithTheLineAsRead)
{
    // Any reply cut short, before or after the headers and in any part of a chunked body, must end
    // in this one message.
    const std::string closed = "cupsd closed the connection mid-response";
    // Unlike Content-Length, a bad chunk size is an error, not a fallback: 10000000000000000 needs
    // more than 64 bits and 8000000000000000 is past the signed range. A bad status line is quoted
    // as read, with bytes such as 0xFF or a CR escaped as \xFF and \x0D; 9223372036854775808 is
    // one past the largest signed 64-bit status.
    const FailureCase cases[] = {
        { "nothing at all", "", closed },
        { "status line without LF", "HTTP/1.1 200 OK", closed },
        { "stream ends in the headers", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", closed },
        { "short content-length body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", closed },
        { "short chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nshort", closed },
        { "no line after chunk data", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab", closed },
        { "stream ends after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", closed },
        { "stream ends in the trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX: y\r\n", closed },
        { "not HTTP", "FTP/1.1 200 OK\r\n\r\n", "bad HTTP status line from cupsd: FTP/1.1 200 OK" },
        { "one field", "HTTP/1.1\r\n\r\n", "bad HTTP status line from cupsd: HTTP/1.1" },
        { "empty status line", "\r\n\r\n", "bad HTTP status line from cupsd: " },
        { "letters in the status", "HTTP/1.1 2x0 OK\r\n\r\n", "bad HTTP status line from cupsd: HTTP/1.1 2x0 OK" },
        { "status that does not fit", "HTTP/1.1 9223372036854775808 OK\r\n\r\n",
            "bad HTTP status line from cupsd: HTTP/1.1 9223372036854775808 OK" },
        { "two signs", "HTTP/1.1 +-1 OK\r\n\r\n", "bad HTTP status line from cupsd: HTTP/1.1 +-1 OK" },
        { "a sign alone", "HTTP/1.1 - OK\r\n\r\n", "bad HTTP status line from cupsd: HTTP/1.1 - OK" },
        { "invalid UTF-8 in the status line", "HTTP/1.1 \xFF OK\r\n\r\n",
            "bad HTTP status line from cupsd: HTTP/1.1 \\xFF OK" },
        // Only horizontal white space is trimmed from a size.
        { "a CR after a chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\r\nabc\r\n0\r\n\r\n",
            "bad chunk size from cupsd: 3\\x0D" },
        { "chunk size not hexadecimal", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
            "bad chunk size from cupsd: zz" },
        { "empty chunk-size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n",
            "bad chunk size from cupsd: " },
        { "only an extension", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n;x=1\r\n",
            "bad chunk size from cupsd: ;x=1" },
        { "negative chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n",
            "bad chunk size from cupsd: -1" },
        { "chunk size that does not fit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\n",
            "bad chunk size from cupsd: 10000000000000000" },
        { "chunk size beyond a signed 64-bit number",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8000000000000000\r\n",
            "bad chunk size from cupsd: 8000000000000000" },
        { "bad size after a good chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0x1\r\n",
            "bad chunk size from cupsd: 0x1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = exchangeWith({ c.reply });
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), c.error);
    }
}

TEST(UnixSocketHTTP, RepliesBeyondTheLimitsFailAtOnce)
{
    // Each reply passes a limit: a line over 16384 bytes, more than 256 header lines, counted
    // across interim replies and trailers as well, or an announced body over 256 MB.
    const std::string longLine = "reply from cupsd has a line longer than 16384 bytes";
    // 0x10000001 is 268435457, one byte over 256 MB (268435456), and 2147483648 is far past it;
    // both fail on the announced size alone, with just "abc" sent.
    const FailureCase cases[] = {
        { "a long status line", "HTTP/1.1 200 " + std::string(16384, 'x') + "\r\n\r\n", longLine },
        { "a long header line", "HTTP/1.1 200 OK\r\nX: " + std::string(16384, 'x') + "\r\n\r\n", longLine },
        { "a long line that never ends", "HTTP/1.1 200 OK\r\nX: " + std::string(4 * 1024 * 1024, 'x'), longLine },
        { "a long chunk-size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(20000, '0'),
            longLine },
        { "too many header lines", "HTTP/1.1 200 OK\r\n" + repeated("X: y\r\n", 257) + "\r\n",
            "reply from cupsd has more than 256 header lines" },
        { "too many lines counting interim responses",
            repeated("HTTP/1.1 100 Continue\r\nX: y\r\n\r\n", 257) + "HTTP/1.1 200 OK\r\n\r\n",
            "reply from cupsd has more than 256 header lines" },
        { "an endless trailer",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" + repeated("X: y\r\n", 300),
            "reply from cupsd has more than 256 header lines" },
        { "a length beyond the limit, never sent", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nabc",
            "reply from cupsd larger than 256 MB" },
        { "a chunk beyond the limit, never sent",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000001\r\nabc",
            "reply from cupsd larger than 256 MB" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken after the case table is built, so the reply strings themselves are not counted.
        const std::size_t heapBefore = TestSupport::allocatedBytes();
        const Outcome outcome = exchangeWith({ c.reply });
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), c.error);
        // Nothing of the reply is kept.
        EXPECT_LT(TestSupport::allocatedBytes(), heapBefore + 256 * 1024);
    }
}

TEST(UnixSocketHTTP, AnAnnouncedLengthIsNotTakenBeforeItsBytesArrive)
{
    // 200 MB announced, a few bytes sent one by one, then the end of the
    // stream: the client holds no more than what came.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        { "Content-Length", "HTTP/1.1 200 OK\r\nContent-Length: 200000000\r\n\r\nabc" },
        { "a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nbebc200\r\nabc" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // HeapPeak records the highest heap use reached from here on.
        const TestSupport::HeapPeak peak;
        FakeServer::Reply reply { c.reply };
        // One byte every 2 ms, so the body arrives in many small reads.
        reply.trickleMilliseconds = 2;
        const Outcome outcome = exchangeWith(reply);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), "cupsd closed the connection mid-response");
        // A peak under 4 MiB shows the client grew its buffer with the bytes that came rather than
        // reserving the 200 MB announced.
        EXPECT_LT(peak.aboveStart(), 4u * 1024u * 1024u);
    }
}

TEST(UnixSocketHTTP, ABodyIsBoundWhateverItsFraming)
{
    // Small limits and a peer that writes more than they allow: a body to the
    // end of the stream and an endless chunked one fail once past the limit.
    const UnixSocketHTTP::Limits limits { 100, 8, 1000 };
    const struct {
        const char* name;
        std::string reply;
        std::string outcome;
    } cases[] = {
        { "to the end, at the limit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1000, 'a'), std::string(1000, 'a') },
        { "to the end, past the limit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(200000, 'a'),
            "reply from cupsd larger than 1000 bytes" },
        { "chunked, at the limit",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                + repeated("64\r\n" + std::string(100, 'c') + "\r\n", 10) + "0\r\n\r\n",
            std::string(1000, 'c') },
        { "chunked, past the limit",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                + repeated("64\r\n" + std::string(100, 'c') + "\r\n", 2000),
            "reply from cupsd larger than 1000 bytes" },
        { "a length past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n",
            "reply from cupsd larger than 1000 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        // A bare socket pair, so the Reader can be built over it with these limits.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        std::thread peer([&] {
            // send may write only part of what remains, so it loops until all is sent or a send
            // fails; MSG_NOSIGNAL keeps a closed reader from raising SIGPIPE.
            for (std::size_t sent = 0; sent < c.reply.size();) {
                const ssize_t n = ::send(fds[1], c.reply.data() + sent, c.reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fds[1], SHUT_WR);
        });
        std::string outcome;
        try {
            UnixSocketHTTP::Reader reader(fds[0], limits);
            outcome = text(UnixSocketHTTP::readResponse(reader).body);
        } catch (const TarnelError& error) {
            outcome = error.description();
        }
        ::close(fds[0]);
        peer.join();
        ::close(fds[1]);
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(UnixSocketHTTP, ASilentPeerTimesOutOnTheRead)
{
    FakeServer server({ { "", true } });
    if (const auto error = DudiVedTests::thrownError(
            [&] { UnixSocketHTTP::request("GET", server.socketPath(), "/", std::nullopt, {}, 1, 10); })) {
        EXPECT_EQ(error->description(), "read from cupsd: timed out");
        EXPECT_TRUE(error->isTimeout());
    }
}

TEST(UnixSocketHTTP, APeerThatTricklesMeetsTheDeadlineOfTheWholeExchange)
{
    // One byte every 200 ms never waits out the per-read limit of 1 s, and
    // the whole reply takes the peer 28 s: an error at all says the exchange
    // ended before the peer did, and its text, which only the deadline's
    // passing gives (a read that waits too long says "timed out" alone),
    // that the deadline ended it, not a read.
    FakeServer server(
        { { "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x'), false, false, 200 } });
    if (const auto error = DudiVedTests::thrownError(
            [&] { UnixSocketHTTP::request("GET", server.socketPath(), "/", std::nullopt, {}, 1, 2); })) {
        // Only the deadline produces this text; a single read that waits too long yields "timed
        // out" alone.
        EXPECT_EQ(error->description(), "reply from cupsd: timed out after 2 s");
        EXPECT_TRUE(error->isTimeout());
    }
    // The client must close its socket even when the deadline ends the exchange.
    EXPECT_TRUE(server.waitForClientCloses(1));
}

TEST(UnixSocketHTTP, AReplyThatIsNotHTTPShowsAShortPrintableExcerpt)
{
    std::string garbage("\x16\x03\x01\x02\x00\x01\x00\x01\xFC\x03\x03\x1B[2J\x7F", 16);
    // 500 more varied bytes from (i * 37 + 11) % 256, with any newline changed to 'n' so the
    // status line cannot end early.
    for (int i = 0; i < 500; ++i)
        garbage += static_cast<char>((i * 37 + 11) % 256 == '\n' ? 'n' : (i * 37 + 11) % 256);
    // The CRLFs end the status line, so the client reads the garbage as one status line.
    const Outcome outcome = exchangeWith({ garbage + "\r\n\r\n" });
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    const std::string& error = std::get<std::string>(outcome);
    const std::string prefix = "bad HTTP status line from cupsd: ";
    ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
    // Each of the first seven bytes must show as a four-character \xNN escape: 7 × 4 = 28
    // characters.
    EXPECT_EQ(error.substr(prefix.size(), 28), "\\x16\\x03\\x01\\x02\\x00\\x01\\x00");
    // The excerpt is cut and ends with U+2026.
    EXPECT_TRUE(error.ends_with("\u2026")) << error;
    // At most 60 escaped characters of up to four bytes each, plus the three UTF-8 bytes of the
    // ellipsis.
    EXPECT_LE(error.size(), prefix.size() + 60 * 4 + 3);
    EXPECT_TRUE(UTF8::isValid(error));
    // No control byte or DEL may reach the message.
    for (const char c : error)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << error;
}

TEST(UnixSocketHTTP, AbandoningEndsBlockedExchangesAndRefusesNewOnes)
{
    // For good, so in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when the request reached the server, the blocked worker failed
    // with the abandoned text, and a later request failed with the same text; the stderr line
    // shows all three when it does not.
    EXPECT_EXIT(
        {
            FakeServer server({ { "", true } });
            std::string error;
            std::thread worker([&] {
                try {
                    // A 30 s read limit and a 60 s deadline, so only abandonment can end this wait
                    // in time.
                    UnixSocketHTTP::request("GET", server.socketPath(), "/", std::nullopt, {}, 30, 60);
                } catch (const TarnelError& e) {
                    error = e.description();
                }
            });
            // Once the request has arrived whole, the worker waits for a reply
            // that never comes (for 30 s, were it not abandoned).
            const bool received = server.waitForRequests(1);
            UnixSocketHTTP::abandonAll();
            worker.join();
            std::string later;
            try {
                // The server is still listening, so only the abandoned state can refuse this
                // request.
                UnixSocketHTTP::request("GET", server.socketPath(), "/", std::nullopt, {}, 30, 60);
            } catch (const TarnelError& e) {
                later = e.description();
            }
            const std::string abandoned = "request to cupsd abandoned: the program is quitting";
            std::fprintf(stderr, "%d|%s|%s\n", received, error.c_str(), later.c_str());
            std::exit(received && error == abandoned && later == abandoned ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UnixSocketHTTP, APeerThatGoesAwayFailsTheWriteWithoutKillingTheProcess)
{
    // Far more than the socket buffers hold, so the write is still under way
    // when the peer closes; a broken pipe must be an error, not SIGPIPE.
    FakeServer server({ FakeServer::Reply { "", false, true } });
    // 8 MiB of body, far beyond what the socket buffers take in before the peer goes away.
    const Bytes body(8 * 1024 * 1024, 0x42);
    if (const auto error = DudiVedTests::thrownError(
            [&] { UnixSocketHTTP::request("POST", server.socketPath(), "/", "application/ipp", body, 5); })) {
        EXPECT_NE(error->as<TarnelError::Transport>(), nullptr);
        // The text starts with "write to cupsd: " and ends with the system's reason.
        EXPECT_EQ(error->description().rfind("write to cupsd: ", 0), 0u) << error->description();
    }
}

TEST(UnixSocketHTTP, OnlyAPeerTooSlowToAnswerIsATimeout)
{
    // Only EAGAIN is a timeout; a refused connection, a missing socket and a peer closing
    // mid-response are not.
    EXPECT_TRUE(UnixSocketHTTP::failure("read from cupsd", EAGAIN).isTimeout());
    EXPECT_FALSE(UnixSocketHTTP::failure("connect to /x", ECONNREFUSED).isTimeout());
    EXPECT_FALSE(UnixSocketHTTP::failure("connect to /x", ENOENT).isTimeout());
    EXPECT_FALSE(TarnelError::transport("cupsd closed the connection mid-response").isTimeout());
}

TEST(UnixSocketHTTP, ConnectFailuresNameThePathAndTheReason)
{
    TestSupport::TemporaryDirectory directory;
    const std::string dead = directory.path() + "/dead.sock";
    TestSupport::makeSocketFileWithoutListener(dead);
    // Taken after the directory and the dead socket exist, so only descriptors the attempts leave
    // open could change the count.
    const std::size_t descriptorsBefore = openDescriptors();
    const auto attempt = [](const std::string& path) -> std::string {
        const auto error
            = DudiVedTests::thrownError([&] { UnixSocketHTTP::request("GET", path, "/", std::nullopt, {}, 5); });
        // A call that throws nothing returns "no error", so the mismatch shows in the comparison.
        if (!error) return "no error";
        EXPECT_NE(error->as<TarnelError::Transport>(), nullptr);
        return error->description();
    };

    const std::string missing = directory.path() + "/missing.sock";
    EXPECT_EQ(attempt(missing), "connect to " + missing + ": socket not found (is cupsd running?)");

    // A socket file with no listener gives the connection-refused text, not the not-found one.
    EXPECT_EQ(attempt(dead), "connect to " + dead + ": connection refused (cupsd not running?)");

    // The path field holds 107 bytes and the zero byte.
    const std::string longest = "/" + std::string(106, 'p');
    // 107 characters in all ("/" and 106), the most that fits, so the connect is tried and finds
    // nothing.
    EXPECT_EQ(attempt(longest), "connect to " + longest + ": socket not found (is cupsd running?)");
    const std::string tooLong = "/" + std::string(107, 'p');
    // 108 characters leaves no room for the zero byte and is refused before any connect.
    EXPECT_EQ(attempt(tooLong), "socket path too long: " + tooLong);
    // Each failed attempt closed the socket it had made.
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST(UnixSocketHTTP, TheSystemReasonIsUsedForOtherErrors)
{
    // Errors without a text of their own use the system's description of the errno.
    EXPECT_EQ(UnixSocketHTTP::failure("read from cupsd", EACCES).description(), "read from cupsd: Permission denied");
    // EAGAIN on a write reads "timed out" as well.
    EXPECT_EQ(UnixSocketHTTP::failure("write to cupsd", EAGAIN).description(), "write to cupsd: timed out");
}

TEST(UnixSocketHTTP, TalksToARealCupsd)
{
    // One private cupsd instance shared by every test that uses it.
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    // A GET without a body for a PPD of a queue this cupsd is expected not to have, with a 15 s
    // timeout.
    const auto response
        = UnixSocketHTTP::request("GET", cupsd.socketPath(), "/printers/none.ppd", std::nullopt, {}, 15);
    EXPECT_EQ(response.status, 404);
}
