// Running a piece of a test as another user of the system, for what cupsd
// decides by the peer's credentials on its socket.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace TestSupport {

// Why this process cannot run work as `user`, or nothing when it can: only
// root can take another user's credentials, and the user must exist.
std::optional<std::string> cannotRunAs(const std::string& user);

// Runs `work` in a child process that has taken `user`'s user id, group id and
// groups, and gives the text it returned. An exception in the work comes back
// as "exception: " and its text. Throws std::runtime_error when the child
// cannot be made or cannot take the credentials.
std::string runAsUser(const std::string& user, const std::function<std::string()>& work);

} // namespace TestSupport
