// How much the heap holds, for tests that bound what a hostile input costs.
#pragma once

#include <cstddef>

namespace TestSupport {

// Bytes allocated on the heap right now.
std::size_t allocatedBytes();

} // namespace TestSupport
