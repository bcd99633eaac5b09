/*
 * Implements the out-of-line half of CompactString: reading the block address and 32-bit length
 * kept in the first 12 bytes, freeing that block, the general assignment path, and moves. Each
 * path that replaces a value builds the new bytes before release() frees the old block, because
 * the incoming text may point into it. A moved-from value is cleared to the empty in-place form,
 * so its destructor frees nothing.
 */
#include "DudiVed/Base/CompactString.h"

#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

namespace DudiVed {

namespace {
    // The block address fills bytes 0 to 7 and the length bytes 8 to 11; the assertion keeps a
    // pointer from running into the length.
    constexpr std::size_t addressAt = 0;
    constexpr std::size_t lengthAt = 8;
    static_assert(sizeof(char*) <= lengthAt);
} // namespace

const char* CompactString::block() const noexcept
{
    const char* address;
    // Read with memcpy because bytes_ is a char array; the result means something only while the
    // last byte marks inBlock.
    std::memcpy(&address, bytes_ + addressAt, sizeof address);
    return address;
}

std::size_t CompactString::storedSize() const noexcept
{
    std::uint32_t length;
    std::memcpy(&length, bytes_ + lengthAt, sizeof length);
    return length;
}

void CompactString::releaseBlock() noexcept
{
    // Frees the same count assignSlowly allocated: the length plus the NUL.
    std::allocator<char>().deallocate(const_cast<char*>(block()), storedSize() + 1);
}

void CompactString::assignSlowly(std::string_view text)
{
    if (text.size() <= inPlaceLimit) {
        // The text may lie in this one's own block.
        char copy[inPlaceLimit];
        // Skipped when empty, since an empty view's data pointer may be null and memcpy with null
        // is undefined even for zero bytes.
        if (!text.empty()) std::memcpy(copy, text.data(), text.size());
        release();
        if (!text.empty()) std::memcpy(bytes_, copy, text.size());
        bytes_[text.size()] = 0;
        bytes_[sizeAt] = static_cast<char>(text.size());
        return;
    }
    // The length must fit the 32-bit field; allocation comes before release, so a throw leaves the
    // old text in place.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
    const auto length = static_cast<std::uint32_t>(text.size());
    char* address = std::allocator<char>().allocate(std::size_t(length) + 1);
    std::memcpy(address, text.data(), length);
    address[length] = 0;
    release();
    std::memcpy(bytes_ + addressAt, &address, sizeof address);
    std::memcpy(bytes_ + lengthAt, &length, sizeof length);
    bytes_[sizeAt] = inBlock;
}

CompactString::CompactString(CompactString&& other) noexcept
{
    // Takes all 16 bytes, block address included; clearing the source leaves it empty in place, so
    // the block is freed only once.
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.clear();
}

CompactString& CompactString::operator=(const CompactString& other)
{
    // Copies through assign, which reuses the in-place bytes when both texts are short.
    if (this != &other) assign(other.view());
    return *this;
}

CompactString& CompactString::operator=(CompactString&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.clear();
    }
    return *this;
}

std::ostream& operator<<(std::ostream& stream, const CompactString& text) { return stream << text.view(); }

} // namespace DudiVed
