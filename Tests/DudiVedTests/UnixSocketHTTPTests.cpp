/*
 * Tests UnixSocketHTTP::request against a FakeServer that answers with canned bytes over a Unix
 * socket, and once against a real cupsd. It checks the exact request bytes that are written, how
 * status and body are read under each framing rule, the exact transport error text for malformed,
 * short or silent replies, broken pipes and connect failures, and that no socket is left open.
 * exchangeWith runs one request and folds success or a transport error into an Outcome variant, so
 * the table-driven tests can compare either side.
 */
#include "DudiVed/IPP/UnixSocketHTTP.h"

#include "Support/FakeServer.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

using namespace DudiVed;
using TestSupport::FakeServer;

namespace {

// The number of descriptors this process has open.
std::size_t openDescriptors()
{
    // Counts the entries of /proc/self/fd; the iterator's own descriptor is counted in every call
    // alike, so two counts can still be compared.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Copies the bytes one to one into a string.
std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Copies the characters one to one into Bytes.
Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The outcome of one exchange with a peer that answers `reply`: the response,
// or the description of the transport error.
using Outcome = std::variant<UnixSocketHTTP::Response, std::string>;

// POSTs "abc" to a server holding the one reply. A TarnelError must be a Transport error and
// becomes the string side of the Outcome; any other exception goes on to the test.
Outcome exchangeWith(const FakeServer::Reply& reply, int timeoutSeconds = 10)
{
    FakeServer server({ reply });
    Outcome outcome;
    try {
        outcome = UnixSocketHTTP::request(
            "POST", server.socketPath(), "/", "application/ipp", bytes("abc"), timeoutSeconds);
    } catch (const TarnelError& error) {
        EXPECT_NE(error.as<TarnelError::Transport>(), nullptr) << error.description();
        outcome = error.description();
    }
    // Every outcome leaves the socket closed.
    EXPECT_TRUE(server.waitForClientCloses(1)) << "the client kept the connection open";
    return outcome;
}

// status is 64-bit because the cases include statuses wider than 32 bits and INT64_MIN.
struct ResponseCase {
    const char* name;
    std::string reply;
    std::int64_t status;
    std::string body;
};

struct FailureCase {
    const char* name;
    std::string reply;
    std::string error;
};

} // namespace

// Content-Length counts bytes, 3 here for the two control bytes and x; the path keeps its percent
// escape as given.
TEST(UnixSocketHTTP, WritesTheRequestLineHostTypeLengthAndConnectionClose)
{
    FakeServer server({ { "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" } });
    UnixSocketHTTP::request("POST", server.socketPath(), "/printers/a%20b", "application/ipp", bytes("\x01\x02x"), 5);
    ASSERT_TRUE(server.waitForClientCloses(1));
    EXPECT_EQ(server.requests().at(0),
        "POST /printers/a%20b HTTP/1.1\r\n"
        "Host: localhost\r\n"
        "Content-Type: application/ipp\r\n"
        "Content-Length: 3\r\n"
        "Connection: close\r\n"
        "\r\n"
        "\x01\x02x");
}

// Without a content type neither Content-Type nor Content-Length is written, yet the body bytes
// still follow the blank line.
TEST(UnixSocketHTTP, WithoutAContentTypeSendsNeitherTypeNorLengthButStillTheBody)
{
    FakeServer server({ { "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n" } });
    UnixSocketHTTP::request("GET", server.socketPath(), "/printers/q.ppd", std::nullopt, bytes("xyz"), 5);
    ASSERT_TRUE(server.waitForClientCloses(1));
    EXPECT_EQ(server.requests().at(0),
        "GET /printers/q.ppd HTTP/1.1\r\n"
        "Host: localhost\r\n"
        "Connection: close\r\n"
        "\r\n"
        "xyz");
}

TEST(UnixSocketHTTP, ReadsStatusAndBodyByEveryFramingRule)
{
    // 200000 bytes is larger than one read, so the reader has to loop until the length is met.
    const std::string big(200000, 'b');
    // A length that is empty, non-numeric, negative or beyond a signed 64-bit number is ignored
    // and the body runs to the end of the stream. A chunked token anywhere in Transfer-Encoding
    // wins over any length. Example: chunk size A is ten, so "0123\r\n5678" is taken as data with
    // its CRLF, and "+1 " gives one byte, "!".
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
        { "Chunked in capitals, sizes in either case with an extension",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1A;ext=1\r\n" + std::string(26, 'x') + "\r\n1a\r\n"
                + std::string(26, 'y') + "\r\n0\r\n\r\n",
            200, std::string(26, 'x') + std::string(26, 'y') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = exchangeWith({ c.reply });
        // The message after << is built only when the assertion fails, so std::get of the string
        // is reached only when the Outcome holds the error.
        ASSERT_TRUE(std::holds_alternative<UnixSocketHTTP::Response>(outcome)) << std::get<std::string>(outcome);
        const auto& response = std::get<UnixSocketHTTP::Response>(outcome);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(text(response.body), c.body);
    }
}

TEST(UnixSocketHTTP, ReportsMalformedAndShortRepliesWithTheLineAsRead)
{
    // Every reply that ends before its framing is complete gets this one message, whether it stops
    // in the status line, the headers, the body or the trailer.
    const std::string closed = "cupsd closed the connection mid-response";
    // Status-line errors quote the line as read, with invalid UTF-8 shown as the replacement
    // character. Chunk-size errors quote the size line after trimming spaces and tabs, so a stray
    // CR stays visible. Sixteen hex digits starting with 8 already go beyond a signed 64-bit
    // number, and a 0x prefix is not hexadecimal here.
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
            "bad HTTP status line from cupsd: HTTP/1.1 \xEF\xBF\xBD OK" },
        // Only horizontal white space is trimmed from a size.
        { "a CR after a chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\r\nabc\r\n0\r\n\r\n",
            "bad chunk size from cupsd: 3\r" },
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
        // Each of these replies must fail, and with exactly the expected text.
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), c.error);
    }
}

