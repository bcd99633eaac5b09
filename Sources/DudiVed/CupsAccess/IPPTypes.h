// The in-memory form of IPP messages: tags, values, attributes, groups and
// whole messages. Plain values; no input or output.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace DudiVed {

using Bytes = std::vector<std::uint8_t>;

// A point in time as carried by an IPP dateTime value (deci-second precision
// on the wire; milliseconds keep years up to 65535 representable).
using IPPDate = std::chrono::sys_time<std::chrono::milliseconds>;

struct IPPTag {
    std::uint8_t rawValue = 0;

    constexpr IPPTag() = default;
    constexpr explicit IPPTag(std::uint8_t raw)
        : rawValue(raw)
    {
    }

    constexpr bool isDelimiter() const { return rawValue < 0x10; }
    constexpr bool isOutOfBand() const { return (rawValue & 0xF0) == 0x10; }
    constexpr bool isCharacterString() const { return (rawValue & 0xE0) == 0x40; }

    friend constexpr bool operator==(IPPTag, IPPTag) = default;

    static const IPPTag operationAttributes;
    static const IPPTag jobAttributes;
    static const IPPTag endOfAttributes;
    static const IPPTag printerAttributes;
    static const IPPTag unsupportedAttributes;
    static const IPPTag subscriptionAttributes;
    static const IPPTag eventNotificationAttributes;
    static const IPPTag unsupported;
    static const IPPTag unknown;
    static const IPPTag noValue;
    static const IPPTag integer;
    static const IPPTag boolean;
    static const IPPTag enumeration;
    static const IPPTag octetString;
    static const IPPTag dateTime;
    static const IPPTag resolution;
    static const IPPTag rangeOfInteger;
    static const IPPTag begCollection;
    static const IPPTag textWithLanguage;
    static const IPPTag nameWithLanguage;
    static const IPPTag endCollection;
    static const IPPTag textWithoutLanguage;
    static const IPPTag nameWithoutLanguage;
    static const IPPTag keyword;
    static const IPPTag uri;
    static const IPPTag uriScheme;
    static const IPPTag charset;
    static const IPPTag naturalLanguage;
    static const IPPTag mimeMediaType;
    static const IPPTag memberAttrName;
    static const IPPTag extensionTag;
};

inline constexpr IPPTag IPPTag::operationAttributes { 0x01 };
inline constexpr IPPTag IPPTag::jobAttributes { 0x02 };
inline constexpr IPPTag IPPTag::endOfAttributes { 0x03 };
inline constexpr IPPTag IPPTag::printerAttributes { 0x04 };
inline constexpr IPPTag IPPTag::unsupportedAttributes { 0x05 };
inline constexpr IPPTag IPPTag::subscriptionAttributes { 0x06 };
inline constexpr IPPTag IPPTag::eventNotificationAttributes { 0x07 };
inline constexpr IPPTag IPPTag::unsupported { 0x10 };
inline constexpr IPPTag IPPTag::unknown { 0x12 };
inline constexpr IPPTag IPPTag::noValue { 0x13 };
inline constexpr IPPTag IPPTag::integer { 0x21 };
inline constexpr IPPTag IPPTag::boolean { 0x22 };
inline constexpr IPPTag IPPTag::enumeration { 0x23 };
inline constexpr IPPTag IPPTag::octetString { 0x30 };
inline constexpr IPPTag IPPTag::dateTime { 0x31 };
inline constexpr IPPTag IPPTag::resolution { 0x32 };
inline constexpr IPPTag IPPTag::rangeOfInteger { 0x33 };
inline constexpr IPPTag IPPTag::begCollection { 0x34 };
inline constexpr IPPTag IPPTag::textWithLanguage { 0x35 };
inline constexpr IPPTag IPPTag::nameWithLanguage { 0x36 };
inline constexpr IPPTag IPPTag::endCollection { 0x37 };
inline constexpr IPPTag IPPTag::textWithoutLanguage { 0x41 };
inline constexpr IPPTag IPPTag::nameWithoutLanguage { 0x42 };
inline constexpr IPPTag IPPTag::keyword { 0x44 };
inline constexpr IPPTag IPPTag::uri { 0x45 };
inline constexpr IPPTag IPPTag::uriScheme { 0x46 };
inline constexpr IPPTag IPPTag::charset { 0x47 };
inline constexpr IPPTag IPPTag::naturalLanguage { 0x48 };
inline constexpr IPPTag IPPTag::mimeMediaType { 0x49 };
inline constexpr IPPTag IPPTag::memberAttrName { 0x4A };
inline constexpr IPPTag IPPTag::extensionTag { 0x7F };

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

using IPPAttributes = IPPList<IPPAttribute>;

