#include "DudiVed/Drivers/PPD.h"

#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/HashCombine.h"
#include "DudiVed/Base/NumberText.h"
#include "DudiVed/Base/PPDEncoding.h"
#include "DudiVed/Base/RegularFile.h"
#include "DudiVed/Base/TarnelError.h"
#include "DudiVed/Base/UTF8.h"
#include "DudiVed/CupsAccess/CupsTools.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DudiVed {

namespace {

    using Iterator = const char*;

    // ---------------------------------------------------------------------------
    // Characters

    // Lines end at line feed, carriage return, or both in that order; other
    // control characters and Unicode separators stand inside a line.
    inline std::size_t breakLength(Iterator p, Iterator end)
    {
        if (*p == '\n') return 1;
        if (*p == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
        return 0;
    }

    // Eight bytes from p, in memory order, as one number.
    inline std::uint64_t loadWord(Iterator p)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    // The eight bytes of a text from `from` on (zeros past its end) as a
    // number that orders as the bytes do.
    inline std::uint64_t orderedWord(std::string_view text, std::size_t from)
    {
        const auto bigEndian = [](std::uint64_t word) {
            if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(word);
            return word;
        };
        if (text.size() >= from + 8) return bigEndian(loadWord(text.data() + from));
        if (text.size() > 8 && from == 8) {
            // The last eight bytes, of which those before `from` shift out.
            return bigEndian(loadWord(text.data() + text.size() - 8)) << (8 * (16 - text.size()));
        }
        std::uint64_t word = 0;
        for (std::size_t i = from; i < text.size(); ++i)
            word |= std::uint64_t(static_cast<unsigned char>(text[i])) << (56 - 8 * (i - from));
        return word;
    }

    constexpr std::uint64_t lowBits = 0x0101010101010101ULL;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;

    // The high bit of a byte is set for bytes below n (1 to 128). Only the
    // lowest set bit is sure to mark a byte that is below n: a byte above it
    // may be marked by a borrow.
    inline std::uint64_t bytesBelow(std::uint64_t word, std::uint64_t n)
    {
        return (word - n * lowBits) & ~word & highBits;
    }

    // As bytesBelow, for the bytes equal to c.
    inline std::uint64_t bytesEqual(std::uint64_t word, char c)
    {
        return bytesBelow(word ^ (static_cast<unsigned char>(c) * lowBits), 1);
    }

#if defined(__SSE2__)
    // One bit for each of sixteen bytes from p, set for the bytes equal to
    // one of `bytes`.
    template <char... bytes> inline unsigned bytesAmong(Iterator p)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i equal = (_mm_cmpeq_epi8(block, _mm_set1_epi8(bytes)) | ...);
        return static_cast<unsigned>(_mm_movemask_epi8(equal));
    }

    // As bytesAmong, for the bytes up to a space and the bytes equal to one
    // of `bytes`.
    template <char... bytes> inline unsigned blanksAnd(Iterator p)
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(' ')), block);
        return static_cast<unsigned>(_mm_movemask_epi8((low | ... | _mm_cmpeq_epi8(block, _mm_set1_epi8(bytes)))));
    }