TEST(UnixSocketHTTP, ASilentPeerTimesOutOnTheRead)
{
    // A one-second timeout keeps the test short; the peer never answers, so the read must give up
    // on its own.
    const Outcome outcome = exchangeWith({ "", true }, 1);
    ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
    EXPECT_EQ(std::get<std::string>(outcome), "read from cupsd: timed out");
}

TEST(UnixSocketHTTP, APeerThatGoesAwayFailsTheWriteWithoutKillingTheProcess)
{
    // Far more than the socket buffers hold, so the write is still under way
    // when the peer closes; a broken pipe must be an error, not SIGPIPE.
    FakeServer server({ FakeServer::Reply { "", false, true } });
    // Eight MiB of one byte value, far more than the socket buffers hold.
    const Bytes body(8 * 1024 * 1024, 0x42);
    try {
        UnixSocketHTTP::request("POST", server.socketPath(), "/", "application/ipp", body, 5);
        ADD_FAILURE() << "no error";
    } catch (const TarnelError& error) {
        EXPECT_NE(error.as<TarnelError::Transport>(), nullptr);
        // rfind with position 0 only matches at the start, so this checks that the description
        // begins with the write prefix.
        EXPECT_EQ(error.description().rfind("write to cupsd: ", 0), 0u) << error.description();
    }
}

TEST(UnixSocketHTTP, ConnectFailuresNameThePathAndTheReason)
{
    TestSupport::TemporaryDirectory directory;
    const std::string dead = directory.path() + "/dead.sock";
    // A socket file with nothing listening gives connection refused, unlike a path where no file
    // exists.
    TestSupport::makeSocketFileWithoutListener(dead);
    // Counted before any attempt, so the check at the end shows that no failed connect leaked its
    // socket.
    const std::size_t descriptorsBefore = openDescriptors();
    const auto attempt = [](const std::string& path) -> std::string {
        try {
            UnixSocketHTTP::request("GET", path, "/", std::nullopt, {}, 5);
        } catch (const TarnelError& error) {
            EXPECT_NE(error.as<TarnelError::Transport>(), nullptr);
            return error.description();
        }
        return "no error";
    };

    const std::string missing = directory.path() + "/missing.sock";
    EXPECT_EQ(attempt(missing), "connect to " + missing + ": socket not found (is cupsd running?)");

    EXPECT_EQ(attempt(dead), "connect to " + dead + ": connection refused (cupsd not running?)");

    // The path field holds 107 bytes and the zero byte.
    const std::string longest = "/" + std::string(106, 'p');
    EXPECT_EQ(attempt(longest), "connect to " + longest + ": socket not found (is cupsd running?)");
    const std::string tooLong = "/" + std::string(107, 'p');
    EXPECT_EQ(attempt(tooLong), "socket path too long: " + tooLong);
    // Each failed attempt closed the socket it had made.
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST(UnixSocketHTTP, TheSystemReasonIsUsedForOtherErrors)
{
    // An errno without its own wording falls back to the system text; EAGAIN is worded like the
    // read timeout above.
    EXPECT_EQ(UnixSocketHTTP::failure("read from cupsd", EACCES).description(), "read from cupsd: Permission denied");
    EXPECT_EQ(UnixSocketHTTP::failure("write to cupsd", EAGAIN).description(), "write to cupsd: timed out");
}

TEST(UnixSocketHTTP, TalksToARealCupsd)
{
    // A GET with no content type and an empty body to a real cupsd; a PPD that does not exist must
    // come back as status 404, not as a transport error.
    auto& cupsd = TestSupport::PrivateCupsd::shared();
    const auto response
        = UnixSocketHTTP::request("GET", cupsd.socketPath(), "/printers/none.ppd", std::nullopt, {}, 15);
    EXPECT_EQ(response.status, 404);
}
