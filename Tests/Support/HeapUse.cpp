#include "Support/HeapUse.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc)(const volatile void*, std::size_t), void (*free)(const volatile void*));
#endif

namespace TestSupport {

std::size_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

HeapPeak::HeapPeak()
    : start_(allocatedBytes())
    , highest_(start_)
    , sampler_([this] {
        while (!stop_.load()) {
            const std::size_t now = allocatedBytes();
            std::size_t seen = highest_.load();
            while (now > seen && !highest_.compare_exchange_weak(seen, now)) { }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    })
{
}

HeapPeak::~HeapPeak()
{
    stop_ = true;
    sampler_.join();
}

namespace {

    // Bytes allocated so far on the threads that count, and whether this one
    // does.
    std::atomic<std::size_t> countedBytes { 0 };
    thread_local int countingHere = 0;

    [[maybe_unused]] void onAllocation(const volatile void*, std::size_t size)
    {
        if (countingHere > 0) countedBytes += size;
    }

    [[maybe_unused]] void onRelease(const volatile void*) { }

    bool installHooks()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onRelease) != 0;
        return installed;
#else
        return false;
#endif
    }

} // namespace

ThreadAllocations::ThreadAllocations()
    : start_(countedBytes.load())
{
    installHooks();
    ++countingHere;
}

ThreadAllocations::~ThreadAllocations() { --countingHere; }

bool ThreadAllocations::counts() { return installHooks(); }

std::size_t ThreadAllocations::bytes() const { return countedBytes.load() - start_; }

std::size_t HeapPeak::aboveStart() const
{
    const std::size_t now = allocatedBytes();
    return std::max(highest_.load(), now) - start_;
}

} // namespace TestSupport