#endif

    // The bytes that the scans look for. Each kind tells whether a byte is one
    // (`found`), marks at least the bytes of a word that are, the lowest of
    // them exactly (`marks`), and marks exactly those of sixteen bytes from a
    // place (`block`).
    struct ColonOrBreak {
        static bool found(char c) { return c == ':' || c == '\n' || c == '\r'; }
        static std::uint64_t marks(std::uint64_t word) { return bytesBelow(word, 0x0E) | bytesEqual(word, ':'); }
#if defined(__SSE2__)
        static unsigned block(Iterator p) { return bytesAmong<':', '\n', '\r'>(p); }
#endif
    };

    // A space, a control character or a colon.
    struct BlankOrColon {
        static bool found(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ':'; }
        static std::uint64_t marks(std::uint64_t word) { return bytesBelow(word, 0x21) | bytesEqual(word, ':'); }
#if defined(__SSE2__)
        static unsigned block(Iterator p) { return blanksAnd<':'>(p); }
#endif
    };

    struct Break {
        static bool found(char c) { return c == '\n' || c == '\r'; }
        // Only bytes below 0x0E can be a line feed or a carriage return.
        static std::uint64_t marks(std::uint64_t word) { return bytesBelow(word, 0x0E); }
#if defined(__SSE2__)
        static unsigned block(Iterator p) { return bytesAmong<'\n', '\r'>(p); }
#endif
    };

    // The first byte at or after p of the kind, or end.
    template <typename Kind> inline Iterator scan(Iterator p, Iterator end)
    {
#if defined(__SSE2__)
        while (end - p >= 16) {
            if (const unsigned marked = Kind::block(p)) return p + std::countr_zero(marked);
            p += 16;
        }
#endif
        while (end - p >= 8) {
            const std::uint64_t marked = Kind::marks(loadWord(p));
            if (!marked) {
                p += 8;
                continue;
            }
            p += std::countr_zero(marked) / 8;
            if (Kind::found(*p)) return p;
            ++p;
        }
        for (; p < end; ++p)
            if (Kind::found(*p)) return p;
        return end;
    }

    struct SpaceOrTab {
        static bool found(char c) { return c == ' ' || c == '\t'; }
        static std::uint64_t marks(std::uint64_t word) { return bytesEqual(word, ' ') | bytesEqual(word, '\t'); }
#if defined(__SSE2__)
        static unsigned block(Iterator p) { return bytesAmong<' ', '\t'>(p); }
#endif
    };

    // The first colon, line feed or carriage return at or after p, or end.
    inline Iterator findColonOrBreak(Iterator p, Iterator end) { return scan<ColonOrBreak>(p, end); }

    // The first byte at or after p that is a space, a control character or a
    // colon, or end.
    inline Iterator findBlankOrColon(Iterator p, Iterator end) { return scan<BlankOrColon>(p, end); }

    // The first line break at or after p, or end; `length` gets its length.
    inline Iterator findBreak(Iterator p, Iterator end, std::size_t& length)
    {
        p = scan<Break>(p, end);
        length = p == end ? 0 : breakLength(p, end);
        return p;
    }

    // A view of the bytes from first up to last.
    inline std::string_view between(Iterator first, Iterator last)
    {
        return { first, static_cast<std::size_t>(last - first) };
    }

    // The rest of a trim whose ends hold bytes of multi-byte sequences.
    [[gnu::noinline]] std::string_view trimUnicode(std::string_view text)
    {
        return UTF8::trimmed(text, UTF8::isSpaceOrTab);
    }

    // Without tabs and Unicode spaces at either end; line breaks other than
    // the two that end lines stay.
    [[gnu::always_inline]] inline std::string_view trim(std::string_view text)
    {
        Iterator first = text.data();
        Iterator last = first + text.size();
        while (first < last && (*first == ' ' || *first == '\t'))
            ++first;
        while (last > first && (last[-1] == ' ' || last[-1] == '\t'))
            --last;
        // Only a byte of a multi-byte sequence can begin a Unicode space.
        if (first == last || (static_cast<unsigned char>(*first) < 0x80 && static_cast<unsigned char>(last[-1]) < 0x80))
            return between(first, last);
        return trimUnicode(between(first, last));
    }

    // The blanks that end a keyword, as libcups reads them: space, tab,
    // vertical tab and form feed.
    constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

    // The main keyword and the spec of a keyword part: blanks at the start are
    // skipped, the main keyword runs to the next blank and the spec is the rest
    // after that blank (empty when there is none). False when there is no main
    // keyword.
    inline bool splitKeywordPart(std::string_view part, std::string_view& mainKeyword, std::string_view& spec)
    {
        Iterator at = part.data();
        const Iterator last = at + part.size();
        while (at < last && isBlank(*at))
            ++at;
        spec = {};
        if (at == last) return false;
        const Iterator start = at;
        // Every blank is a control character or a space.
        while (at < last && (static_cast<unsigned char>(*at) > ' ' || !isBlank(*at)))
            ++at;
        mainKeyword = between(start, at);
        if (at + 1 < last) spec = between(at + 1, last);
        return true;
    }

    // The first words of `value` (as many as `words` holds), separated by
    // runs of bytes for which `blank` is true; the number of words found.
    template <std::size_t size, typename Blank>
    std::size_t splitWords(std::string_view value, std::array<std::string_view, size>& words, Blank blank)
    {
        std::size_t count = 0;
        std::size_t i = 0;
        while (i < value.size() && count < size) {
            while (i < value.size() && blank(value[i]))
                ++i;
            if (i == value.size()) break;
            const std::size_t start = i;
            while (i < value.size() && !blank(value[i]))
                ++i;
            words[count++] = value.substr(start, i - start);
        }
        return count;
    }

    // A text split once at a separator: leading separators are skipped, the
    // first piece runs to the next separator, the second is the rest after it
    // and is there only when it is not empty.
    struct Pieces {
        std::string_view first;
        std::string_view second;
        bool hasSecond = false;
    };

    // False when nothing is left after the leading separators.
    inline bool splitOnce(std::string_view text, char separator, Pieces& pieces)
    {
        Iterator start = text.data();
        const Iterator last = start + text.size();
        while (start < last && *start == separator)
            ++start;
        pieces = {};
        if (start == last) return false;
        const auto* at = static_cast<Iterator>(std::memchr(start, separator, static_cast<std::size_t>(last - start)));
        if (!at) {
            pieces.first = between(start, last);
            return true;
        }
        pieces.first = between(start, at);
        if (at + 1 < last) {
            pieces.second = between(at + 1, last);
            pieces.hasSecond = true;
        }
        return true;
    }

    // Name and translation text of "name/translation"; the translation text
    // is there only when something follows the "/".
    struct SplitText {
        std::string_view name;
        std::string_view text;
        bool hasText = false;
    };

    inline SplitText splitText(std::string_view text)
    {
        Pieces pieces;
        SplitText result;
        if (!splitOnce(text, '/', pieces)) return result;
        result.name = trim(pieces.first);
        if (pieces.hasSecond) {
            result.text = trim(pieces.second);
            result.hasText = true;
        }
        return result;
    }

    // The name and translation text of a spec. libcups ends the name at the
    // first blank; a spec with more than blanks between its name and the "/"
    // gives it nothing to read, so the line is not used.
    inline bool containsBlank(std::string_view text)
    {
        for (const char c : text)
            if (static_cast<unsigned char>(c) <= ' ' && isBlank(c)) return true;
        return false;
    }

    // False when the line is not used.
    [[gnu::noinline]] bool splitUnusualSpec(std::string_view spec, SplitText& split)
    {
        split = splitText(spec);
        return !containsBlank(split.name);
    }

    // Where a plain keyword ends: the first byte at or after p, before last,
    // that is a space, a control character, a "/" or not ASCII; else last.
    // The bytes up to `readable` may be read.
    inline Iterator keywordEnd(Iterator p, Iterator last, Iterator readable)
    {
#if defined(__SSE2__)
        while (p < last && readable - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Read as signed, the bytes that are not ASCII are below zero.
            const __m128i marked
                = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8('!')), _mm_cmpeq_epi8(block, _mm_set1_epi8('/')));
            if (const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(marked)))
                return std::min(p + std::countr_zero(found), last);
            p += 16;
        }
        if (p >= last) return last;
#else
        (void)readable;
