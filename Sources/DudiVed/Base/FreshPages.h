// Asking the system for the pages of fresh memory at once.
#pragma once

#include <cstddef>

namespace DudiVed::FreshPages {

// Brings in every whole page inside the `size` bytes from `start` with one
// call, rather than one fault per page as each is first written: for a large
// block, the faults cost several times the writes. Best effort: on a system
// without the call the pages come in by faults, as before.
void bringIn(void* start, std::size_t size) noexcept;

} // namespace DudiVed::FreshPages
