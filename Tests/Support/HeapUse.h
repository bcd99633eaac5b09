// How much the heap holds, for tests that bound what a hostile input costs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TestSupport {

// Bytes allocated on the heap right now.
std::size_t allocatedBytes();

// The most the heap held above its level when this was made. Every
// allocation and release is counted where it happens (by the sanitizer's
// allocation hooks, or without a sanitizer by the program's operator new and
// delete), so a peak shows however briefly it lasts. One at a time: a new
// one starts the count of the highest level afresh.
class HeapPeak {
public:
    HeapPeak();
    HeapPeak(const HeapPeak&) = delete;
    HeapPeak& operator=(const HeapPeak&) = delete;
    // The highest level since this was made, less the level then.
    std::size_t aboveStart() const;

private:
    std::int64_t start_;
};

} // namespace TestSupport