#endif
        while (p<last&& static_cast<unsigned char>(*p)> ' ' && static_cast<unsigned char>(*p) < 0x80 && *p != '/')
            ++p;
        return p;
    }

    inline bool splitSpec(std::string_view spec, SplitText& split, Iterator readable)
    {
        // Most specs are a plain ASCII keyword, then a "/" and a translation
        // text, or nothing.
        const Iterator first = spec.data();
        const Iterator last = first + spec.size();
        const Iterator at = keywordEnd(first, last, readable);
        if (at == first || (at < last && *at != '/')) return splitUnusualSpec(spec, split);
        split.name = between(first, at);
        split.hasText = at + 1 < last;
        split.text = split.hasText ? trim(between(at + 1, last)) : std::string_view();
        return true;
    }

    // Without every double quote at the start and at the end.
    inline std::string_view unquote(std::string_view text)
    {
        while (!text.empty() && text.front() == '"')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        return text;
    }

    // Equal texts; with a constant word, the comparison is made in place.
    inline bool equals(std::string_view text, std::string_view word)
    {
        return text.size() == word.size() && std::memcmp(text.data(), word.data(), word.size()) == 0;
    }

    // Equal texts, where neither is a constant: the keywords of most lines
    // are 8 to 16 bytes long, and are compared as their first and last eight
    // bytes without a call.
    inline bool sameText(std::string_view a, std::string_view b)
    {
        const std::size_t size = a.size();
        if (size != b.size()) return false;
        // An empty text may point nowhere.
        if (size == 0) return true;
        if (size < 8 || size > 16) return std::memcmp(a.data(), b.data(), size) == 0;
        const std::size_t last = size - 8;
        return loadWord(a.data()) == loadWord(b.data()) && loadWord(a.data() + last) == loadWord(b.data() + last);
    }

    inline bool startsWith(std::string_view text, std::string_view prefix)
    {
        return text.size() >= prefix.size() && text.front() == prefix.front()
            && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
    }

    // Whether a translation text holds hex bytes (PPDEncoding::hasHex), where
    // the bytes up to `readable` may be read. Most texts are short and hold
    // no "<" at all, which one look at sixteen bytes tells without a call.
    inline bool holdsHex(std::string_view text, Iterator readable)
    {
        // An empty text may point nowhere.
        if (text.empty()) return false;
#if defined(__SSE2__)
        const Iterator p = text.data();
        if (text.size() <= 16 && readable - p >= 16) {
            const unsigned inside = (1U << text.size()) - 1;
            if (!(bytesAmong<'<'>(p) & inside)) return false;
        }
#else
        (void)readable;
#endif
        return PPDEncoding::hasHex(text);
    }

    std::string_view standardText(std::string_view keyword)
    {
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> table { {
            { "PageSize", "Media Size" },
            { "MediaType", "Media Type" },
            { "InputSlot", "Media Source" },
            { "ColorModel", "Output Mode" },
            { "Resolution", "Resolution" },
        } };
        for (const auto& [key, text] : table)
            if (key == keyword) return text;
        return keyword;
    }

    std::string typeWord(const std::string& type)
    {
        if (type == "int") return "INTEGER";
        std::string upper = type;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper;
    }

    // The constraint of the value of a UIConstraints or NonUIConstraints
    // line, "*Option1 [Choice1] *Option2 [Choice2]" with the words separated
    // by any blanks; nothing when the line names no two options.
    std::optional<PPD::Constraint> constraintIn(std::string_view value)
    {
        std::array<std::string_view, 4> words;
        std::size_t count = 0;
        Iterator p = value.data();
        const Iterator end = p + value.size();
        while (count < words.size()) {
            while (p < end && SpaceOrTab::found(*p))
                ++p;
            if (p == end) break;
            const Iterator start = p;
            p = scan<SpaceOrTab>(p, end);
            words[count++] = between(start, p);
        }
        if (count < 2 || words[0].size() < 2 || words[0].front() != '*') return std::nullopt;
        std::size_t next = 1;
        const std::string_view choice1 = words[next].front() != '*' ? words[next++] : std::string_view();
        if (next >= count || words[next].size() < 2 || words[next].front() != '*') return std::nullopt;
        const std::string_view choice2
            = next + 1 < count && words[next + 1].front() != '*' ? words[next + 1] : std::string_view();
        return PPD::Constraint { words[0].substr(1), choice1, words[next].substr(1), choice2 };
    }

    // Whether constraintIn finds a constraint in `value`, where the bytes up
    // to `readable` may be read. Files hold thousands of constraint lines,
    // nearly all shorter than 64 bytes: those are judged from bit masks of
    // their blanks and asterisks, without a branch per word.
    inline bool holdsConstraint(std::string_view value, Iterator readable)
    {
#if defined(__SSE2__)
        constexpr std::size_t span = 64;
        const Iterator p = value.data();
        if (value.size() <= span && readable - p >= static_cast<std::ptrdiff_t>(span)) {
            std::uint64_t blanks = 0;
            std::uint64_t stars = 0;
            for (std::size_t block = 0; block < span / 16; ++block) {
                blanks |= std::uint64_t(SpaceOrTab::block(p + 16 * block)) << (16 * block);
                stars |= std::uint64_t(bytesAmong<'*'>(p + 16 * block)) << (16 * block);
            }
            const std::uint64_t inside = value.size() == span ? ~0ULL : (1ULL << value.size()) - 1;
            const std::uint64_t word = ~blanks & inside;
            stars &= word;
            std::uint64_t starts = word & ~(word << 1);
            // An option word: an asterisk and at least one more byte.
            const auto optionAt = [&](unsigned at) { return ((stars >> at) & 1) && ((word >> at) & 3) == 3; };
            if (!starts || !optionAt(static_cast<unsigned>(std::countr_zero(starts)))) return false;
            starts &= starts - 1;
            if (!starts) return false;
            unsigned at = static_cast<unsigned>(std::countr_zero(starts));
            // The first option's choice is there when the second word is no
            // option word; the second option follows it.
            if (!((stars >> at) & 1)) {
                starts &= starts - 1;
                if (!starts) return false;
                at = static_cast<unsigned>(std::countr_zero(starts));
            }
            return optionAt(at);
        }
#else
        (void)readable;
#endif
        return constraintIn(value).has_value();
    }

    // Ascending by order, equal orders in their order before. An option has
    // a few parameters: they are sorted in place, without the buffer that
    // std::stable_sort asks for.
    void sortByOrder(std::vector<PPD::CustomParameter>& list)
    {
        const auto byOrder
            = [](const PPD::CustomParameter& a, const PPD::CustomParameter& b) { return a.order < b.order; };
        if (list.size() > 16) return std::stable_sort(list.begin(), list.end(), byOrder);
        for (auto at = list.begin(); at != list.end(); ++at)
            std::rotate(std::upper_bound(list.begin(), at, *at, byOrder), at, at + 1);
    }

    // ---------------------------------------------------------------------------
    // The parser

    // A list that grows by blocks of a fixed size and keeps them when it is
    // cleared: an entry never moves, and a list of hundreds of entries costs
    // no more memory than they take, rather than a series of ever larger
    // copies.
    template <typename Entry> class BlockList {
    public:
        std::size_t size() const { return size_; }
        Entry& operator[](std::size_t i) { return blocks_[i / perBlock][i % perBlock]; }
        const Entry& operator[](std::size_t i) const { return blocks_[i / perBlock][i % perBlock]; }
        Entry& push_back(const Entry& entry)
        {
            if (size_ == blocks_.size() * perBlock)
                blocks_.push_back(std::make_unique_for_overwrite<Entry[]>(perBlock));
            Entry& added = (*this)[size_++];
            added = entry;
            return added;
        }
        void clear() { size_ = 0; }

    private:
        static constexpr std::size_t perBlock = 128;
        std::vector<std::unique_ptr<Entry[]>> blocks_;
        std::size_t size_ = 0;
    };

    // Copies of texts that must outlive the piece of the file they were read
    // from, packed into a few blocks that stay where they are.
    class KeptTexts {
    public:
        std::string_view copy(std::string_view text)
        {
            if (text.empty()) return {};
            char* at = room(text.size());
            std::memcpy(at, text.data(), text.size());
            return { at, text.size() };
        }

    private:
        static constexpr std::size_t blockSize = 1024;

        char* room(std::size_t size)
        {
            if (size > left_) {
                // A text too large for a block of the usual size gets a block
                // of its own; the current block goes on taking small ones.
                if (size > blockSize / 4)
                    return blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(size)).get();
                next_ = blocks_.emplace_back(std::make_unique_for_overwrite<char[]>(blockSize)).get();
                left_ = blockSize;
            }
            char* at = next_;
            next_ += size;
            left_ -= size;
            return at;
        }

        std::vector<std::unique_ptr<char[]>> blocks_;
        char* next_ = nullptr;
        std::size_t left_ = 0;
    };

    // Texts to texts in a flat table that doubles as it fills up: no
    // allocation per entry, as files with hundreds of options give as many
    // defaults to look up.
    class TextTable {
    public:
        // The value of a key, or null.
        std::string_view* find(std::string_view key)
        {
            if (slots_.empty()) return nullptr;
            Slot& slot = slots_[at(key)];
            return slot.used ? &slot.value : nullptr;
        }
        // Adds a key that is not there.
        void add(std::string_view key, std::string_view value)
        {
            if (2 * (count_ + 1) > slots_.size()) grow();
            slots_[at(key)] = { key, value, true };
            ++count_;
        }

    private:
        struct Slot {
            std::string_view key;
            std::string_view value;
            bool used = false;
        };

        static std::size_t hash(std::string_view key)
        {
            std::uint64_t mixed = key.size();
            if (key.size() >= sizeof(std::uint64_t)) {
                mixed ^= loadWord(key.data()) * 0x9E3779B97F4A7C15ULL;
                mixed ^= loadWord(key.data() + key.size() - 8) * 0xC2B2AE3D27D4EB4FULL;
            } else {
                for (const char c : key)
                    mixed = mixed * 31 + static_cast<unsigned char>(c);
                mixed *= 0x9E3779B97F4A7C15ULL;
            }
            return static_cast<std::size_t>(mixed ^ (mixed >> 29));
        }
        // The slot of the key, or the free one where it goes.
        std::size_t at(std::string_view key) const
        {
            const std::size_t mask = slots_.size() - 1;
            std::size_t i = hash(key) & mask;
            while (slots_[i].used && !sameText(slots_[i].key, key))
                i = (i + 1) & mask;
            return i;
        }
        void grow()
        {
            std::vector<Slot> old
                = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, 2 * slots_.size())));
            for (const Slot& slot : old)
                if (slot.used) slots_[at(slot.key)] = slot;
        }

        std::vector<Slot> slots_;
        std::size_t count_ = 0;
    };

    struct Parser {
        Parser(std::vector<PPD::Option>& options, std::vector<PPD::FilterLine>& filterLines,
            std::vector<PPD::FinishingLine>& finishingLines, std::vector<PPD::Constraints::Entry>& constraints)
            : options(options)
            , filterLines(filterLines)
            , finishingLines(finishingLines)
            , constraints(constraints)
        {
        }

        std::vector<PPD::Option>& options;
        // The keyword and value of the lines that may give an attribute, the
        // first line of each keyword before any other.
        BlockList<std::pair<std::string_view, std::string_view>> attributeLines;
        std::size_t compactAttributesAt = 4096;
        // A keyword of attributeLines in each of a few places, picked by its
        // length and last byte: files repeat a few keywords on hundreds of
        // lines.
        std::array<std::string_view, 64> seenKeywords;
        // Read in pieces: the keywords of attributeLines.
        std::unordered_set<std::string_view> keptAttributeKeywords;
        std::vector<PPD::FilterLine>& filterLines;
        std::vector<PPD::FinishingLine>& finishingLines;
        std::vector<PPD::Constraints::Entry>& constraints;
        // Where PaperDimension and ImageableArea lines go.
        std::vector<PPD::TextPairs::Pair> paperDimensions;
        std::vector<PPD::TextPairs::Pair> imageableAreas;
        // Where the text begins, from which constraint words are counted,
        // and where it ends.
        Iterator textStart = nullptr;
        Iterator textEnd = nullptr;
        // Set when the text comes in pieces, each gone once the next one is
        // read: what outlives its piece is then kept in `keptTexts`, and the
        // values of the constraint lines in `constraintValues`.
        std::string* constraintValues = nullptr;
        KeptTexts keptTexts;
        // The size of the file the pieces come from, as it was opened.
        std::size_t fileSize = 0;
        // Inside a value that began on an earlier line with a double quote.
        bool quoted = false;
        // Whether the innermost open group is the top-level group named
        // InstallableOptions; one entry per entry of groupStack.
        std::vector<bool> installableStack;

        // The path in force after each open group. Options opened among the
        // same groups share one text, so each option costs the same however
        // deep the groups nest.
        std::vector<PPD::GroupPath> groupStack;
        std::optional<PPD::Option> open;
        // The keyword of the open option; empty when none is open.
        std::string_view openKeyword;
        // The last Default line's value of each keyword.
        TextTable defaults;
        std::unordered_set<std::string_view> customSet;
        bool seenUIConstraints = false;
        bool seenNonUIConstraints = false;
        // The ParamCustom lines of each keyword, in file order until the
        // first option with that keyword takes them, sorted; later options
        // with the keyword copy them from that one.
        struct Parameters {
            std::vector<PPD::CustomParameter> list;
            const std::vector<PPD::CustomParameter>* taken = nullptr;
        };
        std::unordered_map<std::string_view, Parameters> parameters;
        // The character set of hex bytes in translation strings: ISO Latin-1
        // until a *LanguageEncoding line names another, as in libcups.
        PPDEncoding::Charset charset = PPDEncoding::Charset::isoLatin1;
        // The choices of the open option, gathered as views into the text and
        // stored when it closes, each in a list of its final size.
        // Held in few bytes, as an option may have hundreds of them.
        struct PendingChoice {
            // Set in textSize for a text with hex bytes, whose other bits
            // are then its index into decodedTexts. Lines are far shorter.
            static constexpr std::uint32_t decodedMark = 1U << 31;

            const char* keywordStart;
            const char* textStart;
            std::uint32_t keywordSize;
            std::uint32_t textSize;

            std::string_view keyword() const { return { keywordStart, keywordSize }; }
            bool isDecoded() const { return textSize & decodedMark; }
            std::string_view text() const { return { textStart, isDecoded() ? 0 : textSize }; }
        };
        BlockList<PendingChoice> pendingChoices;
        // How many of them lie in `keptTexts` rather than in the text.
        std::size_t choicesKept = 0;
        std::vector<std::string> decodedTexts;

        // The most room made ahead for constraint lines read in pieces.
        static constexpr std::size_t maximumReservation = 4 * 1024 * 1024;

        // A view of `text` that lasts as long as the parser.
        std::string_view keep(std::string_view text)
        {
            if (!constraintValues) return text;
            return keptTexts.copy(text);
        }

        // A translation string with its hex bytes decoded.
        std::string translation(std::string_view text) const
        {
            if (!holdsHex(text, textEnd)) return std::string(text);
            return PPDEncoding::decodeHex(text, charset);
        }

        void pushGroup(std::string_view text, std::string_view keyword)
        {
            installableStack.push_back(groupStack.empty() && ASCII::equalIgnoringCase(keyword, "InstallableOptions"));
            const std::string name = translation(text);
            if (groupStack.empty()) {
                groupStack.emplace_back(name);
                return;
            }
            const std::string& parent = groupStack.back();
            if (parent.size() + 3 + name.size() > PPD::maximumGroupPath) {
                groupStack.push_back(groupStack.back());
                return;
            }
            std::string path;
            path.reserve(parent.size() + 3 + name.size());
            path.append(parent).append(" / ").append(name);
            groupStack.emplace_back(std::move(path));
        }

        void popGroup()
        {
            if (!groupStack.empty()) groupStack.pop_back();
            if (!installableStack.empty()) installableStack.pop_back();
        }

        void readConstraint(std::string_view value)
        {
            // Places are held in 32 bits, far beyond the largest file read.
            const auto at
                = constraintValues ? constraintValues->size() : static_cast<std::size_t>(value.data() - textStart);
            if (at + value.size() > std::numeric_limits<std::uint32_t>::max()) return;
            if (!holdsConstraint(value, textEnd)) return;
            if (constraintValues) {
                // Room for them all at the first: a file with thousands of
                // them would otherwise copy them into fresh memory again at
                // every growth. Room not written to costs no memory.
                if (constraints.empty()) {
                    constraintValues->reserve(std::min(fileSize, maximumReservation));
                    constraints.reserve(std::min(fileSize, maximumReservation) / 24);
                }
                constraintValues->append(value);
            }
            constraints.push_back({ static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(value.size()) });
        }

        void setAttribute(std::string_view keyword, std::string_view value)
        {
            // Only the first line of a keyword gives its attribute. A keyword
            // seen lately is known without a search; read in pieces, a line
            // whose keyword came before is not kept at all.
            std::string_view& seen = seenKeywords[(keyword.size() * 31 + static_cast<unsigned char>(keyword.back()))
                % seenKeywords.size()];
            if (sameText(seen, keyword)) return;
            if (constraintValues) {
                if (keptAttributeKeywords.contains(keyword)) return;
                keyword = keep(keyword);
                keptAttributeKeywords.insert(keyword);
                value = keep(value);
            }
            seen = keyword;
            attributeLines.push_back({ keyword, value });
            // The other lines are dropped now and then, so that a file of the
            // same few lines over and over keeps no more than twice as many
            // as it has keywords.
            if (attributeLines.size() == compactAttributesAt) {
                const auto firstLines = attributesInOrder();
                attributeLines.clear();
                for (const auto& line : firstLines)
                    attributeLines.push_back(line);
                compactAttributesAt = std::max(compactAttributesAt, 2 * firstLines.size());
            }
        }

        // The attributes in keyword order: of the lines of each keyword, the
        // first.
        std::vector<std::pair<std::string_view, std::string_view>> attributesInOrder() const
        {
            // Most keywords differ in their first sixteen bytes, which are
            // compared as two numbers.
            struct Key {
                std::uint64_t head;
                std::uint64_t next;
                std::size_t line;
            };
            std::vector<Key> keys;
            keys.reserve(attributeLines.size());
            for (std::size_t line = 0; line < attributeLines.size(); ++line) {
                const std::string_view keyword = attributeLines[line].first;
                keys.push_back({ orderedWord(keyword, 0), orderedWord(keyword, 8), line });
            }
            std::sort(keys.begin(), keys.end(), [this](const Key& a, const Key& b) {
                if (a.head != b.head) return a.head < b.head;
                if (a.next != b.next) return a.next < b.next;
                const int order = attributeLines[a.line].first.compare(attributeLines[b.line].first);
                return order != 0 ? order < 0 : a.line < b.line;
            });
            const auto repeats = [&](std::size_t i) {
                return i > 0 && keys[i].head == keys[i - 1].head && keys[i].next == keys[i - 1].next
                    && attributeLines[keys[i].line].first == attributeLines[keys[i - 1].line].first;
            };
            std::size_t count = 0;
            for (std::size_t i = 0; i < keys.size(); ++i)
                count += repeats(i) ? 0 : 1;
            std::vector<std::pair<std::string_view, std::string_view>> ordered;
            ordered.reserve(count);
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (!repeats(i)) ordered.push_back(attributeLines[keys[i].line]);
            return ordered;
        }

        void openOption(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            spec = trim(spec);
            while (!spec.empty() && spec.front() == '*')
                spec.remove_prefix(1);
            Pieces pieces;
            // A spec without a keyword is ignored; an option already open stays open.
            if (!splitOnce(spec, '/', pieces)) return;
            // The keyword ends at a blank, and only blanks may stand between it
            // and the "/"; libcups opens no option otherwise.
            std::string_view keyword = pieces.first;
            while (!keyword.empty() && isBlank(keyword.back()))
                keyword.remove_suffix(1);
            if (keyword.empty() || containsBlank(keyword)) return;
            dropOption();
            PPD::Option& option = open.emplace(std::string(keyword),
                pieces.hasSecond ? translation(pieces.second) : std::string(standardText(keyword)));
            openKeyword = option.keyword;
            if (!groupStack.empty()) option.group = groupStack.back();
            option.isInstallable = !installableStack.empty() && installableStack.back();
            option.uiType = PPD::uiType(value).value_or(PPD::UIType::unknown);
            option.isJCL = equals(mainKeyword, "JCLOpenUI");
        }

        void dropOption()
        {
            open.reset();
            openKeyword = {};
            pendingChoices.clear();
            choicesKept = 0;
            decodedTexts.clear();
        }

        void addChoice(const SplitText& split)
        {
            const std::string_view text = split.hasText ? split.text : split.name;
            PendingChoice& choice = pendingChoices.push_back(PendingChoice { split.name.data(), text.data(),
                static_cast<std::uint32_t>(split.name.size()), static_cast<std::uint32_t>(text.size()) });
            if (split.hasText && holdsHex(split.text, textEnd)) {
                choice.textSize = PendingChoice::decodedMark | static_cast<std::uint32_t>(decodedTexts.size());
                decodedTexts.push_back(PPDEncoding::decodeHex(split.text, charset));
            }
        }

        void closeOption()
        {
            if (!open) return;
            // A PageRegion option never reaches the options: its choices are
            // not stored.
            if (openKeyword == "PageRegion") return dropOption();
            PPD::Option& option = *open;
            // Each choice is built in its place, in a list of its final size.
            option.choiceList.reserve(pendingChoices.size());
            for (std::size_t i = 0; i < pendingChoices.size(); ++i) {
                const PendingChoice& pending = pendingChoices[i];
                option.choiceList.emplace_back(pending.keyword(),
                    pending.isDecoded() ? std::string_view(decodedTexts[pending.textSize & ~PendingChoice::decodedMark])
                                        : pending.text());
            }
            options.push_back(std::move(option));
            dropOption();
        }

        // Before the piece of text they lie in goes: copies the texts of the
        // open option's choices gathered since the last copy into one block
        // of their own, so that they are still stored at once, in a list of
        // its final size, when the option closes.
        void keepChoices()
        {
            for (std::size_t i = choicesKept; i < pendingChoices.size(); ++i) {
                PendingChoice& choice = pendingChoices[i];
                const bool textIsKeyword = choice.textStart == choice.keywordStart;
                choice.keywordStart = keptTexts.copy(choice.keyword()).data();
                if (textIsKeyword) {
                    choice.textStart = choice.keywordStart;
                } else if (!choice.isDecoded()) {
                    choice.textStart = keptTexts.copy(choice.text()).data();
                }
            }
            choicesKept = pendingChoices.size();
        }

        void readParameter(std::string_view mainKeyword, const SplitText& split, std::string_view value)
        {
            std::array<std::string_view, 4> words;
            const std::size_t count = splitWords(value, words, isBlank);
            if (count < 2) return;
            const std::optional<std::int64_t> order = NumberText::integer(words[0]);
            if (!order) return;
            PPD::CustomParameter parameter;
            parameter.name = split.name;
            parameter.text = split.hasText ? translation(split.text) : std::string(split.name);
            parameter.order = *order;
            parameter.type = words[1];
            if (count > 2) parameter.minimum = words[2];
            if (count > 3) parameter.maximum = words[3];
            const std::string_view keyword = mainKeyword.substr(11);
            auto found = parameters.find(keyword);
            if (found == parameters.end()) found = parameters.try_emplace(keep(keyword)).first;
            found->second.list.push_back(std::move(parameter));
        }

        // A line of the structure of groups and options: true when the main
        // keyword is one, whatever the rest of the line.
        [[gnu::noinline]] bool handleStructure(
            std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            switch (mainKeyword.front()) {
            case 'O':
                if (equals(mainKeyword, "OpenGroup") || equals(mainKeyword, "OpenSubGroup")) {
                    const SplitText split = splitText(value);
                    pushGroup(split.hasText ? split.text : split.name, split.name);
                    return true;
                }
                if (equals(mainKeyword, "OpenUI")) {
                    if (!spec.empty()) openOption(mainKeyword, spec, value);
                    return true;
                }
                return false;
            case 'C':
                if (equals(mainKeyword, "CloseGroup") || equals(mainKeyword, "CloseSubGroup")) {
                    popGroup();
                    return true;
                }
                if (equals(mainKeyword, "CloseUI")) {
                    closeOption();
                    return true;
                }
                return false;
            case 'J':
                if (equals(mainKeyword, "JCLOpenUI")) {
                    if (!spec.empty()) openOption(mainKeyword, spec, value);
                    return true;
                }
                if (equals(mainKeyword, "JCLCloseUI")) {
                    closeOption();
                    return true;
                }
                return false;
            default:
                return false;
            }
        }

        // A line without a spec.
        [[gnu::noinline]] void handleValue(std::string_view mainKeyword, std::string_view value)
        {
            if (startsWith(mainKeyword, "Default")) {
                const std::string_view keyword = mainKeyword.substr(7);
                if (std::string_view* last = defaults.find(keyword)) {
                    *last = keep(value);
                } else {
                    defaults.add(keep(keyword), keep(value));
                }
                return;
            }
            if (equals(mainKeyword, "UIConstraints") || equals(mainKeyword, "NonUIConstraints")) {
                readConstraint(value);
                // Only the first line of each is an attribute; files hold
                // thousands of the others.
                bool& seen = mainKeyword.front() == 'U' ? seenUIConstraints : seenNonUIConstraints;
                if (!seen) setAttribute(mainKeyword, unquote(value));
                seen = true;
                return;
            }
            if (equals(mainKeyword, "LanguageEncoding")) charset = PPDEncoding::named(value);
            if (equals(mainKeyword, "cupsFilter") || equals(mainKeyword, "cupsFilter2")) {
                const std::string_view filter = unquote(value);
                filterLines.push_back({ std::string(mainKeyword), std::string(filter) });
                setAttribute(mainKeyword, filter);
                return;
            }
            setAttribute(mainKeyword, unquote(value));
        }

        // A line with a spec that is not of the structure.
        [[gnu::noinline]] void handleSpec(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            if (equals(mainKeyword, "cupsIPPFinishings")) {
                const std::string_view number = trim(spec.substr(0, spec.find('/')));
                finishingLines.push_back({ std::string(number), std::string(unquote(value)) });
                return;
            }
            if (equals(mainKeyword, "PaperDimension") || equals(mainKeyword, "ImageableArea")) {
                const std::string_view size = trim(spec.substr(0, spec.find('/')));
                auto& lines = mainKeyword.front() == 'P' ? paperDimensions : imageableAreas;
                lines.emplace_back(keep(size), keep(unquote(value)));
                return;
            }
            const bool parameter = startsWith(mainKeyword, "ParamCustom");
            const bool custom = !parameter && startsWith(mainKeyword, "Custom");
            if (!parameter && !custom) return;
            SplitText split;
            if (!splitSpec(spec, split, textEnd)) return;
            if (parameter) return readParameter(mainKeyword, split, value);
            if (equals(split.name, "True") && !customSet.contains(mainKeyword.substr(6)))
                customSet.insert(keep(mainKeyword.substr(6)));
        }

        // Lines of the structure, lines without a spec and the rare lines of
        // custom values are handled out of line, so that the common lines (a
        // choice of the open option, a spec line that no rule takes) stay in
        // the loop over the lines.
        void handle(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            const char first = mainKeyword.front();
            if ((first == 'O' || first == 'C' || first == 'J') && handleStructure(mainKeyword, spec, value)) return;
            if (spec.empty()) return handleValue(mainKeyword, value);
            // A choice of the open option, the most common line. Inside the
            // option Custom1Available, "*Custom1Available True" is one of its
            // choices, not a custom marker for "1Available".
            if (open && sameText(mainKeyword, openKeyword) && !startsWith(mainKeyword, "ParamCustom")) {
                if (equals(openKeyword, "PageRegion")) return;
                SplitText split;
                if (splitSpec(spec, split, textEnd)) addChoice(split);
                return;
            }
            if (first == 'P' || first == 'C' || first == 'c' || first == 'I') handleSpec(mainKeyword, spec, value);
        }

        // Parses whole lines: the whole text, or a piece of it that ends with
        // a line break (or at the end of the text).
        void parse(std::string_view text)
        {
            textStart = text.data();
            textEnd = text.data() + text.size();
            Iterator p = text.data();
            const Iterator end = p + text.size();
            while (p < end) {
                if (quoted) {
                    // Every line up to and including the next one holding a double
                    // quote is skipped.
                    const auto* quote = static_cast<Iterator>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                    if (!quote) return;
                    std::size_t length;
                    const Iterator lineEnd = findBreak(quote, end, length);
                    p = lineEnd + length;
                    quoted = false;
                    continue;
                }
                std::size_t length;
                const Iterator lineStart = p;
                if (*lineStart != '*' || (end - lineStart > 1 && lineStart[1] == '%')) {
                    p = findBreak(p, end, length);
                    p += length;
                    continue;
                }
                // One scan finds the end of the main keyword (the first blank)
                // and the colon that ends the keyword part.
                const Iterator keywordStart = lineStart + 1;
                Iterator mainEnd = nullptr;
                Iterator colon = findBlankOrColon(keywordStart, end);
                while (colon != end && *colon != ':' && *colon != '\n' && *colon != '\r') {
                    if (isBlank(*colon)) {
                        mainEnd = colon;
                        colon = findColonOrBreak(colon + 1, end);
                        break;
                    }
                    colon = findBlankOrColon(colon + 1, end);
                }
                if (colon == end || *colon != ':') {
                    p = colon == end ? end : colon + breakLength(colon, end);
                    continue;
                }
                const Iterator lineEnd = findBreak(colon + 1, end, length);
                p = lineEnd + length;

                const std::string_view value = trim(between(colon + 1, lineEnd));
                // A value that begins and ends with a quote ends on its line.
                if (!value.empty() && value.front() == '"' && (value.size() == 1 || value.back() != '"')
                    && !std::memchr(value.data() + 1, '"', value.size() - 1))
                    quoted = true;

                std::string_view mainKeyword;
                std::string_view spec;
                if (colon == keywordStart) continue;
                if (mainEnd != keywordStart) {
                    mainKeyword = between(keywordStart, mainEnd ? mainEnd : colon);
                    if (mainEnd && colon - mainEnd > 1) spec = between(mainEnd + 1, colon);
                } else if (!splitKeywordPart(between(keywordStart, colon), mainKeyword, spec)) {
                    // A keyword part of blanks only names nothing.
                    continue;
                }
                handle(mainKeyword, spec, value);
            }
        }

        void finish(std::vector<std::string>& groups)
        {
            closeOption();
            // Each shared path text is looked at once, not once per option.
            std::unordered_set<const std::string*> seenPaths;
            std::unordered_set<std::string_view> seenGroups;
            for (PPD::Option& option : options) {
                if (const auto* found = defaults.find(option.keyword)) option.defaultChoice = std::string(*found);
                const std::string& group = option.group;
                if (seenPaths.insert(&group).second && seenGroups.insert(group).second) groups.push_back(group);
                if (!customSet.contains(option.keyword)) continue;

                if (const auto found = parameters.find(option.keyword); found != parameters.end()) {
                    Parameters& given = found->second;
                    if (given.taken) {
                        option.customParameters = *given.taken;
                    } else {
                        sortByOrder(given.list);
                        option.customParameters = std::move(given.list);
                        given.taken = &option.customParameters;
                    }
                }
                const auto& list = option.customParameters;
                if (option.keyword == "PageSize") {
                    option.customChoice = std::string(PPD::customPrefix) + "WIDTHxHEIGHT";
                } else if (list.size() == 1) {
                    option.customChoice = std::string(PPD::customPrefix) + typeWord(list.front().type);
                } else if (list.size() > 1) {
                    std::string choice = "{";
                    for (std::size_t i = 0; i < list.size(); ++i) {
                        if (i) choice += ' ';
                        choice += list[i].name;
                        choice += '=';
                        choice += typeWord(list[i].type);
                    }
                    choice += '}';
                    option.customChoice = std::move(choice);
                }
            }
        }
    };

    // How many constraint lines the text can hold, to size their list once:
    // files with thousands of them would otherwise build it several times
    // over, each time in fresh memory. Bounded, so that a file of nothing but
    // such words is not given a list many times its own size.
    std::size_t constraintLinesAtMost(std::string_view text)
    {
        constexpr std::size_t most = 65536;
        // In both keywords, and its first letter is rare in other lines.
        constexpr std::string_view word = "UIConstraints:";
        std::size_t count = 0;
        for (std::size_t at = text.find(word); at != std::string_view::npos && count < most;
             at = text.find(word, at + word.size()))
            ++count;
        return count;
    }

    // ---------------------------------------------------------------------------
    // Files

    std::string sizeLimitText() { return std::to_string(PPD::maximumFileSize / (1024 * 1024)) + " MB"; }

    [[noreturn]] void failToRead(const std::string& path, RegularFile::Failure failure)
    {
        switch (failure) {
        case RegularFile::Failure::notRegular:
            throw TarnelError::failed("can’t read " + path + ": not a regular file");
        case RegularFile::Failure::tooLarge:
            throw TarnelError::failed("can’t read " + path + ": larger than " + sizeLimitText());
        case RegularFile::Failure::unreadable:
            break;
        }
        throw TarnelError::failed("can’t read " + path);
    }

    std::string readFile(const std::string& path)
    {
        auto content = RegularFile::read(path, PPD::maximumFileSize);
        if (auto* bytes = std::get_if<std::string>(&content)) return std::move(*bytes);
        failToRead(path, std::get<RegularFile::Failure>(content));
    }

    bool isGzip(std::string_view content)
    {
        return content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0x1F
            && static_cast<unsigned char>(content[1]) == 0x8B;
    }

    // Where the whole lines of `bytes` end: after the last line break, or 0.
    // A carriage return at the very end may be the first half of a break
    // whose line feed is still to come, so it waits for the next piece.
    std::size_t wholeLines(std::string_view bytes)
    {
        std::size_t end = bytes.size();
        if (end > 0 && bytes[end - 1] == '\r') --end;
        while (end > 0 && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
            --end;
        return end;
    }

} // namespace

