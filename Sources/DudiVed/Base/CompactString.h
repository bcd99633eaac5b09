// A text held in 16 bytes: up to 14 bytes in place, a longer one in a block
// of its own. Half the size of a std::string, for values kept by the
// thousand (the choices of a PPD). Always followed by a NUL byte. Reads as a
// std::string_view; converts to a std::string where one is needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace DudiVed {

class CompactString {
public:
    // The longest text held in place.
    static constexpr std::size_t inPlaceLimit = 14;

    CompactString() noexcept { clear(); }
    explicit CompactString(std::string_view text)
    {
        clear();
        assign(text);
    }
    explicit CompactString(const std::string& text)
        : CompactString(std::string_view(text))
    {
    }
    explicit CompactString(const char* text)
        : CompactString(std::string_view(text))
    {
    }
    CompactString(const CompactString& other)
        : CompactString(other.view())
    {
    }
    CompactString(CompactString&& other) noexcept;
    CompactString& operator=(const CompactString& other);
    CompactString& operator=(CompactString&& other) noexcept;
    ~CompactString() { release(); }

    // Replaces the text.
    void assign(std::string_view text)
    {
        // A text in place cannot lie in this one's own block.
        if (text.size() <= inPlaceLimit && isInPlace()) {
            copyShort(text);
            bytes_[text.size()] = 0;
            bytes_[sizeAt] = static_cast<char>(text.size());
            return;
        }
        assignSlowly(text);
    }

    std::size_t size() const noexcept { return isInPlace() ? bytes_[sizeAt] : storedSize(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return isInPlace() ? bytes_ : block(); }
    const char* c_str() const noexcept { return data(); }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    char operator[](std::size_t i) const noexcept { return data()[i]; }
    std::string_view view() const noexcept { return { data(), size() }; }
    std::string str() const { return std::string(view()); }

    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const CompactString& a, const CompactString& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const CompactString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const CompactString& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const CompactString& a, const CompactString& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const CompactString& a, std::string_view b) noexcept
    {
        return a.view() <=> b;
    }
    friend std::string operator+(const CompactString& a, std::string_view b) { return a.str().append(b); }
    friend std::string operator+(std::string a, const CompactString& b) { return a.append(b.view()); }
    friend std::string operator+(const CompactString& a, const CompactString& b) { return a.str().append(b.view()); }
    friend std::ostream& operator<<(std::ostream& stream, const CompactString& text);

private:
    // In place: the text, a NUL byte and, in the last byte, the size. In a
    // block: its address, then its size, and the last byte says so.
    static constexpr std::size_t sizeAt = 15;
    static constexpr char inBlock = static_cast<char>(0xFF);

    bool isInPlace() const noexcept { return bytes_[sizeAt] != inBlock; }
    const char* block() const noexcept;
    std::size_t storedSize() const noexcept;
    void clear() noexcept
    {
        bytes_[0] = 0;
        bytes_[sizeAt] = 0;
    }
    void release() noexcept
    {
        if (!isInPlace()) releaseBlock();
    }
    void releaseBlock() noexcept;
    // Puts a text of up to inPlaceLimit bytes, which may lie in this one's
    // own bytes, at their start without a call: choices are made by the
    // thousand. Words of the text's start and end, which may overlap, are
    // read before any byte is written.
    void copyShort(std::string_view text) noexcept
    {
        const std::size_t size = text.size();
        if (size >= sizeof(std::uint64_t)) {
            moveEnds<std::uint64_t>(text.data(), size);
        } else if (size >= sizeof(std::uint32_t)) {
            moveEnds<std::uint32_t>(text.data(), size);
        } else {
            for (std::size_t i = 0; i < size; ++i)
                bytes_[i] = text[i];
        }
    }
    template <typename Word> void moveEnds(const char* from, std::size_t size) noexcept
    {
        Word words[2];
        std::memcpy(&words[0], from, sizeof(Word));
        std::memcpy(&words[1], from + size - sizeof(Word), sizeof(Word));
        std::memcpy(bytes_, &words[0], sizeof(Word));
        std::memcpy(bytes_ + size - sizeof(Word), &words[1], sizeof(Word));
    }
    void assignSlowly(std::string_view text);

    alignas(8) char bytes_[16];
};

} // namespace DudiVed

template <> struct std::hash<DudiVed::CompactString> {
    std::size_t operator()(const DudiVed::CompactString& text) const noexcept
    {
        return std::hash<std::string_view> {}(text.view());
    }
};
