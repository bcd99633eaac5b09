/*
 * Owns the application's three worker pools, each made once on first use and parented to the
 * application object, and ends their work when the program quits. The request and tool pools share
 * one four-thread setup, and the settings pool runs one thread.
 */
#include "TarnelApp/Core/Workers.h"

#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// A pool of four threads that the application owns.
QThreadPool* makePool(const QString& name)
{
    auto* pool = new QThreadPool(QCoreApplication::instance());
    pool->setObjectName(name);
    pool->setMaxThreadCount(4);
    return pool;
}

} // namespace

namespace Workers {

QThreadPool* ipp()
{
    static QThreadPool* const pool = makePool(QStringLiteral("ipp"));
    return pool;
}

QThreadPool* tools()
{
    static QThreadPool* const pool = makePool(QStringLiteral("tools"));
    return pool;
}

QThreadPool* settings()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setObjectName(QStringLiteral("settings"));
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

bool finish(std::chrono::milliseconds grace)
{
    // Abandoned before any wait, so that requests blocked in cupsd do not use up the grace.
    DudiVed::UnixSocketHTTP::abandonAll();
    // One deadline for both waits: the tools pool gets only what the ipp wait left of grace, and
    // waits zero once it has run out.
    const QDeadlineTimer deadline(grace);
    const bool requestsEnded = ipp()->waitForDone(static_cast<int>(deadline.remainingTime()));
    const bool toolsEnded = tools()->waitForDone(static_cast<int>(deadline.remainingTime()));
    // Waited for without a limit, and its outcome is not part of the result.
    settings()->waitForDone();
    return requestsEnded && toolsEnded;
}

} // namespace Workers
