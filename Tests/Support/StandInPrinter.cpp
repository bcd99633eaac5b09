#include "Support/StandInPrinter.h"

#include "DudiVed/CupsAccess/IPPCoding.h"
#include "DudiVed/CupsAccess/IPPTypes.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

using namespace DudiVed;

namespace {

    // Shorthand for an attribute of one or more keyword values.
    IPPAttribute keywords(const std::string& name, const std::vector<std::string>& values)
    {
        return IPPAttribute::string(name, IPPTag::keyword, values);
    }

    // The answer of a monochrome PWG raster printer, enough for libcups to
    // make a PPD of it.
    Bytes attributesReply(std::int32_t requestID, const std::string& uri)
    {
        IPPMessage reply(0);
        reply.requestID = requestID;
        // The charset and natural-language attributes open the operation group, ahead of the
        // printer group.
        IPPGroup operation { IPPTag::operationAttributes, {} };
        operation.attributes.push_back(IPPAttribute::string("attributes-charset", IPPTag::charset, { "utf-8" }));
        operation.attributes.push_back(
            IPPAttribute::string("attributes-natural-language", IPPTag::naturalLanguage, { "en" }));
        IPPGroup printer { IPPTag::printerAttributes, {} };
        auto& a = printer.attributes;
        a.push_back(IPPAttribute::string(
            "printer-make-and-model", IPPTag::textWithoutLanguage, { StandInPrinter::makeAndModel }));
        a.push_back(IPPAttribute::string("printer-name", IPPTag::nameWithoutLanguage, { "standin" }));
        // The uri passed in, so the printer advertises the address it is actually reached at.
        a.push_back(IPPAttribute::string("printer-uri-supported", IPPTag::uri, { uri }));
        a.push_back(IPPAttribute::string(
            "document-format-supported", IPPTag::mimeMediaType, { "application/octet-stream", "image/pwg-raster" }));
        a.push_back(
            IPPAttribute::string("document-format-default", IPPTag::mimeMediaType, { "application/octet-stream" }));
        a.push_back(keywords("media-supported", { "iso_a4_210x297mm", "na_letter_8.5x11in" }));
        a.push_back(keywords("media-default", { "iso_a4_210x297mm" }));
        a.push_back(keywords("pwg-raster-document-type-supported", { "black_1", "sgray_8" }));
        a.push_back(IPPAttribute("pwg-raster-document-resolution-supported", { IPPValue::resolution(300, 300, 3) }));
        a.push_back(keywords("sides-supported", { "one-sided" }));
        a.push_back(keywords("sides-default", { "one-sided" }));
        a.push_back(keywords("print-color-mode-supported", { "monochrome" }));
        a.push_back(keywords("print-color-mode-default", { "monochrome" }));
        a.push_back(IPPAttribute("printer-state", { IPPValue::enumeration(3) }));
        a.push_back(keywords("printer-state-reasons", { "none" }));
        a.push_back(IPPAttribute::boolean("printer-is-accepting-jobs", true));
        a.push_back(keywords("ipp-versions-supported", { "1.1", "2.0" }));
        a.push_back(IPPAttribute("operations-supported",
            { IPPValue::enumeration(0x02), IPPValue::enumeration(0x04), IPPValue::enumeration(0x08),
                IPPValue::enumeration(0x09), IPPValue::enumeration(0x0A), IPPValue::enumeration(0x0B) }));
        reply.groups.push_back(std::move(operation));
        reply.groups.push_back(std::move(printer));
        return IPPEncoder::encode(reply);
    }

