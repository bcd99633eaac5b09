#include "DudiVed/CupsAccess/IPPMemory.h"

#include "DudiVed/Base/FreshPages.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sys/mman.h>

namespace DudiVed {

void IPPText::assign(std::string_view text)
{
    if (text.empty()) return;
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("IPPText too long");
    auto* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    data_ = copy;
    size_ = static_cast<std::uint32_t>(text.size());
    owned_ = true;
}

namespace {

    constexpr std::size_t largePage = 2 * 1024 * 1024;

    // The mapped block given back last in each size class, kept for the
    // next one of its class: lengths of 2 to 6 MB, 8 to 30 MB, 32 to 126 MB
    // and 128 MB or more. Within a class a block is less than four times
    // another, so a kept block never serves a message far smaller than it.
    std::array<std::atomic<IPPBlock*>, 4> keptBlocks {};

    std::atomic<IPPBlock*>& keptBlock(std::size_t length)
    {
        std::size_t sizeClass = 0;
        for (std::size_t pages = length / largePage; pages >= 4 && sizeClass + 1 < keptBlocks.size(); pages /= 4)
            ++sizeClass;
        return keptBlocks[sizeClass];
    }

    // A mapping of `length` bytes (a multiple of the large page) that starts
    // on a large page, its pages all present; null when the system has no
    // memory left.
    void* mapLarge(std::size_t length)
    {
        constexpr int protection = PROT_READ | PROT_WRITE;
        constexpr int flags = MAP_PRIVATE | MAP_ANONYMOUS;
        // The system mostly places a mapping of whole large pages on one;
        // otherwise it is mapped a large page longer and trimmed to start on
        // one.
        void* mapping = ::mmap(nullptr, length, protection, flags, -1, 0);
        if (mapping == MAP_FAILED) return nullptr;
        auto* memory = static_cast<char*>(mapping);
        if (const auto offset = reinterpret_cast<std::uintptr_t>(memory) % largePage; offset != 0) {
            ::munmap(mapping, length);
            mapping = ::mmap(nullptr, length + largePage, protection, flags, -1, 0);
            if (mapping == MAP_FAILED) return nullptr;
            auto* start = static_cast<char*>(mapping);
            const auto misalignment = reinterpret_cast<std::uintptr_t>(start) % largePage;
            memory = misalignment == 0 ? start : start + (largePage - misalignment);
            if (memory > start) ::munmap(start, static_cast<std::size_t>(memory - start));
            char* end = start + length + largePage;
            if (end > memory + length) ::munmap(memory + length, static_cast<std::size_t>(end - memory - length));
        }
        // Large pages mean a fault and a page-table entry per 2 MB instead of
        // per 4 KB; both are only advice, and the pages come in either way.
        ::madvise(memory, length, MADV_HUGEPAGE);
        FreshPages::bringIn(memory, length);
        return memory;
    }

} // namespace

IPPBlock* IPPBlock::make(std::size_t bytes)
{
    if (headerSize + bytes < mappedSize) return ::new (::operator new(headerSize + bytes)) IPPBlock(0);
    const std::size_t length = (headerSize + bytes + largePage - 1) & ~(largePage - 1);
    // The kept block of the class serves when it is long enough; its pages
    // are already there. Otherwise it stays kept.
    if (IPPBlock* kept = keptBlock(length).exchange(nullptr, std::memory_order_acquire)) {
        if (kept->mapped_ >= length) {
            // Of the pages handed back, those the system took meanwhile come
            // in again, as far as this message needs them.
            if (kept->mapped_ >= keptSize) FreshPages::bringIn(kept->handedBack(), length - largePage);
            kept->references_.store(1, std::memory_order_relaxed);
            return kept;
        }
        kept->keep();
    }
    void* memory = mapLarge(length);
    if (memory == nullptr) throw std::bad_alloc();
    return ::new (memory) IPPBlock(length);
}

void IPPBlock::free() noexcept
{
    if (mapped_ == 0) {
        this->~IPPBlock();
        return ::operator delete(static_cast<void*>(this));
    }
    if (mapped_ >= keptSize) ::madvise(handedBack(), mapped_ - largePage, MADV_FREE);
    keep();
}

void IPPBlock::keep() noexcept
{
    // Kept in place of the block of its class kept before, which goes back
    // to the system.
    if (IPPBlock* previous = keptBlock(mapped_).exchange(this, std::memory_order_acq_rel))
        ::munmap(previous, previous->mapped_);
}

std::byte* IPPBlock::handedBack() noexcept { return reinterpret_cast<std::byte*>(this) + largePage; }

} // namespace DudiVed
