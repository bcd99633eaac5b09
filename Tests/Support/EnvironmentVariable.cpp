/*
 * Sets or removes one environment variable in the constructor and restores its earlier state in
 * the destructor, removing it again when it was unset before.
 */
#include "Support/EnvironmentVariable.h"

#include <cstdlib>

namespace TestSupport {

namespace {

    void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

} // namespace

EnvironmentVariable::EnvironmentVariable(const char* name, const std::optional<std::string>& value)
    : name_(name)
{
    // The value is copied into saved_ at once, before set can change the variable.
    if (const char* old = std::getenv(name)) saved_ = old;
    set(name_, value);
}

EnvironmentVariable::~EnvironmentVariable() { set(name_, saved_); }

} // namespace TestSupport
