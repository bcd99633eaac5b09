#include "DudiVed/CupsAccess/IPPTypes.h"

#include "DudiVed/Base/FreshPages.h"
#include "DudiVed/Base/UTF8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace DudiVed {

namespace {

    template <class... F> struct Overloaded : F... {
        using F::operator()...;
    };
    template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

IPPTag IPPValue::tag() const
{
    return std::visit(Overloaded {
                          [](const Integer&) { return IPPTag::integer; },
                          [](const Boolean&) { return IPPTag::boolean; },
                          [](const Enumeration&) { return IPPTag::enumeration; },
                          [](const String& v) { return v.tag; },
                          [](const StringWithLanguage& v) { return v.tag; },
                          [](const OctetString&) { return IPPTag::octetString; },
                          [](const DateTime&) { return IPPTag::dateTime; },
                          [](const Resolution&) { return IPPTag::resolution; },
                          [](const Range&) { return IPPTag::rangeOfInteger; },
                          [](const Collection&) { return IPPTag::begCollection; },
                          [](const OutOfBand& v) { return v.tag; },
                          [](const Other& v) { return v.tag; },
                      },
        storage);
}

std::optional<std::string> IPPValue::stringValue() const
{
    if (const auto* s = as<String>()) return s->text;
    if (const auto* s = as<StringWithLanguage>()) return s->text;
    if (const auto* o = as<OctetString>()) {
        if (!UTF8::isValid(std::span<const std::uint8_t>(o->bytes))) return std::nullopt;
        return std::string(o->bytes.begin(), o->bytes.end());
    }
    return std::nullopt;
}

std::optional<std::int64_t> IPPValue::intValue() const
{
    if (const auto* i = as<Integer>()) return i->value;
    if (const auto* e = as<Enumeration>()) return e->value;
    return std::nullopt;
}

std::optional<bool> IPPValue::boolValue() const
{
    if (const auto* b = as<Boolean>()) return b->value;
    return std::nullopt;
}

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

IPPAttribute IPPAttribute::string(IPPText name, IPPTag tag, const std::vector<std::string>& texts)
{
    IPPValues values;
    values.reserve(texts.size());
    for (const auto& text : texts)
        values.emplace_back(IPPValue::String { tag, text });
    return IPPAttribute(std::move(name), std::move(values));
}

IPPAttribute IPPAttribute::boolean(IPPText name, bool value)
{
    return IPPAttribute(std::move(name), { IPPValue::boolean(value) });
}

const IPPAttribute* IPPGroup::operator[](std::string_view name) const
{
    for (const auto& attribute : attributes)
        if (attribute.name == name) return &attribute;
    return nullptr;
}

const IPPAttribute* IPPGroup::last(std::string_view name) const
{
    for (auto attribute = attributes.rbegin(); attribute != attributes.rend(); ++attribute)
        if (attribute->name == name) return &*attribute;
    return nullptr;
}

namespace {

    // What `read` gives for the attribute's first value; nothing without one.
    template <typename Read>
    auto firstValue(const IPPAttribute* attribute, Read read) -> decltype(read(attribute->values.front()))
    {
        if (attribute == nullptr || attribute->values.empty()) return std::nullopt;
        return read(attribute->values.front());
    }

    // What `read` gives for each of the attribute's values, where it gives one.
    template <typename T, typename Read> std::vector<T> everyValue(const IPPAttribute* attribute, Read read)
    {
        std::vector<T> kept;
        if (attribute == nullptr) return kept;
        kept.reserve(attribute->values.size());
        for (const auto& value : attribute->values)
            if (auto found = read(value)) kept.push_back(std::move(*found));
        return kept;
    }

} // namespace

std::optional<std::string> IPPGroup::string(std::string_view name) const
{
    return firstValue((*this)[name], [](const IPPValue& value) { return value.stringValue(); });
}

std::vector<std::string> IPPGroup::strings(std::string_view name) const
{
    return everyValue<std::string>((*this)[name], [](const IPPValue& value) { return value.stringValue(); });
}

std::optional<std::int64_t> IPPGroup::integer(std::string_view name) const
{
    return firstValue((*this)[name], [](const IPPValue& value) { return value.intValue(); });
}

std::vector<std::int64_t> IPPGroup::integers(std::string_view name) const
{
    return everyValue<std::int64_t>((*this)[name], [](const IPPValue& value) { return value.intValue(); });
}

std::optional<bool> IPPGroup::boolean(std::string_view name) const
{
    return firstValue((*this)[name], [](const IPPValue& value) { return value.boolValue(); });
}

const IPPGroup* IPPMessage::operationGroup() const
{
    for (const auto& group : groups)
        if (group.tag == IPPTag::operationAttributes) return &group;
    return nullptr;
}

// A copied list owns its elements and a copied text its bytes.
IPPGroup IPPGroup::compactCopy() const { return *this; }

std::vector<IPPGroup> IPPMessage::groupsWithTag(IPPTag tag) const&
{
    std::vector<IPPGroup> found;
    for (const auto& group : groups)
        if (group.tag == tag) found.push_back(group);
    return found;
}

std::vector<IPPGroup> IPPMessage::groupsWithTag(IPPTag tag) &&
{
    std::vector<IPPGroup> found;
    found.reserve(static_cast<std::size_t>(
        std::count_if(groups.begin(), groups.end(), [tag](const IPPGroup& group) { return group.tag == tag; })));
    for (auto& group : groups)
        if (group.tag == tag) found.push_back(std::move(group));
    return found;
}

} // namespace DudiVed
