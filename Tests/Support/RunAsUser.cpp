/*
 * Runs a piece of test work under another system account. runAsUser looks the user up and forks;
 * the child takes that user's groups, group id and user id, calls the work, writes its string into
 * a pipe and exits. The parent reads the pipe to its end, reaps the child, and returns the text or
 * throws when the child did not exit with status 0.
 */
#include "Support/RunAsUser.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

namespace {

    struct Account {
        uid_t uid;
        gid_t gid;
    };

    std::optional<Account> account(const std::string& user)
    {
        passwd entry {};
        passwd* found = nullptr;
        // A fixed 16 KiB area for the entry's strings; an entry needing more makes getpwnam_r
        // fail, which reads the same as no such user.
        std::vector<char> buffer(16384);
        if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
            return std::nullopt;
        return Account { entry.pw_uid, entry.pw_gid };
    }

    void writeAll(int fd, const std::string& text)
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            // On any other error, or a zero write, it stops quietly and leaves the rest unsent.
            if (wrote <= 0) return;
            done += static_cast<std::size_t>(wrote);
        }
    }

} // namespace

std::optional<std::string> cannotRunAs(const std::string& user)
{
    // The account is checked first, so a missing user is reported even to root.
    if (!account(user)) return "the system has no user " + user;
    if (::geteuid() != 0) return "only root can run requests as " + user + " (the tests run as another user)";
    return std::nullopt;
}

std::string runAsUser(const std::string& user, const std::function<std::string()>& work)
{
    const auto target = account(user);
    if (!target) throw std::runtime_error("no user " + user);
    int pipeFDs[2];
    if (::pipe2(pipeFDs, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        ::close(pipeFDs[0]);
        // Groups first, then the group id, then the user id: once setuid drops root, the process
        // can no longer change its groups or group id. Any failure exits nonzero, which the parent
        // turns into an exception.
        if (::initgroups(user.c_str(), target->gid) != 0 || ::setgid(target->gid) != 0 || ::setuid(target->uid) != 0) {
            ::_exit(125);
        }
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = std::string("exception: ") + error.what();
        }
        writeAll(pipeFDs[1], result);
        // No exit handlers: they belong to the parent (its cupsd, its leak check).
        ::_exit(0);
    }
    ::close(pipeFDs[1]);
    std::string text;
    char buffer[4096];
    // The parent closed its write end beforehand, so read returns 0 once the child has exited or
    // closed its end; with that end open the loop would not finish.
    for (;;) {
        const ssize_t got = ::read(pipeFDs[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFDs[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // Covers a child ended by a signal and one that exited 125 after failing to take the
    // credentials; text already read is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the child running as " + user + " failed (status " + std::to_string(status) + ")");
    }
    return text;
}

} // namespace TestSupport
