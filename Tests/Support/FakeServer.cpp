/*
 * Runs a scripted HTTP peer on a Unix socket inside a fresh temporary directory, served by one
 * background thread that the constructor starts and the destructor stops. serve accepts
 * connections one at a time and picks each one's Reply by order, or the first reply when
 * repeating. serveConnection reads a request until completeLength finds it whole, records it,
 * sends the reply and waits for the client to close. Every blocking wait also watches the stop
 * pipe, so one byte written to it ends the thread wherever it is. requests_ and clientCloses_ are
 * shared with test threads under mutex_, and changed_ wakes their waiters.
 */
#include "Support/FakeServer.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport {

namespace {

    sockaddr_un addressOf(const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The +1 keeps room for a terminating zero, which the zeroed address supplies, so a path
        // of exactly sizeof sun_path bytes is refused.
        if (path.size() + 1 > sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        return address;
    }

    // Waits until `fd` is readable; false when the stop pipe fires first.
    bool waitReadable(int fd, int stopFd)
    {
        pollfd fds[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return false;
            // The stop pipe is checked before fd, so a pending stop wins even when both are ready.
            if (fds[1].revents != 0) return false;
            if (fds[0].revents != 0) return true;
        }
    }

    // Length of the request in `data` once complete (header plus Content-Length
    // body), or 0 while more is due.
    std::size_t completeLength(const std::string& data)
    {
        const auto end = data.find("\r\n\r\n");
        if (end == std::string::npos) return 0;
        std::size_t bodyLength = 0;
        const std::string header = data.substr(0, end);
        const auto field = header.find("\r\nContent-Length: ");
        // 18 is the length of "\r\nContent-Length: ", so strtoul starts at the number; the leading
        // CRLF keeps the match off the request line.
        if (field != std::string::npos) bodyLength = std::strtoul(header.c_str() + field + 18, nullptr, 10);
        // For example, a blank line found at 40 with Content-Length 5 gives a total of 49, so 47
        // bytes read so far give 0.
        const std::size_t total = end + 4 + bodyLength;
        return data.size() >= total ? total : 0;
    }

} // namespace

FakeServer::FakeServer(std::vector<Reply> replies)
    : FakeServer(std::move(replies), false)
{
}

FakeServer FakeServer::repeating(std::string reply) { return FakeServer({ Reply { std::move(reply) } }, true); }

FakeServer::FakeServer(std::vector<Reply> replies, bool repeat)
    : replies_(std::move(replies))
    , repeat_(repeat)
{
    // mkdtemp replaces the X's in place, so pattern ends up naming the new directory.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-fake-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    socketPath_ = directory_ + "/http.sock";

    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(socketPath_);
    // The calls short-circuit in order, so errno comes from the first one that failed.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 64) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        // Removing the directory also removes the socket file when bind had created it.
        std::filesystem::remove_all(directory_);
        throw std::runtime_error("fake server: " + reason);
    }
    // The thread is started last, since serve uses the listener and the stop pipe at once.
    thread_ = std::thread([this] { serve(); });
}

FakeServer::~FakeServer()
{
    const char stop = 's';
    // The byte is never read, so the pipe stays readable and every later wait in the thread also
    // returns.
    [[maybe_unused]] const auto written = ::write(stopPipe_[1], &stop, 1);
    // The thread is joined before the descriptors close, since it still polls them.
    thread_.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

void FakeServer::serve()
{
    for (std::size_t index = 0;; ++index) {
        if (!waitReadable(listener_, stopPipe_[0])) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const Reply* reply = nullptr;
        if (repeat_ && !replies_.empty()) reply = &replies_.front();
        // Without repeat, connection N gets replies_[N]; one past the list gets a null reply,
        // which reads the request and sends nothing.
        if (!repeat_ && index < replies_.size()) reply = &replies_[index];
        serveConnection(fd, reply);
        ::close(fd);
    }
}

void FakeServer::serveConnection(int fd, const Reply* reply)
{
    // Returning at once lets serve close the socket before any of the request is read.
    if (reply != nullptr && reply->closeAtOnce) return;
    std::string data;
    char buffer[65536];
    bool clientClosed = false;
    while (completeLength(data) == 0) {
        if (!waitReadable(fd, stopPipe_[0])) return;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of stream or a read error counts as the client closing; the partial data is still
        // recorded.
        if (n <= 0) {
            clientClosed = true;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(data);
    }
    changed_.notify_all();

    if (reply != nullptr && !reply->silent && !clientClosed && reply->trickleMilliseconds > 0) {
        for (const char byte : reply->bytes) {
            pollfd stop = { stopPipe_[0], POLLIN, 0 };
            // The poll on the stop pipe doubles as the delay between bytes and ends the connection
            // early when stop fires.
            if (::poll(&stop, 1, reply->trickleMilliseconds) != 0) return;
            // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
            if (::send(fd, &byte, 1, MSG_NOSIGNAL) <= 0) break;
        }
    } else if (reply != nullptr && !reply->silent && !clientClosed) {
        std::size_t sent = 0;
        while (sent < reply->bytes.size()) {
            const ssize_t n = ::send(fd, reply->bytes.data() + sent, reply->bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
    }
    // A silent reply leaves the write side open, so the client sees no end of stream.
    if (reply == nullptr || !reply->silent) ::shutdown(fd, SHUT_WR);

    // Wait for the client to close its end; bytes it still sends (a body
    // without Content-Length) join the recorded request.
    while (!clientClosed) {
        if (!waitReadable(fd, stopPipe_[0])) return;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            clientClosed = true;
        } else {
            std::lock_guard lock(mutex_);
            // back() is this connection's entry, since connections are served one at a time on
            // this thread.
            requests_.back().append(buffer, static_cast<std::size_t>(n));
        }
    }
    {
        std::lock_guard lock(mutex_);
        // A close is counted only when the client closed; leaving through the stop pipe counts
        // nothing.
        ++clientCloses_;
    }
    changed_.notify_all();
}

std::vector<std::string> FakeServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

bool FakeServer::waitForRequests(std::size_t count) const
{
    std::unique_lock lock(mutex_);
    // The predicate form rechecks under the lock after each wake and returns its last value when
    // 30 seconds pass.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= count; });
}

bool FakeServer::waitForClientCloses(std::size_t count) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return clientCloses_ >= count; });
}

std::string FakeServer::bodyOf(const std::string& request)
{
    const auto end = request.find("\r\n\r\n");
    // A request with no blank line gives an empty body.
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::string FakeServer::headerOf(const std::string& request)
{
    const auto end = request.find("\r\n\r\n");
    // A request with no blank line is returned whole as its header.
    return end == std::string::npos ? request : request.substr(0, end + 4);
}

void makeSocketFileWithoutListener(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const sockaddr_un address = addressOf(path);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is kept before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (bound != 0) throw std::runtime_error("bind " + path + ": " + std::strerror(error));
}

} // namespace TestSupport
