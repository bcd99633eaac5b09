// Running blocking library calls off the GUI thread. Every call that talks to
// cupsd, runs a tool or reads a driver's files goes through one of these pools
// and comes back to the GUI thread as an awaited QFuture.
#pragma once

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

// Ends the work under way for a program that is quitting: every request to
// cupsd, blocked or not, is abandoned at once (as is every later one), and
// the pools get `grace` to finish what they run. True when nothing runs any
// more; false when something still does (a tool run, which may go on until
// its deadline, CupsTools::deadline), in which case the caller ends the
// process without waiting for it.
bool finish(std::chrono::milliseconds grace);

// What a worker call gave: its value, or the description of what it threw.
template <typename T> struct Result {
    std::optional<T> value;
    QString error;
    bool ok() const { return value.has_value(); }
};

template <typename F>
using ResultOf = std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, std::monostate, std::invoke_result_t<F>>;

// Runs `work` on `pool`; exceptions become the error text of the result.
template <typename F> QFuture<Result<ResultOf<F>>> run(QThreadPool* pool, F work)
{
    using T = ResultOf<F>;
    return QtConcurrent::run(pool, [work = std::move(work)]() mutable -> Result<T> {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
                work();
                return { T {}, {} };
            } else {
                return { work(), {} };
            }
        } catch (const std::exception& error) {
            return { std::nullopt, QString::fromUtf8(error.what()) };
        } catch (...) {
            return { std::nullopt, QStringLiteral("unknown error") };
        }
    });
}

} // namespace Workers