// One attribute value: a tagged union over the value cases of IPP.
struct IPPValue {
    struct Integer {
        std::int32_t value = 0;
    };
    struct Boolean {
        bool value = false;
    };
    struct Enumeration {
        std::int32_t value = 0;
    };
    struct String {
        IPPTag tag;
        IPPText text;
    };
    struct StringWithLanguage {
        IPPTag tag;
        IPPText language;
        IPPText text;
    };
    struct OctetString {
        Bytes bytes;
    };
    struct DateTime {
        IPPDate date;
    };
    struct Resolution {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint8_t units = 0;
    };
    struct Range {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
    };
    struct Collection {
        IPPAttributes members;
    };
    struct OutOfBand {
        IPPTag tag;
    };
    struct Other {
        IPPTag tag;
        Bytes bytes;
    };

    using Storage = std::variant<Integer, Boolean, Enumeration, String, StringWithLanguage, OctetString, DateTime,
        Resolution, Range, Collection, OutOfBand, Other>;
    Storage storage;

    // A value of one case, built in place: IPPValue(IPPValue::Integer { 5 }).
    template <typename Case>
    requires(!std::is_same_v<std::remove_cvref_t<Case>,
                 IPPValue> && std::is_constructible_v<Storage, Case&&>) explicit IPPValue(Case&& value)
        : storage(std::forward<Case>(value))
    {
    }

    // One factory per case. Defined below IPPAttribute, which a collection
    // holds and which must be complete where a value is made.
    static IPPValue integer(std::int32_t v);
    static IPPValue boolean(bool v);
    static IPPValue enumeration(std::int32_t v);
    static IPPValue string(IPPTag tag, IPPText text);
    static IPPValue stringWithLanguage(IPPTag tag, IPPText language, IPPText text);
    static IPPValue octetString(Bytes bytes);
    static IPPValue dateTime(IPPDate date);
    static IPPValue resolution(std::int32_t x, std::int32_t y, std::uint8_t units);
    static IPPValue range(std::int32_t lower, std::int32_t upper);
    static IPPValue collection(IPPAttributes members);
    static IPPValue outOfBand(IPPTag tag);
    static IPPValue other(IPPTag tag, Bytes bytes);

    // The tag this value is written with.
    IPPTag tag() const;
    // Text of string values, as the bytes came (a name need not be UTF-8), and
    // of octet strings that are valid UTF-8.
    std::optional<std::string> stringValue() const;
    // Integers and enumerations, widened with their sign.
    std::optional<std::int64_t> intValue() const;
    std::optional<bool> boolValue() const;

    template <typename T> const T* as() const { return std::get_if<T>(&storage); }
    template <typename T> bool is() const { return std::holds_alternative<T>(storage); }

    // Whether destroying the value would free nothing: a case without
    // memory of its own, or a string whose text is borrowed.
    bool endsTrivially() const noexcept
    {
        static constexpr auto trivialCases = []<std::size_t... I>(std::index_sequence<I...>)
        {
            return std::array<bool, sizeof...(I)> {
                std::is_trivially_destructible_v<std::variant_alternative_t<I, Storage>>...
            };
        }
        (std::make_index_sequence<std::variant_size_v<Storage>> {});
        const std::size_t index = storage.index();
        if (index < trivialCases.size() && trivialCases[index]) return true;
        const auto* string = std::get_if<String>(&storage);
        return string != nullptr && !string->text.owned_;
    }
};

// The values of one attribute, in order.
using IPPValues = IPPList<IPPValue>;

struct IPPAttribute {
    IPPText name;
    IPPValues values;

    IPPAttribute() = default;
    IPPAttribute(IPPText n, std::vector<IPPValue> v)
        : name(std::move(n))
        , values(std::move(v))
    {
    }
    IPPAttribute(IPPText n, IPPValues v)
        : name(std::move(n))
        , values(std::move(v))
    {
    }
    IPPAttribute(IPPText n, std::initializer_list<IPPValue> v)
        : name(std::move(n))
        , values(v)
    {
    }

    // One string value of the given tag per text.
    static IPPAttribute string(IPPText name, IPPTag tag, const std::vector<std::string>& texts);
    static IPPAttribute boolean(IPPText name, bool value);
};