// ---------------------------------------------------------------------------

PPD::GroupPath::GroupPath()
{
    static const auto general = std::make_shared<const std::string>(generalGroup);
    text_ = general;
}

PPD::GroupPath::GroupPath(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text)))
{
}

std::ostream& operator<<(std::ostream& stream, const PPD::GroupPath& path) { return stream << path.str(); }

std::string_view PPD::rawValue(UIType type)
{
    switch (type) {
    case UIType::pickOne:
        return "PickOne";
    case UIType::pickMany:
        return "PickMany";
    case UIType::boolean:
        return "Boolean";
    case UIType::unknown:
        break;
    }
    return "unknown";
}

std::optional<PPD::UIType> PPD::uiType(std::string_view raw)
{
    if (raw == "PickOne") return UIType::pickOne;
    if (raw == "PickMany") return UIType::pickMany;
    if (raw == "Boolean") return UIType::boolean;
    if (raw == "unknown") return UIType::unknown;
    return std::nullopt;
}

PPD::PPD(std::string_view text)
{
    parse(text);
    if (!constraints_.empty()) keepConstraintLines(text);
}

PPD::PPD(std::shared_ptr<const std::string> text)
{
    parse(*text);
    if (!constraints_.empty()) constraints_.text_ = std::move(text);
}

