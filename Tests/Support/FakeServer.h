// A scripted HTTP peer on a Unix socket, for the replies a real cupsd cannot be
// made to send. It serves one connection at a time on its own thread: reads the
// request (header and Content-Length body), sends the next scripted reply,
// shuts its side for writing and waits for the client to close.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

class FakeServer {
public:
    struct Reply {
        // The bytes sent back, as they are.
        std::string bytes;
        // Sends nothing at all and keeps the connection open until the client
        // closes it.
        bool silent = false;
        // Closes the connection at once, before reading anything of the request.
        bool closeAtOnce = false;
        // Above 0: sends the bytes one at a time, this many milliseconds apart.
        int trickleMilliseconds = 0;
    };

    // Serves the replies in order, one per connection; a connection beyond
    // them gets no reply and is closed.
    explicit FakeServer(std::vector<Reply> replies);
    // The same reply for every connection.
    static FakeServer repeating(std::string reply);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    const std::string& socketPath() const { return socketPath_; }

    // The raw bytes of every request received so far, in order.
    std::vector<std::string> requests() const;
    // Waits until `count` requests have been received whole; false when
    // they have not within 30 s.
    bool waitForRequests(std::size_t count) const;
    // Waits (up to a few seconds) until `count` connections have been closed
    // by the client; false when they have not.
    bool waitForClientCloses(std::size_t count) const;

    // The body of a raw request: everything after the empty line.
    static std::string bodyOf(const std::string& request);
    // The header of a raw request: everything up to and including the empty line.
    static std::string headerOf(const std::string& request);

private:
    FakeServer(std::vector<Reply> replies, bool repeat);
    void serve();
    void serveConnection(int fd, const Reply* reply);

    std::vector<Reply> replies_;
    bool repeat_ = false;
    std::string directory_;
    std::string socketPath_;
    int listener_ = -1;
    int stopPipe_[2] = { -1, -1 };

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::size_t clientCloses_ = 0;

    std::thread thread_;
};

// A socket file with no listener behind it: bound, then closed without
// listening, so connecting to it is refused.
void makeSocketFileWithoutListener(const std::string& path);

} // namespace TestSupport
