#include "TarnelApp/Workers.h"

#include <QCoreApplication>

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

} // namespace Workers
