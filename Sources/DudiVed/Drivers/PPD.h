// The option model of a PostScript Printer Description file: user-interface
// options with their choices, defaults, groups and custom parameters, the
// single-value attributes and the driver filter lines.
#pragma once

#include "DudiVed/Base/CompactString.h"
#include "DudiVed/Base/LazyShared.h"

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudiVed {

class ConstraintIndex;
class IPPMapping;
struct IPPMappingTables;

// A parsed PPD. An immutable value: only the parser sets its fields. Parsing
// never fails; it keeps what it understands and ignores every other line.
class PPD {
public:
    // The user-interface type of an option, as its OpenUI line names it.
    enum class UIType { pickOne, pickMany, boolean, unknown };

    // "PickOne", "PickMany", "Boolean" or "unknown".
    static std::string_view rawValue(UIType type);
    // The type whose raw text is exactly `raw` (case-sensitive), else nothing.
    static std::optional<UIType> uiType(std::string_view raw);

    // One choice of an option: its keyword and display text.
    // Files hold thousands of choices, so each is held in 32 bytes: texts
    // of up to 14 bytes cost nothing more.
    struct Choice {
        CompactString keyword;
        // The translation text, or the keyword when the line has none.
        CompactString text;

        Choice() = default;
        Choice(std::string_view keyword, std::string_view text)
            : keyword(keyword)
            , text(text)
        {
        }
        bool operator==(const Choice&) const = default;
    };

    // One parameter of a custom value, from a ParamCustom line.
    struct CustomParameter {
        std::string name;
        // The translation text, or the name when the line has none.
        std::string text;
        std::int64_t order = 0;
        // The type word as written ("int", "points", "real", "string", ...).
        std::string type;
        // The third and fourth value words, or empty texts.
        std::string minimum;
        std::string maximum;

        bool operator==(const CustomParameter&) const = default;
    };

    // The group path of an option. Every option opened among the same groups
    // shares one text: a copy costs a reference, however deep the groups
    // nest. Reads and compares as its text.
    class GroupPath {
    public:
        // "General".
        GroupPath();
        explicit GroupPath(std::string text);

        const std::string& str() const { return *text_; }
        operator const std::string&() const { return *text_; }
        // True when both name the same text object (not only an equal text).
        bool sharesTextWith(const GroupPath& other) const { return text_ == other.text_; }

        friend bool operator==(const GroupPath& path, std::string_view text) { return *path.text_ == text; }
        friend bool operator==(const GroupPath& a, const GroupPath& b)
        {
            return a.text_ == b.text_ || *a.text_ == *b.text_;
        }
        friend std::ostream& operator<<(std::ostream& stream, const GroupPath& path);

    private:
        std::shared_ptr<const std::string> text_;
    };

    // The choice keywords of an option: the keywords of its choiceList, read
    // in place rather than stored a second time. A read-only list of texts
    // that lives as long as its option; copy it into a vector to keep it.
    class ChoiceKeywords {
    public:
        class const_iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = CompactString;
            using difference_type = std::ptrdiff_t;
            using pointer = const CompactString*;
            using reference = const CompactString&;

            const_iterator() = default;

            reference operator*() const { return at_->keyword; }
            pointer operator->() const { return &at_->keyword; }
            reference operator[](difference_type n) const { return at_[n].keyword; }
            const_iterator& operator++()
            {
                ++at_;
                return *this;
            }
            const_iterator operator++(int) { return const_iterator(at_++); }
            const_iterator& operator--()
            {
                --at_;
                return *this;
            }
            const_iterator operator--(int) { return const_iterator(at_--); }
            const_iterator& operator+=(difference_type n)
            {
                at_ += n;
                return *this;
            }
            const_iterator& operator-=(difference_type n)
            {
                at_ -= n;
                return *this;
            }
            friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
            friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
            friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const_iterator a, const_iterator b) { return a.at_ - b.at_; }
            friend bool operator==(const_iterator a, const_iterator b) = default;
            friend auto operator<=>(const_iterator a, const_iterator b) = default;

        private:
            friend class ChoiceKeywords;
            explicit const_iterator(const Choice* at)
                : at_(at)
            {
            }
            const Choice* at_ = nullptr;
        };
        using iterator = const_iterator;
        using value_type = CompactString;
        using size_type = std::size_t;
        using difference_type = std::ptrdiff_t;
        using reference = const CompactString&;
        using const_reference = const CompactString&;

        explicit ChoiceKeywords(const std::vector<Choice>& list)
            : list_(&list)
        {
        }
        // Bound to the list of its own option: an option's copy binds to the
        // copy's list.
        ChoiceKeywords(const ChoiceKeywords&) = delete;
        ChoiceKeywords& operator=(const ChoiceKeywords&) = delete;

        std::size_t size() const { return list_->size(); }
        bool empty() const { return list_->empty(); }
        const CompactString& operator[](std::size_t i) const { return (*list_)[i].keyword; }
        const CompactString& front() const { return list_->front().keyword; }
        const CompactString& back() const { return list_->back().keyword; }
        const_iterator begin() const { return const_iterator(list_->data()); }
        const_iterator end() const { return const_iterator(list_->data() + list_->size()); }

        // A copy of the keywords.
        operator std::vector<std::string>() const { return { begin(), end() }; }

        friend bool operator==(const ChoiceKeywords& keywords, const std::vector<std::string>& list)
        {
            return std::equal(keywords.begin(), keywords.end(), list.begin(), list.end());
        }

    private:
        const std::vector<Choice>* list_;
    };

    // What an option holds by value; Option adds the view of its choice
    // keywords.
    struct OptionFields {
        // The keyword without its leading "*", as in "PageSize".
        std::string keyword;
        // The display text: the OpenUI translation text, a standard text or
        // the keyword itself.
        std::string text;
        // The Default line's value as written (quotes are kept).
        std::optional<std::string> defaultChoice;
        // The template of a custom value: "Custom.WIDTHxHEIGHT" for PageSize,
        // "Custom.<TYPE>" for one parameter, "{Name=TYPE ...}" for several.
        std::optional<std::string> customChoice;
        // The open groups joined with " / ", or "General". A path stops
        // growing at maximumGroupPath bytes: groups nested deeper than that
        // take the path of their parent.
        GroupPath group;
        UIType uiType = UIType::unknown;
        // The choices in file order, duplicates included.
        std::vector<Choice> choiceList;
        // Ascending by order, equal orders in file order; empty unless custom.
        std::vector<CustomParameter> customParameters;
        // Opened by JCLOpenUI.
        bool isJCL = false;
        // Opened directly in the top-level group named "InstallableOptions"
        // (any letter case), whatever its translation text: an option that
        // tells which hardware the printer has, as libcups finds them.
        bool isInstallable = false;
    };

    // One user-interface option.
    struct Option : OptionFields {
        // The choice keywords in file order, duplicates included: entry i is
        // the keyword of choiceList[i].
        ChoiceKeywords choices { choiceList };

        Option() = default;
        Option(std::string keyword, std::string text)
        {
            this->keyword = std::move(keyword);
            this->text = std::move(text);
        }
        Option(const Option& other)
            : OptionFields(other)
        {
        }
        Option(Option&& other) noexcept
            : OptionFields(std::move(other))
        {
        }
        Option& operator=(const Option& other)
        {
            if (this != &other) OptionFields::operator=(other);
            return *this;
        }
        Option& operator=(Option&& other) noexcept
        {
            if (this != &other) OptionFields::operator=(std::move(other));
            return *this;
        }
    };

    // A cupsFilter or cupsFilter2 line: the keyword as written and the value
    // without surrounding double quotes.
    struct FilterLine {
        std::string keyword;
        std::string value;

        bool operator==(const FilterLine&) const = default;
    };

    // A cupsIPPFinishings line: the finishings number of its spec (before
    // any "/" text) and the value without surrounding double quotes, the
    // "*Option Choice" pairs that give jobs that finishing.
    struct FinishingLine {
        std::string number;
        std::string value;

        bool operator==(const FinishingLine&) const = default;
    };

    // A PaperDimension or ImageableArea line: the size name of its spec
    // (before any "/" text) and the value without surrounding double quotes
    // ("595 842", "18 36 577 806"). The texts are held by the PPD they come
    // from: valid as long as it lives.
    struct PaperLine {
        std::string_view size;
        std::string_view value;

        bool operator==(const PaperLine&) const = default;
    };

    // An input iterator over a list whose entries are read by index, each
    // made when asked for: the constraints and the attributes.
    template <typename List, typename Value> class ReadByIndex {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using reference = Value;

        ReadByIndex() = default;
        ReadByIndex(const List* list, std::size_t at)
            : list_(list)
            , at_(at)
        {
        }
        Value operator*() const { return (*list_)[at_]; }
        ReadByIndex& operator++()
        {
            ++at_;
            return *this;
        }
        ReadByIndex operator++(int)
        {
            ReadByIndex before = *this;
            ++at_;
            return before;
        }
        friend bool operator==(ReadByIndex a, ReadByIndex b) { return a.at_ == b.at_; }

    private:
        const List* list_ = nullptr;
        std::size_t at_ = 0;
    };

    // What a read-only list whose entries are read by index offers: List
    // has size() and operator[].
    template <typename List, typename Value> class IndexedList {
    public:
        using value_type = Value;
        using const_iterator = ReadByIndex<List, Value>;
        using iterator = const_iterator;
        using size_type = std::size_t;

        const_iterator begin() const { return { list(), 0 }; }
        const_iterator end() const { return { list(), list()->size() }; }

    private:
        const List* list() const { return static_cast<const List*>(this); }
    };

    // A UIConstraints or NonUIConstraints line: the two options (without
    // "*") that may not be chosen together, each with its choice, or an
    // empty choice for "any choice but None, Off or False". The words are
    // held by the PPD they come from, shared by its copies: they are valid as
    // long as that PPD or a copy of it lives.
    struct Constraint {
        std::string_view option1;
        std::string_view choice1;
        std::string_view option2;
        std::string_view choice2;

        bool operator==(const Constraint&) const = default;
    };

    // The constraints of a PPD: a read-only list of Constraint values, each
    // read again from its line when asked for. The lines lie in a block of
    // text that the list shares with its copies; an entry costs a place and
    // a length rather than four views, which counts for files with thousands
    // of constraints.
    class Constraints : public IndexedList<Constraints, Constraint> {
    public:
        std::size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        Constraint operator[](std::size_t i) const;

        friend bool operator==(const Constraints& list, const std::vector<Constraint>& other)
        {
            return std::equal(list.begin(), list.end(), other.begin(), other.end());
        }

        // How a constraint is held: where the value of its line begins in
        // the text and its length.
        struct Entry {
            std::uint32_t at;
            std::uint32_t length;
        };

    private:
        friend class PPD;
        std::vector<Entry> entries_;
        // The text the lines lie in: the PPD's whole text when the PPD keeps
        // it, else a block of the values one after another.
        std::shared_ptr<const std::string> text_;
    };

    // Pairs of texts that lie one after another in one block, each pair read
    // from it when asked for: files hold hundreds of the pairs below, which
    // cost two allocations in all rather than two texts each.
    class TextPairs {
    public:
        using Pair = std::pair<std::string_view, std::string_view>;

        std::size_t size() const { return entries_.size(); }
        bool empty() const { return entries_.empty(); }
        // Valid as long as this list lives.
        Pair pair(std::size_t i) const { return read(entries_[i]); }

    protected:
        // Where a pair's first text begins in the block; the second follows.
        struct Entry {
            std::size_t at;
            std::size_t firstSize;
            std::size_t secondSize;
        };
        // Takes the pairs, in their order.
        void assign(const std::vector<Pair>& pairs);
        Pair read(const Entry& entry) const
        {
            const std::string_view all(text_);
            return { all.substr(entry.at, entry.firstSize), all.substr(entry.at + entry.firstSize, entry.secondSize) };
        }
        std::vector<Entry> entries_;
        std::string text_;
    };

    // The single-value attributes of a PPD: a read-only map from main keyword
    // to value, in keyword order.
    class Attributes : public TextPairs, public IndexedList<Attributes, TextPairs::Pair> {
    public:
        value_type operator[](std::size_t i) const { return pair(i); }
        // The value of a keyword (compared exactly), else nothing. Valid as
        // long as this list lives.
        std::optional<std::string_view> find(std::string_view keyword) const;

        friend bool operator==(const Attributes& a, const Attributes& b)
        {
            return std::equal(a.begin(), a.end(), b.begin(), b.end());
        }
        friend bool operator==(const Attributes& list, const std::map<std::string, std::string, std::less<>>& map)
        {
            return std::equal(list.begin(), list.end(), map.begin(), map.end(),
                [](const value_type& a, const auto& b) { return a.first == b.first && a.second == b.second; });
        }

    private:
        friend class PPD;
    };

    // The PaperDimension or the ImageableArea lines of a PPD, in file order:
    // a read-only list.
    class PaperLines : public TextPairs, public IndexedList<PaperLines, PaperLine> {
    public:
        value_type operator[](std::size_t i) const
        {
            const auto [size, value] = pair(i);
            return { size, value };
        }

        friend bool operator==(const PaperLines& list, const std::vector<PaperLine>& other)
        {
            return std::equal(list.begin(), list.end(), other.begin(), other.end());
        }

    private:
        friend class PPD;
    };

    // The group of options outside every group.
    static constexpr std::string_view generalGroup = "General";
    // What a custom value of an option begins with: "Custom.1234" stands for
    // the typed text "1234".
    static constexpr std::string_view customPrefix = "Custom.";
    // The longest group path that nesting builds; real files stay far below.
    static constexpr std::size_t maximumGroupPath = 1024;
    // The largest file that text(contentsOfFile) reads or that gzip may
    // expand to.
    static constexpr std::size_t maximumFileSize = 64 * 1024 * 1024;

    // An empty PPD: no options, groups, attributes or filter lines.
    PPD() = default;
    // Parses the whole text of a PPD. Never throws on malformed input.
    explicit PPD(std::string_view text);
    // As above, from a text the PPD may keep: the lines of its constraints
    // then stay where they are in the text rather than being copied out, the
    // text being freed with the last copy of the PPD. Only a text handed over
    // (not a named string, not a literal) picks this.
    template <typename Text>
    requires std::same_as<Text, std::string>
    explicit PPD(Text&& text)
        : PPD(std::make_shared<const std::string>(std::forward<Text>(text)))
    {
    }

    // The options in the order of their OpenUI/JCLOpenUI lines, less options
    // left open when the next one opened and every "PageRegion" option.
    const std::vector<Option>& options() const { return options_; }
    // The distinct groups of the options, in order of first use.
    const std::vector<std::string>& groups() const { return groups_; }
    // Main keyword (without "*") to the value of its first line without a
    // spec, surrounding double quotes removed ("NickName", "Manufacturer",
    // "cupsFilter", ...). Structure keywords and Default lines are not here.
    const Attributes& attributes() const { return attributes_; }
    // Every cupsFilter and cupsFilter2 line in file order.
    const std::vector<FilterLine>& filterLines() const { return filterLines_; }
    // Every cupsIPPFinishings line in file order.
    const std::vector<FinishingLine>& finishingLines() const { return finishingLines_; }
    // Every PaperDimension and ImageableArea line in file order: the sizes of
    // the page sizes, and their margins.
    const PaperLines& paperDimensions() const { return paperDimensions_; }
    const PaperLines& imageableAreas() const { return imageableAreas_; }
    // Every UIConstraints and NonUIConstraints line in file order, read as
    // libcups reads them: words end at any blank, and a line without two
    // option words (each beginning with "*") is left out.
    const Constraints& constraints() const { return constraints_; }

    // A copy of the first option with exactly this keyword, else nothing.
    std::optional<Option> option(std::string_view keyword) const;
    // The first option with exactly this keyword, without copying; null when
    // there is none. Valid as long as this PPD lives.
    const Option* findOption(std::string_view keyword) const;
    // The value of an attribute, else nothing.
    std::optional<std::string> attribute(std::string_view keyword) const;

    // Reads a PPD file as text, expanding it with gzip when it is compressed,
    // and decodes it by its *LanguageEncoding (PPDEncoding::decode). Only regular files
    // are read, and never more than maximumFileSize bytes before or after
    // expansion. Throws TarnelError::failed ("can’t read <path>", "can’t read
    // <path>: not a regular file", "can’t read <path>: larger than ..." or
    // "can’t decompress <path>: <message>") and, when gzip cannot be started,
    // the runner's launch error.
    static std::string text(const std::string& contentsOfFile);
    // The PPD that PPD(text(path)) gives, with the same failures, read in
    // pieces rather than as one text: a large file costs no more fresh
    // memory than the options it holds and its constraint lines.
    static PPD fromFile(const std::string& path);

    // True when the argument names a file rather than a queue: it contains
    // "/" or ends with ".ppd", ".gz" or ".ppd.gz" in any letter case.
    static bool looksLikeFile(std::string_view argument);

