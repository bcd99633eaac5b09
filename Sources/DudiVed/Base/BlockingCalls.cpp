/*
 * Holds the observer in one atomic pointer, so any thread may install it or announce; with none
 * installed, announce does nothing.
 */
#include "DudiVed/Base/BlockingCalls.h"

#include <atomic>

namespace DudiVed::BlockingCalls {

namespace {
    std::atomic<Observer> installed { nullptr };
}

void setObserver(Observer observer) { installed.store(observer); }

void announce(const char* what)
{
    if (const Observer observer = installed.load()) observer(what);
}

} // namespace DudiVed::BlockingCalls
