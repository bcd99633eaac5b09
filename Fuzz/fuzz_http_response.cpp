// libFuzzer target: reading an HTTP response from cupsd's socket on arbitrary
// bytes. It must never crash; a bad reply is a transport error only.
#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    // The peer writes the reply in one go and closes, as cupsd does.
    std::thread peer([&] {
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    try {
        DudiVed::UnixSocketHTTP::Reader reader(fds[0]);
        const auto response = DudiVed::UnixSocketHTTP::readResponse(reader);
        if (response.body.size() > size) std::abort();
    } catch (const DudiVed::TarnelError& error) {
        if (error.as<DudiVed::TarnelError::Transport>() == nullptr) std::abort();
    }
    ::close(fds[0]);
    peer.join();
    return 0;
}
