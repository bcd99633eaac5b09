// How much the heap holds, for tests that bound what a hostile input costs.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

namespace TestSupport {

// Bytes allocated on the heap right now.
std::size_t allocatedBytes();

// The most the heap held above its level when this was made, sampled every
// millisecond on a thread of its own while it lives.
class HeapPeak {
public:
    HeapPeak();
    ~HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;
    // The highest level seen so far, less the level at the start.
    std::size_t aboveStart() const;

private:
    const std::size_t start_;
    std::atomic<std::size_t> highest_;
    std::atomic<bool> stop_ { false };
    std::thread sampler_;
};

// The bytes allocated on the thread that made it, while it lives: what that
// thread copies or builds, whatever other threads do meanwhile. Counted only
// under AddressSanitizer, whose allocator reports every allocation to a
// hook; elsewhere counts() is false and bytes() stays 0.
class ThreadAllocations {
public:
    ThreadAllocations();
    ~ThreadAllocations();
    ThreadAllocations(const ThreadAllocations&) = delete;
    ThreadAllocations& operator=(const ThreadAllocations&) = delete;
    static bool counts();
    std::size_t bytes() const;

private:
    std::size_t start_;
};

} // namespace TestSupport
