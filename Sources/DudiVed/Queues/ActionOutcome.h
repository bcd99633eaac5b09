// The verified outcome of a printer, job or queue action.
#pragma once

#include "DudiVed/CupsAccess/CupsTools.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace DudiVed {

// The verified outcome of one action.
struct ActionOutcome {
    // The change was made and the read-back confirms it.
    bool succeeded = false;
    // The command as shown to the user.
    std::string command;
    // Why it failed or was not confirmed, or a note on a success.
    std::optional<std::string> message;
    // What kind of failure it was, for a caller that decides by it (a change
    // the read-back does not show is failed); nothing on a success.
    ErrorKind kind = ErrorKind::failed;

    bool operator==(const ActionOutcome&) const = default;

    // A tool that exited non-zero: its command line, its message or
    // "exited <status>", and the kind its message names
    // (ToolResult::failureKind). No read-back follows.
    static ActionOutcome failedRun(const ToolResult& result);
    // A step that threw: the command, `prefix` followed by the error's
    // description, and the error's kind (TarnelError::kindOf).
    static ActionOutcome thrown(std::string command, const std::exception& error, const std::string& prefix = {});
    // What the read-back says of a change: success without a message when
    // there is no reason against it, else "Not applied: <reason>".
    static ActionOutcome verdict(std::string command, const std::optional<std::string>& reason);
};

} // namespace DudiVed

template <> struct std::hash<DudiVed::ActionOutcome> {
    std::size_t operator()(const DudiVed::ActionOutcome& outcome) const noexcept
    {
        std::size_t seed = std::hash<std::string>()(outcome.command);
        seed = seed * 31 + (outcome.succeeded ? 1 : 0);
        if (outcome.message) seed = seed * 31 + std::hash<std::string>()(*outcome.message);
        return seed;
    }
};