inline IPPValue IPPValue::integer(std::int32_t v) { return IPPValue(Integer { v }); }
inline IPPValue IPPValue::boolean(bool v) { return IPPValue(Boolean { v }); }
inline IPPValue IPPValue::enumeration(std::int32_t v) { return IPPValue(Enumeration { v }); }
inline IPPValue IPPValue::string(IPPTag tag, IPPText text) { return IPPValue(String { tag, std::move(text) }); }
inline IPPValue IPPValue::stringWithLanguage(IPPTag tag, IPPText language, IPPText text)
{
    return IPPValue(StringWithLanguage { tag, std::move(language), std::move(text) });
}
inline IPPValue IPPValue::octetString(Bytes bytes) { return IPPValue(OctetString { std::move(bytes) }); }
inline IPPValue IPPValue::dateTime(IPPDate date) { return IPPValue(DateTime { date }); }
inline IPPValue IPPValue::resolution(std::int32_t x, std::int32_t y, std::uint8_t units)
{
    return IPPValue(Resolution { x, y, units });
}
inline IPPValue IPPValue::range(std::int32_t lower, std::int32_t upper) { return IPPValue(Range { lower, upper }); }
inline IPPValue IPPValue::collection(IPPAttributes members) { return IPPValue(Collection { std::move(members) }); }
inline IPPValue IPPValue::outOfBand(IPPTag tag) { return IPPValue(OutOfBand { tag }); }
inline IPPValue IPPValue::other(IPPTag tag, Bytes bytes) { return IPPValue(Other { tag, std::move(bytes) }); }

// An attribute group. Every lookup reads the first attribute of the name only.
struct IPPGroup {
    IPPTag tag;
    IPPAttributes attributes;

    // A copy that owns all of its memory. A group of a decoded reply, and
    // every group moved out of it, shares the reply's one IPPBlock and keeps
    // all of it alive (see IPPDecoder::decode); a caller that keeps one group
    // of a large reply keeps this copy instead and lets the reply go.
    IPPGroup compactCopy() const;

    // The first attribute of that name, or null.
    const IPPAttribute* operator[](std::string_view name) const;
    // The last attribute of that name, or null. cupsd reports a default set
    // with lpadmin (sides-default, output-bin-default) and then again as the
    // queue's PPD sets it; a job gets the last one.
    const IPPAttribute* last(std::string_view name) const;
    std::optional<std::string> string(std::string_view name) const;
    std::vector<std::string> strings(std::string_view name) const;
    std::optional<std::int64_t> integer(std::string_view name) const;
    std::vector<std::int64_t> integers(std::string_view name) const;
    std::optional<bool> boolean(std::string_view name) const;
};

struct IPPMessage {
    std::uint8_t versionMajor = 2;
    std::uint8_t versionMinor = 0;
    std::uint16_t code = 0;
    std::int32_t requestID = 1;
    std::vector<IPPGroup> groups;
    Bytes data;

    IPPMessage() = default;
    explicit IPPMessage(std::uint16_t c)
        : code(c)
    {
    }

    const IPPGroup* operationGroup() const;
    // Every group with the tag, in message order. On a message about to go
    // away (a decoded reply), the groups are moved out instead of copied.
    std::vector<IPPGroup> groupsWithTag(IPPTag tag) const&;
    std::vector<IPPGroup> groupsWithTag(IPPTag tag) &&;
    bool isSuccess() const { return code < 0x0100; }
};

namespace IPPOperation {
    inline constexpr std::uint16_t cancelJob = 0x0008;
    inline constexpr std::uint16_t getJobAttributes = 0x0009;
    inline constexpr std::uint16_t getJobs = 0x000A;
    inline constexpr std::uint16_t getPrinterAttributes = 0x000B;
    inline constexpr std::uint16_t pausePrinter = 0x0010;
    inline constexpr std::uint16_t resumePrinter = 0x0011;
    inline constexpr std::uint16_t createPrinterSubscriptions = 0x0016;
    inline constexpr std::uint16_t cancelSubscription = 0x001B;
    inline constexpr std::uint16_t getNotifications = 0x001C;
    inline constexpr std::uint16_t cancelJobs = 0x0038;
    inline constexpr std::uint16_t cupsGetDefault = 0x4001;
    inline constexpr std::uint16_t cupsGetPrinters = 0x4002;
    inline constexpr std::uint16_t cupsAcceptJobs = 0x4008;
    inline constexpr std::uint16_t cupsRejectJobs = 0x4009;
    inline constexpr std::uint16_t cupsMoveJob = 0x400D;
} // namespace IPPOperation

// The values of printer-state.
namespace PrinterState {
    inline constexpr std::int32_t idle = 3;
    inline constexpr std::int32_t processing = 4;
    inline constexpr std::int32_t stopped = 5;
} // namespace PrinterState

// The values of job-state.
namespace JobState {
    inline constexpr std::int32_t pending = 3;
    inline constexpr std::int32_t held = 4;
    inline constexpr std::int32_t processing = 5;
    inline constexpr std::int32_t stopped = 6;
    inline constexpr std::int32_t canceled = 7;
    inline constexpr std::int32_t aborted = 8;
    inline constexpr std::int32_t completed = 9;
} // namespace JobState

} // namespace DudiVed

template <> struct std::hash<DudiVed::IPPTag> {
    std::size_t operator()(DudiVed::IPPTag tag) const noexcept { return tag.rawValue; }
};
