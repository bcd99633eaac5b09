// Counts library calls that block (cupsd requests, tool runs, filter
// inspection) and run on the GUI thread. The application must make none;
// test code that sets up queues directly does so inside a TestCodeMayBlock
// scope.
#pragma once

#include "DudiVed/Base/BlockingCalls.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace GuiThreadGuard {

inline std::atomic<int> violations { 0 };
inline std::atomic<int> testCodeScopes { 0 };

inline void observe(const char*)
{
    if (testCodeScopes.load() > 0) return;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++violations;
}

inline void install() { DudiVed::BlockingCalls::setObserver(&observe); }

struct TestCodeMayBlock {
    TestCodeMayBlock() { ++testCodeScopes; }
    ~TestCodeMayBlock() { --testCodeScopes; }
    TestCodeMayBlock(const TestCodeMayBlock&) = delete;
    TestCodeMayBlock& operator=(const TestCodeMayBlock&) = delete;
};

} // namespace GuiThreadGuard
