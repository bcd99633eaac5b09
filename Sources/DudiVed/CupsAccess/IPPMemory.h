// How a decoded IPP message holds its memory: the texts (IPPText), the one
// block a reply decodes into (IPPBlock) and the lists of attributes and
// values (IPPList). Every trick here serves the decoder's speed, which
// bench_ipp_decode measures against libcups's ippReadIO; each is listed with
// the figures it exists for and when it may go. Whoever changes one runs
// bench_ipp_decode with and without it, and the decoder's tests under
// ThreadSanitizer (scripts/test) as well as under AddressSanitizer.
//
// 1. One block per message (IPPBlock::make, IPPDecoder's counting pass): the
//    attributes, values and texts of a reply in one allocation instead of
//    several per attribute. For the hot and cold figures of Get-Printers (500
//    printers) and Get-Jobs (5,000 jobs), 0.03 to 0.05 of libcups: the 5,000
//    jobs took tens of thousands of small allocations, which glibc
//    consolidated and trimmed after every decode. Drop it when a decode into
//    ordinary vectors and strings is as fast on those figures.
// 2. Borrowed texts (IPPText::lend): a decoded name or value points into the
//    block; a copy or a move owns its bytes. For the same figures: no
//    allocation per text. Goes with 1.
// 3. Borrowed lists (IPPList::lend, appendLent): the elements of a decoded
//    list lie in the block; a list that changes, grows, is copied or moved
//    (other than a group's) takes them to the heap first. Goes with 1.
// 4. Dropping without destroying (IPPList's untouched mark,
//    IPPValue::endsTrivially): a decoded group that owns nothing and that no
//    one changed is freed with its block, not element by element; the mark
//    is read and set atomically, since threads may read one list at once as
//    they may a std::vector. For the hot figures, each of which frees what it
//    decoded, of Get-Jobs (5,000 to 100,000 jobs). Drop it when freeing
//    element by element costs nothing measurable there.
// 5. Mapped blocks (IPPBlock::mappedSize and on): mapped on their own in 2 MB
//    pages where the system has them, every page brought in by one call
//    (FreshPages::bringIn) rather than one fault each. For the first figures
//    of the large replies, where the pages a decode must get from the system
//    cost more than the decode: Get-Jobs (10,000 jobs) first 0.053 of
//    libcups with them, 0.20 without (the blocks from the heap, a load of 16
//    on 8 cores, December 2026). Drop it when the allocator gives large
//    blocks in large pages by itself (glibc's malloc.hugetlb tunable, once it
//    is on by default) and that figure stays.
// 6. Kept blocks (IPPBlock::keep): the last freed mapped block of each size
//    class stays for the next decode of its class, so a reply decoded again,
//    as every refresh and every jobs pane does, finds its pages there. For
//    the hot figure of Get-Jobs (100,000 jobs): 0.036 of libcups with them,
//    0.17 without (each block handed back when freed; same machine and load).
//    Drop it with 5, or when that figure stays without it.
// 7. Pages handed back lazily (IPPBlock::keptSize and on): of a kept block of
//    32 MB or more, all but the first 2 MB go back to the system unless it
//    needs them, so idle memory held for sure stays at 40 MB. Not for speed:
//    it bounds what 6 holds. Goes with 6.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace DudiVed {

struct IPPAttribute;
class IPPDecoder;

// The text of a name or string value; reads and compares like a
// std::string_view. A text made by the program owns a copy of its bytes. A
// text read by IPPDecoder points into the block its message was decoded into
// (see IPPBlock); copying it, or moving it anywhere, gives a text that owns
// its bytes, so no text ever reads memory that went away with its message.
class IPPText {
public:
    IPPText() noexcept = default;
    IPPText(std::string_view text) { assign(text); }
    IPPText(const std::string& text)
        : IPPText(std::string_view(text))
    {
    }
    IPPText(const char* text)
        : IPPText(std::string_view(text))
    {
    }
    IPPText(const IPPText& other)
        : IPPText(other.view())
    {
    }
    // Copies a borrowed text: only running out of memory, which ends the
    // program, can fail it.
    IPPText(IPPText&& other) noexcept { take(other); }
    IPPText& operator=(const IPPText& other)
    {
        IPPText copy(other);
        release();
        take(copy);
        return *this;
    }
    IPPText& operator=(IPPText&& other) noexcept
    {
        if (this != &other) {
            IPPText moved(std::move(other));
            release();
            take(moved);
        }
        return *this;
    }
    ~IPPText() { release(); }

