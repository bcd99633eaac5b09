// Folding the hashes of a value's parts into one, for the std::hash
// specialisations of the library's value types.
#pragma once

#include <cstddef>

namespace DudiVed {

// Mixes the hash of one more part into seed; the order of the parts counts.
constexpr void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

} // namespace DudiVed