    // Reads one request from the connection: the header and its body
    // (Content-Length or chunked). Nothing when the peer closes first.
    std::optional<std::string> readRequest(int fd, int stopFD)
    {
        std::string data;
        // Judges completeness from everything read so far; the header is lower-cased so any
        // capitalisation of its names matches.
        const auto complete = [&]() -> bool {
            const auto end = data.find("\r\n\r\n");
            if (end == std::string::npos) return false;
            std::string header = data.substr(0, end);
            for (auto& c : header)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const std::string body = data.substr(end + 4);
            // A chunked body is whole once the zero-length last chunk arrives, either after
            // earlier chunks or as the very first chunk of an empty body.
            if (header.find("transfer-encoding: chunked") != std::string::npos)
                return body.find("\r\n0\r\n\r\n") != std::string::npos || body.rfind("0\r\n\r\n", 0) == 0;
            const auto length = header.find("content-length:");
            // With neither chunking nor Content-Length, the header alone makes the request.
            if (length == std::string::npos) return true;
            // 15 is the length of "content-length:"; stoul skips the space after it and stops at
            // the line end. Example: "Content-Length: 120" is complete once 120 or more body bytes
            // have arrived.
            return body.size() >= std::stoul(header.substr(length + 15));
        };
        while (!complete()) {
            pollfd fds[2] = { { fd, POLLIN, 0 }, { stopFD, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            // A readable stop pipe means the printer is going away; the partial request is
            // dropped.
            if (fds[1].revents != 0) return std::nullopt;
            char buffer[65536];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // Zero is the peer closing and negative a read error; both end the connection's loop.
            if (got <= 0) return std::nullopt;
            data.append(buffer, static_cast<std::size_t>(got));
        }
        return data;
    }

    // The request id of an IPP request (bytes 4 to 7 of its body), from a
    // chunked or plain body.
    std::int32_t requestIDOf(const std::string& request)
    {
        std::string body = request.substr(request.find("\r\n\r\n") + 4);
        // Both capitalisations are checked here because this text is not lower-cased.
        if (request.find("chunked") != std::string::npos || request.find("Chunked") != std::string::npos) {
            const auto lineEnd = body.find("\r\n");
            // Drops the first chunk's size line so the IPP bytes start at index 0; the id has to
            // lie within that first chunk.
            if (lineEnd != std::string::npos) body = body.substr(lineEnd + 2);
        }
        // Too short to hold an id, so 1 is used instead.
        if (body.size() < 8) return 1;
        const auto byte
            = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(body[i])); };
        // Big-endian: bytes 00 00 00 2A give 42.
        return static_cast<std::int32_t>(byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7));
    }

} // namespace

StandInPrinter::StandInPrinter(std::optional<std::chrono::milliseconds> delay)
    : delay_(delay)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname reads it back into port_.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error(std::string("stand-in printer: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    // The stop pipe is only ever written, never read, so once the byte is in, every poll on its
    // read end keeps reporting it readable, in every thread.
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        ::close(listener_);
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    // Started last, once the listener and the stop pipe are both valid, since serve uses both.
    thread_ = std::thread([this] { serve(); });
}

StandInPrinter::~StandInPrinter()
{
    const char stop = 1;
    [[maybe_unused]] const auto wrote = ::write(stopPipe_[1], &stop, 1);
    // The listening thread is joined first: it alone adds to connections_, so the list is final
    // before it is walked.
    thread_.join();
    for (auto& connection : connections_)
        connection.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

std::string StandInPrinter::uri() const { return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print"; }

std::size_t StandInPrinter::requestCount() const
{
    // Connection threads increment the count, so reads take the same lock.
    std::lock_guard lock(mutex_);
    return requests_;
}

void StandInPrinter::serve()
{
    for (;;) {
        pollfd fds[2] = { { listener_, POLLIN, 0 }, { stopPipe_[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop pipe wins over a pending connection.
        if (fds[1].revents != 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is retried on the next poll instead of ending the server.
        if (fd < 0) continue;
        // Each connection thread closes its own descriptor when its loop ends.
        connections_.emplace_back([this, fd] {
            serveConnection(fd);
            ::close(fd);
        });
    }
}

void StandInPrinter::serveConnection(int fd)
{
    // One request a connection is all cupsd needs; it may send a few in turn.
    while (const auto request = readRequest(fd, stopPipe_[0])) {
        {
            std::lock_guard lock(mutex_);
            // Counted before the delay, so a request that is never answered still shows in
            // requestCount.
            ++requests_;
        }
        // Waits for the delay, or for good, unless the printer goes away.
        pollfd stop { stopPipe_[0], POLLIN, 0 };
        // Without a delay the timeout is -1, so poll waits for the stop pipe alone.
        const int waited = delay_ ? static_cast<int>(delay_->count()) : -1;
        // poll returns 0 only on timeout; a stop byte or a poll error ends the connection without
        // a reply.
        if (::poll(&stop, 1, waited) != 0) return;
        const Bytes body = attributesReply(requestIDOf(*request), uri());
        // Content-Length lets the client read the reply whole and send its next request on the
        // same connection.
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n\r\n";
        reply.append(body.begin(), body.end());
        std::size_t sent = 0;
        while (sent < reply.size()) {
            // MSG_NOSIGNAL turns a peer that has gone into an error return rather than a SIGPIPE
            // ending the test process.
            const ssize_t wrote = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return;
            sent += static_cast<std::size_t>(wrote);
        }
    }
}

} // namespace TestSupport