void PPD::parse(std::string_view text)
{
    constraints_.entries_.reserve(constraintLinesAtMost(text));
    Parser parser(options_, filterLines_, finishingLines_, constraints_.entries_);
    parser.parse(text);
    parser.finish(groups_);
    attributes_.assign(parser.attributesInOrder());
    paperDimensions_.assign(parser.paperDimensions);
    imageableAreas_.assign(parser.imageableAreas);
}

bool PPD::parseFile(int file, std::size_t size)
{
    // A piece this size stays in the processor's cache while it is parsed,
    // and a large file costs no more fresh memory than a small one.
    constexpr std::size_t pieceSize = 16 * 1024;
    // A small file is read whole into a piece of its size; one whose size
    // says nothing (0, as for files the system makes up) still gets a page.
    constexpr std::size_t smallestPiece = 4096;
    std::size_t capacity = std::max(std::min(size + 1, pieceSize), smallestPiece);
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    auto constraintValues = std::make_shared<std::string>();
    Parser parser(options_, filterLines_, finishingLines_, constraints_.entries_);
    parser.constraintValues = constraintValues.get();
    parser.fileSize = size;
    // Bytes of an unfinished line carried over from the last piece, and
    // every byte read so far.
    std::size_t carried = 0;
    std::size_t total = 0;
    bool started = false;
    for (;;) {
        if (carried == capacity) {
            // A line longer than the buffer: it grows to hold it.
            capacity = std::min(capacity * 2, maximumFileSize + 1);
            auto larger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(larger.get(), buffer.get(), carried);
            buffer = std::move(larger);
        }
        const auto n = RegularFile::readSome(file, buffer.get() + carried, capacity - carried);
        if (!n) return false;
        total += *n;
        if (total > maximumFileSize) return false;
        const std::size_t filled = carried + *n;
        const bool atEnd = *n == 0;
        const std::string_view bytes(buffer.get(), filled);
        if (!started && (filled >= 2 || atEnd)) {
            if (isGzip(bytes)) return false;
            started = true;
        }
        const std::size_t lines = atEnd ? filled : wholeLines(bytes);
        // Text that needs decoding is read whole, as text() reads it.
        if (!UTF8::isValid(bytes.substr(0, lines))) return false;
        parser.parse(bytes.substr(0, lines));
        if (atEnd) break;
        parser.keepChoices();
        carried = filled - lines;
        std::memmove(buffer.get(), buffer.get() + lines, carried);
    }
    parser.finish(groups_);
    attributes_.assign(parser.attributesInOrder());
    paperDimensions_.assign(parser.paperDimensions);
    imageableAreas_.assign(parser.imageableAreas);
    if (!constraints_.empty()) constraints_.text_ = std::move(constraintValues);
    return true;
}