private:
    friend class ConstraintIndex;
    friend class IPPMapping;

    explicit PPD(std::shared_ptr<const std::string> text);
    void parse(std::string_view text);
    // Parses the open file of about `size` bytes; false, with nothing kept
    // worth keeping, when it must be read as one text instead.
    bool parseFile(int file, std::size_t size);
    void keepConstraintLines(std::string_view text);

    std::vector<Option> options_;
    std::vector<std::string> groups_;
    Attributes attributes_;
    std::vector<FilterLine> filterLines_;
    std::vector<FinishingLine> finishingLines_;
    PaperLines paperDimensions_;
    PaperLines imageableAreas_;
    Constraints constraints_;
    // Made when first asked for (ConstraintIndex::of), never by the parser.
    LazyShared<ConstraintIndex> constraintIndex_;
    // Made when first asked for (IPPMapping), never by the parser.
    LazyShared<IPPMappingTables> ippMapping_;
};

// The PPD option of that keyword as cupsd finds it: the exact spelling first,
// else the first option whose keyword equals it ignoring ASCII case.
const PPD::Option* findOptionIgnoringCase(const PPD& ppd, std::string_view keyword);
// The first choice of the option whose keyword equals `keyword` ignoring
// ASCII case, as it is spelt in the PPD; nothing when there is none.
std::optional<std::string> findChoiceIgnoringCase(const PPD::Option& option, std::string_view keyword);

} // namespace DudiVed

template <> struct std::hash<DudiVed::PPD::Choice> {
    std::size_t operator()(const DudiVed::PPD::Choice& choice) const noexcept;
};

template <> struct std::hash<DudiVed::PPD::CustomParameter> {
    std::size_t operator()(const DudiVed::PPD::CustomParameter& parameter) const noexcept;
};