    std::string_view view() const noexcept { return { data_, size_ }; }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return std::string(view()); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }

    friend bool operator==(const IPPText& text, std::string_view other) noexcept { return text.view() == other; }
    friend std::strong_ordering operator<=>(const IPPText& text, std::string_view other) noexcept
    {
        return text.view() <=> other;
    }
    friend std::string operator+(std::string left, const IPPText& right)
    {
        left += right.view();
        return left;
    }
    friend std::string operator+(const IPPText& left, std::string_view right)
    {
        std::string joined;
        joined.reserve(left.size() + right.size());
        joined += left.view();
        joined += right;
        return joined;
    }

private:
    friend class IPPDecoder;
    friend struct IPPValue;

    void assign(std::string_view text);
    void take(IPPText& other) noexcept
    {
        if (other.owned_) {
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            owned_ = std::exchange(other.owned_, false);
        } else if (other.size_ != 0) {
            assign(other.view());
        }
    }
    void release() noexcept
    {
        if (owned_) delete[] data_;
        data_ = nullptr;
        size_ = 0;
        owned_ = false;
    }
    // Points an empty text at bytes that outlive it.
    void lend(const char* data, std::uint32_t size) noexcept
    {
        data_ = data;
        size_ = size;
    }

    const char* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool owned_ = false;
};

// One allocation holding the attributes, values and texts of a decoded
// message, so that its memory is a few large blocks instead of several small
// ones per attribute. The attribute lists of the message's groups share it;
// the last of them frees it: a group moved out of the message keeps the whole
// block alive, a copy of it does not (IPPGroup::compactCopy).
class IPPBlock {
public:
    // A block of `bytes` bytes (aligned for any IPP type) with one reference.
    static IPPBlock* make(std::size_t bytes);
    std::byte* bytes() noexcept { return reinterpret_cast<std::byte*>(this) + headerSize; }
    void retain() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) free();
    }

    // Blocks from this size on are mapped from the system on their own, in
    // whole large pages (2 MB) where the system has them, and come in at once:
    // a fault per large page rather than per 4 KB page. Such a block takes at
    // most 2 MB more than its message needs.
    static constexpr std::size_t mappedSize = 512 * 1024;
    // The last freed mapped block of each size class (2 to 6 MB, 8 to 30,
    // 32 to 126, 128 MB and more) stays mapped for the next decode of its
    // class. Of one of this size or more, every page past its first 2 MB is
    // handed back to the system lazily: such pages serve the next decode
    // unless the system needs the memory first, and then it takes them
    // without writing them out. Idle memory held for sure is thus at most
    // 6 + 30 + 2 + 2 = 40 MB.
    static constexpr std::size_t keptSize = 32 * 1024 * 1024;

private:
    static constexpr std::size_t headerSize = alignof(std::max_align_t);
    explicit IPPBlock(std::size_t mapped) noexcept
        : mapped_(mapped)
    {
    }
    void free() noexcept;
    void keep() noexcept;
    // Where the pages of a mapped block of keptSize or more that are handed
    // back while it is kept begin: past its first large page.
    std::byte* handedBack() noexcept;

    std::atomic<std::size_t> references_ { 1 };
    // The length of the mapping, header included; 0 for a block on the heap.
    std::size_t mapped_ = 0;
};