// Copies the constraint lines out of a text that is not kept, into one block
// of their values one after another.
void PPD::keepConstraintLines(std::string_view text)
{
    std::size_t size = 0;
    for (const Constraints::Entry& entry : constraints_.entries_)
        size += entry.length;
    auto values = std::make_shared<std::string>();
    values->reserve(size);
    for (Constraints::Entry& entry : constraints_.entries_) {
        const auto at = static_cast<std::uint32_t>(values->size());
        values->append(text.substr(entry.at, entry.length));
        entry.at = at;
    }
    constraints_.text_ = std::move(values);
}

void PPD::TextPairs::assign(const std::vector<Pair>& pairs)
{
    std::size_t size = 0;
    for (const auto& [first, second] : pairs)
        size += first.size() + second.size();
    text_.reserve(size);
    entries_.reserve(pairs.size());
    for (const auto& [first, second] : pairs) {
        entries_.push_back({ text_.size(), first.size(), second.size() });
        text_.append(first).append(second);
    }
}

std::optional<std::string_view> PPD::Attributes::find(std::string_view keyword) const
{
    const auto found = std::partition_point(
        entries_.begin(), entries_.end(), [&](const Entry& entry) { return read(entry).first < keyword; });
    if (found == entries_.end()) return std::nullopt;
    const auto [foundKeyword, value] = read(*found);
    if (foundKeyword != keyword) return std::nullopt;
    return value;
}

