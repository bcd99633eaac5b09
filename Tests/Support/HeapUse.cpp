#include "Support/HeapUse.h"

#include <algorithm>
#include <chrono>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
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

std::size_t HeapPeak::aboveStart() const
{
    const std::size_t now = allocatedBytes();
    return std::max(highest_.load(), now) - start_;
}

} // namespace TestSupport
