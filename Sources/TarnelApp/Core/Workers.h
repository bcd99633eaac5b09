// Running blocking library calls off the GUI thread. Every call that talks to
// cupsd, runs a tool or reads a driver's files goes through one of these pools
// and comes back to the GUI thread as an awaited QFuture.
#pragma once

#include "DudiVed/Base/TarnelError.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>

namespace Workers {

// The pool for IPP requests to cupsd.
QThreadPool* ipp();
// The pool for tool runs and filter inspection.
QThreadPool* tools();
// The one thread that writes the settings file, one write after another in
// the order they were asked for.
QThreadPool* settings();

// Ends the work under way for a program that is quitting: every request to
// cupsd, blocked or not, is abandoned at once (as is every later one), and
// the pools get `grace` to finish what they run (the settings thread gets
// what it needs: its writes are quick and must land). True when nothing runs any
// more; false when something still does (a tool run, which may go on until
// its deadline, CupsTools::deadline), in which case the caller ends the
// process without waiting for it.
bool finish(std::chrono::milliseconds grace);

// What a worker call gave: its value, or what it threw, with its description.
template <typename T> struct Result {
    std::optional<T> value;
    QString error;
    // What the call threw; null when it returned.
    std::exception_ptr exception;

    bool ok() const { return value.has_value(); }
    // The kind of what the call threw (TarnelError::kindOf): failed for
    // anything but the library's own errors.
    DudiVed::ErrorKind errorKind() const { return DudiVed::TarnelError::kindOf(exception); }
    // What the call threw when it is an `E`, else nothing.
    template <typename E> std::optional<E> thrown() const
    {
        if (!exception) return std::nullopt;
        try {
            std::rethrow_exception(exception);
        } catch (const E& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <typename F>
using ResultOf = std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, std::monostate, std::invoke_result_t<F>>;

// Runs `work` on `pool`; what it throws is kept in the result beside its
// description.
//
// Await the future from a named variable, never as a temporary made in the
// co_await expression:
//
//     auto listedWork = Workers::run(Workers::ipp(), [client] { ... });
//     auto listed = co_await listedWork;
//
// GCC 12.2.0 (Debian 12's compiler) destroys a class-type temporary argument
// of a call inside a co_await operand twice: in
// `co_await Workers::run(pool, [captures] { ... })` the lambda, with all it
// captured, is destroyed once at the suspension and once more when the
// coroutine resumes, a heap-use-after-free that AddressSanitizer reports on
// the first run. A future in a variable has no such temporary, and neither
// has a call whose arguments are all names or scalars (co_await refresh()),
// which may be awaited directly. Before dropping the rule on a newer
// compiler, await both forms in a loop under AddressSanitizer.
template <typename F> QFuture<Result<ResultOf<F>>> run(QThreadPool* pool, F work)
{
    using T = ResultOf<F>;
    return QtConcurrent::run(pool, [work = std::move(work)]() mutable -> Result<T> {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                work();
                return { T {}, {}, {} };
            } else {
                return { work(), {}, {} };
            }
        } catch (const std::exception& error) {
            return { std::nullopt, QString::fromUtf8(error.what()), std::current_exception() };
        } catch (...) {
            return { std::nullopt, QStringLiteral("unknown error"), std::current_exception() };
        }
    });
}

// Destroys `value` on a worker: freeing thousands of jobs or options is a
// good part of a frame, and the GUI thread has no need to wait for it.
// `value` must own all it holds, or share it thread-safely.
template <typename T> void dropElsewhere(T value)
{
    // Nothing waits for the release.
    [[maybe_unused]] const auto released
        = QtConcurrent::run(tools(), [kept = std::move(value)]() mutable { const T gone = std::move(kept); });
}

} // namespace Workers