PPD::Constraint PPD::Constraints::operator[](std::size_t i) const
{
    const Entry& entry = entries_[i];
    // Only lines that hold a constraint were kept.
    return *constraintIn(std::string_view(*text_).substr(entry.at, entry.length));
}

const PPD::Option* PPD::findOption(std::string_view keyword) const
{
    for (const Option& option : options_)
        if (option.keyword == keyword) return &option;
    return nullptr;
}

std::optional<PPD::Option> PPD::option(std::string_view keyword) const
{
    if (const Option* found = findOption(keyword)) return *found;
    return std::nullopt;
}

std::optional<std::string> PPD::attribute(std::string_view keyword) const
{
    if (const auto value = attributes_.find(keyword)) return std::string(*value);
    return std::nullopt;
}

std::string PPD::text(const std::string& contentsOfFile)
{
    const std::string& path = contentsOfFile;
    std::string content = readFile(path);
    if (isGzip(content)) {
        // "--" keeps a path that begins with "-" from being read as an option.
        const ToolResult result = CupsTools::run(CupsTools::toolPath(CupsTools::gzipPath), { "-dc", "--", path },
            CupsTools::Output::whole, PPD::maximumFileSize);
        if (result.standardOutput.size() > PPD::maximumFileSize)
            throw TarnelError::failed("can’t decompress " + path + ": expands to more than " + sizeLimitText());
        if (!result.succeeded()) throw TarnelError::failed("can’t decompress " + path + ": " + result.message());
        content.assign(result.standardOutput.begin(), result.standardOutput.end());
    }
    // Text that needs no decoding is handed on as it was read.
    return PPDEncoding::decode(std::move(content));
}

