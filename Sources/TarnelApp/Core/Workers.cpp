#include "TarnelApp/Core/Workers.h"

#include "DudiVed/CupsAccess/UnixSocketHTTP.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace Workers {

QThreadPool* ipp()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setObjectName(QStringLiteral("ipp"));
        p->setMaxThreadCount(4);
        return p;
    }();
    return pool;
}

QThreadPool* tools()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setObjectName(QStringLiteral("tools"));
        p->setMaxThreadCount(4);
        return p;
    }();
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
    DudiVed::UnixSocketHTTP::abandonAll();
    const QDeadlineTimer deadline(grace);
    const bool requestsEnded = ipp()->waitForDone(static_cast<int>(deadline.remainingTime()));
    const bool toolsEnded = tools()->waitForDone(static_cast<int>(deadline.remainingTime()));
    settings()->waitForDone();
    return requestsEnded && toolsEnded;
}

} // namespace Workers