// The values of an attribute (IPPValues) or the attributes of a group or
// collection (IPPAttributes), in order; used like a std::vector. A list made
// by the program keeps its elements on the heap. The lists of a decoded
// message borrow their elements from the message's IPPBlock: a group's list
// holds a reference to the block, and a list that does not (the values of an
// attribute, the members of a collection) moves its elements to the heap when
// it is moved, copied or grown. A decoded group's list that nothing has owned
// memory in, and that no one has had a non-const element of since the decode,
// goes without destroying its elements one by one: nothing in them needs
// freeing, and their memory goes with the block.
template <typename T> class IPPList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;
    using reference = T&;
    using const_reference = const T&;

    IPPList() noexcept = default;
    IPPList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    IPPList(const std::vector<T>& items) { assign(items.begin(), items.end()); }
    IPPList(std::vector<T>&& items)
    {
        reserve(items.size());
        for (auto& item : items)
            emplace_back(std::move(item));
    }
    IPPList(const IPPList& other) { assign(other.begin(), other.end()); }
    // Moving the elements of a borrowed list can only fail by running out of
    // memory, which ends the program.
    IPPList(IPPList&& other) noexcept { take(other); }
    IPPList& operator=(const IPPList& other)
    {
        if (this != &other) {
            IPPList copy(other);
            release();
            take(copy);
        }
        return *this;
    }
    IPPList& operator=(IPPList&& other) noexcept
    {
        if (this != &other) {
            IPPList moved(std::move(other));
            release();
            take(moved);
        }
        return *this;
    }
    ~IPPList() { release(); }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return touch(), data_; }
    const T* data() const noexcept { return data_; }
    iterator begin() noexcept { return touch(), data_; }
    iterator end() noexcept { return touch(), data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
    T& operator[](std::size_t i) { return touch(), data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& at(std::size_t i)
    {
        if (i >= size_) throw std::out_of_range("IPPList::at");
        return touch(), data_[i];
    }
    const T& at(std::size_t i) const
    {
        if (i >= size_) throw std::out_of_range("IPPList::at");
        return data_[i];
    }
    T& front() { return touch(), data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return touch(), data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }

    void reserve(std::size_t capacity)
    {
        if (isBorrowed())
            reallocate(std::max<std::size_t>(capacity, size_));
        else if (capacity > capacity_)
            reallocate(capacity);
    }
    void clear() noexcept { release(); }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Arguments> T& emplace_back(Arguments&&... arguments)
    {
        if (size_ == capacity_ || isBorrowed()) {
            // The arguments may refer to an element of this list.
            T item(std::forward<Arguments>(arguments)...);
            reserve(std::max<std::size_t>(4, std::size_t(size_) * 2));
            return *::new (static_cast<void*>(data_ + size_++)) T(std::move(item));
        }
        return *::new (static_cast<void*>(data_ + size_++)) T(std::forward<Arguments>(arguments)...);
    }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

private:
    friend class IPPDecoder;

    // The capacity of a list whose elements live in an IPPBlock; untouched
    // for a decoded group's list whose elements own nothing and that has
    // given out no non-const element since.
    static constexpr std::uint32_t borrowed = 0xFFFFFFFF;
    static constexpr std::uint32_t untouched = 0xFFFFFFFE;
    bool isBorrowed() const noexcept { return capacity_ >= untouched; }
    // Before an element can be changed. Threads may take elements of one
    // list at once, as of a std::vector, so the mark is read and written
    // atomically.
    void touch() noexcept
    {
        std::atomic_ref<std::uint32_t> capacity(capacity_);
        if (capacity.load(std::memory_order_relaxed) == untouched) capacity.store(borrowed, std::memory_order_relaxed);
    }
    void markUntouched() noexcept
    {
        if (capacity_ == borrowed) capacity_ = untouched;
    }
    struct NoBlock { };
    static constexpr bool keepsBlock = std::is_same_v<T, IPPAttribute>;

    template <typename Iterator> void assign(Iterator first, Iterator last)
    {
        reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first)
            emplace_back(*first);
    }

    void take(IPPList& other) noexcept
    {
        bool keptAlive = !other.isBorrowed();
        if constexpr (keepsBlock) keptAlive = keptAlive || other.block_ != nullptr;
        if (keptAlive) {
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            if constexpr (keepsBlock) block_ = std::exchange(other.block_, nullptr);
        } else if (other.size_ != 0) {
            data_ = std::allocator<T>().allocate(other.size_);
            std::uninitialized_move(other.begin(), other.end(), data_);
            size_ = capacity_ = other.size_;
        }
    }

    void release() noexcept
    {
        // Values that hold nothing to free (most of a decoded reply's) are
        // left as they are rather than destroyed one by one.
        for (T* item = data_; capacity_ != untouched && item != data_ + size_; ++item) {
            if constexpr (requires { item->endsTrivially(); }) {
                if (item->endsTrivially()) continue;
            }
            std::destroy_at(item);
        }
        if (!isBorrowed() && data_ != nullptr) std::allocator<T>().deallocate(data_, capacity_);
        if constexpr (keepsBlock) {
            if (block_ != nullptr) std::exchange(block_, nullptr)->release();
        }
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    // Moves the elements to the heap, with room for `capacity`.
    void reallocate(std::size_t capacity)
    {
        if (capacity >= untouched) throw std::length_error("IPPList too long");
        T* moved = capacity == 0 ? nullptr : std::allocator<T>().allocate(capacity);
        std::uninitialized_move(begin(), end(), moved);
        const std::uint32_t count = size_;
        release();
        data_ = moved;
        size_ = count;
        capacity_ = static_cast<std::uint32_t>(capacity);
    }

    // Makes an empty list append into a block, from `data` on; a group's list
    // also holds a reference to the block.
    void lend(T* data, IPPBlock* block) noexcept
    {
        data_ = data;
        capacity_ = borrowed;
        if constexpr (keepsBlock) {
            block_ = block;
            if (block != nullptr) block->retain();
        }
    }
    // Constructs the next element in the block.
    template <typename... Arguments> T& appendLent(Arguments&&... arguments)
    {
        T* item = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Arguments>(arguments)...);
        ++size_;
        return *item;
    }

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    [[no_unique_address]] std::conditional_t<keepsBlock, IPPBlock*, NoBlock> block_ {};
};

} // namespace DudiVed