PPD PPD::fromFile(const std::string& path)
{
    auto opened = RegularFile::open(path, maximumFileSize);
    if (const auto* failure = std::get_if<RegularFile::Failure>(&opened)) failToRead(path, *failure);
    PPD ppd;
    if (ppd.parseFile(std::get<RegularFile::Opened>(opened).file.get(), std::get<RegularFile::Opened>(opened).size))
        return ppd;
    // Compressed, in another encoding than UTF-8 or changed while it was
    // read: the whole text, with the errors that reading it gives.
    return PPD(text(path));
}

const PPD::Option* findOptionIgnoringCase(const PPD& ppd, std::string_view keyword)
{
    if (const PPD::Option* exact = ppd.findOption(keyword)) return exact;
    for (const auto& option : ppd.options()) {
        if (ASCII::equalIgnoringCase(option.keyword, keyword)) return &option;
    }
    return nullptr;
}

std::optional<std::string> findChoiceIgnoringCase(const PPD::Option& option, std::string_view keyword)
{
    for (const auto& choice : option.choices) {
        if (ASCII::equalIgnoringCase(choice, keyword)) return choice;
    }
    return std::nullopt;
}

bool PPD::looksLikeFile(std::string_view argument)
{
    if (argument.find('/') != std::string_view::npos) return true;
    const std::string lower = ASCII::lowercased(std::string(argument));
    const auto endsWith = [&](std::string_view suffix) {
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".ppd") || endsWith(".gz") || endsWith(".ppd.gz");
}

} // namespace DudiVed

std::size_t std::hash<DudiVed::PPD::Choice>::operator()(const DudiVed::PPD::Choice& choice) const noexcept
{
    std::size_t seed = std::hash<DudiVed::CompactString> {}(choice.keyword);
    DudiVed::hashCombine(seed, std::hash<DudiVed::CompactString> {}(choice.text));
    return seed;
}

std::size_t std::hash<DudiVed::PPD::CustomParameter>::operator()(
    const DudiVed::PPD::CustomParameter& parameter) const noexcept
{
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) { DudiVed::hashCombine(seed, value); };
    mix(std::hash<std::string> {}(parameter.name));
    mix(std::hash<std::string> {}(parameter.text));
    mix(std::hash<std::int64_t> {}(parameter.order));
    mix(std::hash<std::string> {}(parameter.type));
    mix(std::hash<std::string> {}(parameter.minimum));
    mix(std::hash<std::string> {}(parameter.maximum));
    return seed;
}
