// The error a call throws, for the library's tests of calls that must fail.
// It uses GoogleTest, so it stays out of Tests/Support, which the
// application's QtTest programs share.
#pragma once

#include "DudiVed/Base/TarnelError.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace DudiVedTests {

// The `Error` (a TarnelError unless named) that `call` throws. When it throws
// none, the test fails at the caller's line and there is no error to check;
// any other exception goes on to the caller. (The caller's file and line come
// from the builtins rather than std::source_location, which the clang of
// scripts/check-tidy lacks.)
template <typename Error = DudiVed::TarnelError, typename Call>
std::optional<Error> thrownError(Call&& call, const char* file = __builtin_FILE(), int line = __builtin_LINE())
{
    try {
        std::forward<Call>(call)();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE_AT(file, line) << "no error thrown";
    return std::nullopt;
}

} // namespace DudiVedTests
