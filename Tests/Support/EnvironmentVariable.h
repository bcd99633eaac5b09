// An environment variable set (or removed) for one scope, restored after.
#pragma once

#include <optional>
#include <string>

namespace TestSupport {

class EnvironmentVariable {
public:
    // Sets `name` to `value`, or removes it when there is none.
    EnvironmentVariable(const char* name, const std::optional<std::string>& value);
    ~EnvironmentVariable();
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

} // namespace TestSupport
