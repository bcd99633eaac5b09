#include "DudiVed/Base/FreshPages.h"

#include <cstdint>
#include <sys/mman.h>

namespace DudiVed::FreshPages {

void bringIn(void* start, std::size_t size) noexcept
{
    constexpr std::size_t page = 4096;
    auto* block = static_cast<char*>(start);
    // The whole pages inside the block: from its first page boundary on.
    const std::size_t lead = (page - reinterpret_cast<std::uintptr_t>(block) % page) % page;
    if (size <= lead) return;
    const std::size_t length = (size - lead) & ~(page - 1);
#if defined(MADV_POPULATE_WRITE)
    if (length > 0) ::madvise(block + lead, length, MADV_POPULATE_WRITE);
#else
    (void)length;
#endif
}

} // namespace DudiVed::FreshPages
