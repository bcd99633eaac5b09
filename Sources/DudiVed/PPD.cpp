/*
 * Reads PostScript Printer Description text into options, attributes and filter lines. PPD::text
 * loads a file and inflates it through gzip when it starts with the gzip magic bytes; PPD::decode
 * then turns it into UTF-8. The constructor runs a Parser over that text in one pass. The parser
 * tracks the open option and a stack of group paths, and keeps defaults, custom markers and custom
 * parameters as views into the text. finish then joins those onto the collected options and lists
 * their groups. Everything kept is copied into owned strings, so the text only has to outlive the
 * constructor.
 */
#include "DudiVed/PPD.h"

#include "DudiVed/ASCII.h"
#include "DudiVed/CupsTools.h"
#include "DudiVed/HashCombine.h"
#include "DudiVed/NumberText.h"
#include "DudiVed/OptionEncoding.h"
#include "DudiVed/RegularFile.h"
#include "DudiVed/TarnelError.h"
#include "DudiVed/UTF8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

namespace DudiVed {

namespace {

    using Iterator = const char*;

    // ---------------------------------------------------------------------------
    // Characters

    // Lines end at line feed, carriage return, or both in that order; other
    // control characters and Unicode separators stand inside a line.
    inline std::size_t breakLength(Iterator p, Iterator end)
    {
        // A carriage return takes the following line feed into its break only when that byte is
        // still inside the buffer: "a\r\nb" gives 2 at the \r, while "a\rb" gives 1.
        if (*p == '\n') return 1;
        if (*p == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
        return 0;
    }

    // Eight bytes from p, in memory order, as one number.
    inline std::uint64_t loadWord(Iterator p)
    {
        // memcpy reads bytes that may be unaligned without breaking aliasing rules; the caller
        // must leave at least eight bytes before the end.
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    // True when some byte of the word is below 0x0E: only such bytes can be a
    // line feed or a carriage return.
    inline bool mayHoldBreak(std::uint64_t word)
    {
        // Subtracting 0x0E from each byte sets its top bit on a borrow, and masking with ~word
        // drops bytes whose top bit was already set, so bytes of 0x80 and above (as in UTF-8 text)
        // never stop the fast skip.
        return ((word - 0x0E0E0E0E0E0E0E0EULL) & ~word & 0x8080808080808080ULL) != 0;
    }

    // The first line break at or after p, or end; `length` gets its length.
    inline Iterator findBreak(Iterator p, Iterator end, std::size_t& length)
    {
        while (p < end) {
            // Whole words without control characters are passed over eight
            // bytes at a time.
            while (end - p >= 8 && !mayHoldBreak(loadWord(p)))
                p += 8;
            // After the fast skip, at most eight bytes are checked one at a time: either the word
            // that may hold a break or the short tail before end. A false alarm such as a tab
            // (0x09) just returns to the word skip.
            const Iterator stop = end - p >= 8 ? p + 8 : end;
            for (; p < stop; ++p) {
                length = breakLength(p, end);
                if (length) return p;
            }
        }
        // With no break found, length is zero, so the caller's lineEnd + length stays at end.
        length = 0;
        return end;
    }

    // Without tabs and Unicode spaces at either end; line breaks other than
    // the two that end lines stay.
    inline std::string_view trim(std::string_view text)
    {
        // Most values begin and end with a visible ASCII character.
        if (text.empty()
            || (static_cast<unsigned char>(text.front()) > ' ' && static_cast<unsigned char>(text.front()) < 0x80
                && static_cast<unsigned char>(text.back()) > ' ' && static_cast<unsigned char>(text.back()) < 0x80))
            return text;
        return UTF8::trimmed(text, UTF8::isSpaceOrTab);
    }

    // Splits once at `separator`: leading separators are skipped, the first piece
    // runs to the next separator, the second is the rest after it when not empty.
    // Returns false when nothing is left after the leading separators.
    inline bool splitOnce(
        std::string_view text, char separator, std::string_view& first, std::optional<std::string_view>& second)
    {
        std::size_t start = 0;
        while (start < text.size() && text[start] == separator)
            ++start;
        second.reset();
        if (start == text.size()) return false;
        // With '/' as separator, "//A/B" gives first "A" and second "B"; "A/" gives only "A";
        // "A//B" gives "A" and "/B". When true is returned, first is never empty.
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            first = text.substr(start);
            return true;
        }
        first = text.substr(start, at - start);
        if (at + 1 < text.size()) second = text.substr(at + 1);
        return true;
    }

    // Name and optional translation text of "name/translation".
    struct SplitText {
        std::string_view name;
        std::optional<std::string_view> text;
    };

    // Input made only of slashes gives an empty name and no text. Both parts are trimmed, so " A4
    // / A4 sheet" gives "A4" and "A4 sheet".
    inline SplitText splitText(std::string_view text)
    {
        std::string_view first;
        std::optional<std::string_view> second;
        SplitText result;
        if (!splitOnce(text, '/', first, second)) return result;
        result.name = trim(first);
        if (second) result.text = trim(*second);
        return result;
    }

    // Without every double quote at the start and at the end.
    inline std::string_view unquote(std::string_view text)
    {
        // Quotes inside the value stay where they are; a value made only of quotes becomes empty.
        while (!text.empty() && text.front() == '"')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        return text;
    }

    inline bool startsWith(std::string_view text, std::string_view prefix)
    {
        return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
    }

    // Display text for an option whose OpenUI line has no translation. Five common keywords get a
    // fixed text, and any other keyword stands as its own text. The match is exact and
    // case-sensitive.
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

    // Upper-cases ASCII letters only and spells out "int" alone: "int" gives "INTEGER" and
    // "points" gives "POINTS".
    std::string typeWord(const std::string& type)
    {
        if (type == "int") return "INTEGER";
        std::string upper = type;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return upper;
    }

    // ---------------------------------------------------------------------------
    // The parser

    struct Parser {
        // Writes into the containers of the PPD being built, which it holds by reference. The
        // views stored in defaults, customSet and parameters point into the text given to parse,
        // so that text must stay alive until finish has run.
        Parser(std::vector<PPD::Option>& options, std::map<std::string, std::string, std::less<>>& attributes,
            std::vector<PPD::FilterLine>& filterLines)
            : options(options)
            , attributes(attributes)
            , filterLines(filterLines)
        {
        }

        std::vector<PPD::Option>& options;
        std::map<std::string, std::string, std::less<>>& attributes;
        std::vector<PPD::FilterLine>& filterLines;

        // The path in force after each open group. Options opened among the
        // same groups share one text, so each option costs the same however
        // deep the groups nest.
        std::vector<PPD::GroupPath> groupStack;
        // The option between an OpenUI or JCLOpenUI line and its close; choice lines join it only
        // when their keyword equals its keyword.
        std::optional<PPD::Option> open;
        // Option keyword (with "Default" cut off) mapped to the value of its last Default line.
        std::unordered_map<std::string_view, std::string_view> defaults;
        // Keywords that have a "*Custom<keyword> True" line; only these options get custom
        // parameters and a custom choice.
        std::unordered_set<std::string_view> customSet;
        // Custom parameters per option keyword, kept in file order until finish sorts them by
        // their order number.
        std::unordered_map<std::string_view, std::vector<PPD::CustomParameter>> parameters;

        // Example: inside "Printer", a group "Quality" pushes "Printer / Quality". When the joined
        // path would pass maximumGroupPath, the parent's path is pushed again and shares its text,
        // so the later close still pops the right entry.
        void pushGroup(std::string_view name)
        {
            if (groupStack.empty()) {
                groupStack.emplace_back(std::string(name));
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
            // Extra close lines with no group open do nothing.
            if (!groupStack.empty()) groupStack.pop_back();
        }

        void setAttribute(std::string_view keyword, std::string_view value)
        {
            // The first value of a keyword is kept, and later lines with the same keyword are
            // dropped.
            if (attributes.find(keyword) == attributes.end()) attributes.emplace(keyword, value);
        }

        // Example: "*OpenUI *PageSize/Media Size: PickOne" gives keyword "PageSize", text "Media
        // Size" and type pickOne. Without "/Media Size" the text comes from standardText. A value
        // that names no known UI type gives unknown. The text after '/' is not trimmed again.
        void openOption(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            spec = trim(spec);
            while (!spec.empty() && spec.front() == '*')
                spec.remove_prefix(1);
            std::string_view keyword;
            std::optional<std::string_view> text;
            // A spec without a keyword is ignored; an option already open stays open.
            if (!splitOnce(spec, '/', keyword, text)) return;
            // An option still open when another one opens is dropped, not stored; only closeOption
            // moves an option into the list.
            if (open) open.reset();
            PPD::Option& option = open.emplace(std::string(keyword), std::string(text ? *text : standardText(keyword)));
            // Outside every group the option keeps the default path, the shared general group.
            if (!groupStack.empty()) option.group = groupStack.back();
            option.uiType = PPD::uiType(value).value_or(PPD::UIType::unknown);
            option.isJCL = mainKeyword == "JCLOpenUI";
        }

        void closeOption()
        {
            // Any close line, CloseUI or JCLCloseUI, ends whichever option is open, whether or not
            // the keywords match.
            if (!open) return;
            options.push_back(std::move(*open));
            open.reset();
        }

        void readParameter(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            // Example: "*ParamCustomPageSize Width/Width: 1 points 36 1080" gives order 1, type
            // "points", minimum "36" and maximum "1080". Words are split on spaces only, and at
            // most four are read.
            std::array<std::string_view, 4> words;
            std::size_t count = 0;
            std::size_t i = 0;
            while (i < value.size() && count < words.size()) {
                while (i < value.size() && value[i] == ' ')
                    ++i;
                if (i == value.size()) break;
                const std::size_t start = i;
                while (i < value.size() && value[i] != ' ')
                    ++i;
                words[count++] = value.substr(start, i - start);
            }
            // A line with fewer than two words, or with a first word that is not an integer, is
            // dropped.
            if (count < 2) return;
            const std::optional<std::int64_t> order = NumberText::integer(words[0]);
            if (!order) return;
            const SplitText split = splitText(spec);
            PPD::CustomParameter parameter;
            parameter.name = split.name;
            parameter.text = split.text ? *split.text : split.name;
            parameter.order = *order;
            parameter.type = words[1];
            if (count > 2) parameter.minimum = words[2];
            if (count > 3) parameter.maximum = words[3];
            // The 11 letters of "ParamCustom" are cut off, so the parameter is filed under the
            // option keyword, "PageSize" in the example.
            parameters[mainKeyword.substr(11)].push_back(std::move(parameter));
        }

        void handle(std::string_view keywordPart, std::string_view value)
        {
            std::string_view mainKeyword;
            std::optional<std::string_view> spec;
            // A keyword part of spaces only names nothing: the line is ignored.
            if (!splitOnce(keywordPart, ' ', mainKeyword, spec)) return;

            // mainKeyword is never empty here, because splitOnce returned true; its first letter
            // picks which group or option keywords are worth comparing.
            switch (mainKeyword.front()) {
            case 'O':
                if (mainKeyword == "OpenGroup" || mainKeyword == "OpenSubGroup") {
                    // "*OpenGroup: General/General Options" pushes "General Options"; without a
                    // translation, the name is pushed.
                    const SplitText split = splitText(value);
                    pushGroup(split.text ? *split.text : split.name);
                    return;
                }
                if (mainKeyword == "OpenUI") {
                    if (spec) openOption(mainKeyword, *spec, value);
                    return;
                }
                break;
            case 'C':
                if (mainKeyword == "CloseGroup" || mainKeyword == "CloseSubGroup") {
                    popGroup();
                    return;
                }
                if (mainKeyword == "CloseUI") return closeOption();
                break;
            case 'J':
                if (mainKeyword == "JCLOpenUI") {
                    if (spec) openOption(mainKeyword, *spec, value);
                    return;
                }
                if (mainKeyword == "JCLCloseUI") return closeOption();
                break;
            default:
                break;
            }

            // A line with a spec after its keyword is a custom parameter, a custom marker or a
            // choice of the open option; any other such line is ignored.
            if (spec) {
                if (startsWith(mainKeyword, "ParamCustom")) return readParameter(mainKeyword, *spec, value);
                const bool choiceOfOpen = open && open->keyword == mainKeyword;
                // Inside the option Custom1Available, "*Custom1Available True" is
                // one of its choices, not a custom marker for "1Available".
                if (!choiceOfOpen && startsWith(mainKeyword, "Custom") && splitText(*spec).name == "True") {
                    customSet.insert(mainKeyword.substr(6));
                    return;
                }
                // Example: inside PageSize, "*PageSize A4/A4 sheet: ..." adds "A4" to choices and
                // the pair ("A4", "A4 sheet") to choiceList; without a translation, the name fills
                // both parts.
                if (choiceOfOpen) {
                    const SplitText split = splitText(*spec);
                    open->choices.emplace_back(split.name);
                    open->choiceList.emplace_back(
                        std::string(split.name), std::string(split.text ? *split.text : split.name));
                }
                return;
            }

            // "*DefaultPageSize: A4" records "A4" under "PageSize". A later Default line for the
            // same keyword replaces it, and the value keeps any quotes.
            if (startsWith(mainKeyword, "Default")) {
                defaults.insert_or_assign(mainKeyword.substr(7), value);
                return;
            }
            // Every filter line is kept in order, while the attribute map keeps only the first
            // one, as for any attribute.
            if (mainKeyword == "cupsFilter" || mainKeyword == "cupsFilter2") {
                const std::string_view filter = unquote(value);
                filterLines.push_back({ std::string(mainKeyword), std::string(filter) });
                setAttribute(mainKeyword, filter);
                return;
            }
            setAttribute(mainKeyword, unquote(value));
        }

        void parse(std::string_view text)
        {
            Iterator p = text.data();
            const Iterator end = p + text.size();
            // Set when a value opens a double quote that it does not close on its own line; the
            // handler still gets that first line's part of the value.
            bool quoted = false;
            while (p < end) {
                if (quoted) {
                    // Every line up to and including the next one holding a double
                    // quote is skipped.
                    const auto* quote = static_cast<Iterator>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
                    // A quoted value that is never closed ends the parse, and no later line is
                    // read.
                    if (!quote) return;
                    std::size_t length;
                    const Iterator lineEnd = findBreak(quote, end, length);
                    p = lineEnd + length;
                    quoted = false;
                    continue;
                }
                std::size_t length;
                const Iterator lineEnd = findBreak(p, end, length);
                const Iterator lineStart = p;
                p = lineEnd + length;

                // Only lines starting with '*' count, and "*%" lines are comments. Empty lines,
                // other text and lines with no colon after the '*' are passed over.
                if (lineStart == lineEnd || *lineStart != '*' || (lineEnd - lineStart > 1 && lineStart[1] == '%'))
                    continue;
                const auto* colon = static_cast<Iterator>(
                    std::memchr(lineStart + 1, ':', static_cast<std::size_t>(lineEnd - lineStart - 1)));
                if (!colon) continue;

                // Example: "*ModelName: \"X: Y\"" gives keywordPart "ModelName" and value "\"X:
                // Y\""; only the first colon splits, and later colons stay in the value.
                const std::string_view keywordPart(lineStart + 1, static_cast<std::size_t>(colon - lineStart - 1));
                const std::string_view value = trim({ colon + 1, static_cast<std::size_t>(lineEnd - colon - 1) });
                if (!value.empty() && value.front() == '"' && value.find('"', 1) == std::string_view::npos)
                    quoted = true;
                handle(keywordPart, value);
            }
        }

        void finish(std::vector<std::string>& groups)
        {
            // An option still open at the end of the text is kept. PageRegion options are removed
            // before defaults and groups are joined, so a group that only they use is not listed.
            closeOption();
            std::erase_if(options, [](const PPD::Option& option) { return option.keyword == "PageRegion"; });
            // Each shared path text is looked at once, not once per option.
            std::unordered_set<const std::string*> seenPaths;
            std::unordered_set<std::string_view> seenGroups;
            for (PPD::Option& option : options) {
                if (const auto found = defaults.find(option.keyword); found != defaults.end())
                    option.defaultChoice = std::string(found->second);
                const std::string& group = option.group;
                // Groups are listed once each, in the order of their first option. A text already
                // seen at the same address skips the content check, and equal texts at different
                // addresses are caught by content.
                if (seenPaths.insert(&group).second && seenGroups.insert(group).second) groups.push_back(group);
                // Options with no custom marker get no custom parameters and no custom choice,
                // even when ParamCustom lines name them.
                if (!customSet.contains(option.keyword)) continue;

                if (const auto found = parameters.find(option.keyword); found != parameters.end()) {
                    option.customParameters = found->second;
                    // stable_sort keeps parameters with equal order numbers in file order.
                    std::stable_sort(option.customParameters.begin(), option.customParameters.end(),
                        [](const auto& a, const auto& b) { return a.order < b.order; });
                }
                const auto& list = option.customParameters;
                // PageSize always gets the width-by-height form. A single parameter gives the
                // prefix and its type word, for example the prefix then "INTEGER" for int. Several
                // give "{Width=POINTS Height=POINTS}" in sorted order, with no prefix. A marked
                // option with no parameters gets no custom choice.
                if (option.keyword == "PageSize") {
                    option.customChoice = std::string(OptionEncoding::customPrefix) + "WIDTHxHEIGHT";
                } else if (list.size() == 1) {
                    option.customChoice = std::string(OptionEncoding::customPrefix) + typeWord(list.front().type);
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

    // ---------------------------------------------------------------------------
    // Files

    std::string sizeLimitText() { return std::to_string(PPD::maximumFileSize / (1024 * 1024)) + " MB"; }

    std::string readFile(const std::string& path)
    {
        // RegularFile::read gives either the bytes or a failure reason. Each reason gets its own
        // message; the size limit is shown in whole megabytes, rounded down by integer division.
        auto content = RegularFile::read(path, PPD::maximumFileSize);
        if (auto* bytes = std::get_if<std::string>(&content)) return std::move(*bytes);
        switch (std::get<RegularFile::Failure>(content)) {
        case RegularFile::Failure::notRegular:
            throw TarnelError::failed("can’t read " + path + ": not a regular file");
        case RegularFile::Failure::tooLarge:
            throw TarnelError::failed("can’t read " + path + ": larger than " + sizeLimitText());
        case RegularFile::Failure::unreadable:
            break;
        }
        throw TarnelError::failed("can’t read " + path);
    }

    // The value of the first "*LanguageEncoding:" line, trimmed and unquoted.
    std::string_view languageEncoding(std::string_view content)
    {
        constexpr std::string_view key = "*LanguageEncoding:";
        std::size_t at = 0;
        while ((at = content.find(key, at)) != std::string_view::npos) {
            // A match counts only at the start of the text or right after a line break, so the key
            // inside another line's value is skipped.
            if (at == 0 || content[at - 1] == '\n' || content[at - 1] == '\r') {
                const std::size_t start = at + key.size();
                std::size_t stop = content.find_first_of("\r\n", start);
                if (stop == std::string_view::npos) stop = content.size();
                return unquote(trim(content.substr(start, stop - start)));
            }
            at += key.size();
        }
        // With no such line, an empty view is returned, and decode treats it as not WindowsANSI.
        return {};
    }

    // Windows code page 1252 for 0x80-0x9F; the rest is ISO Latin-1. Unassigned
    // positions keep their Latin-1 (C1 control) meaning.
    constexpr std::array<char16_t, 32> windows1252 {
        0x20AC,
        0x0081,
        0x201A,
        0x0192,
        0x201E,
        0x2026,
        0x2020,
        0x2021,
        0x02C6,
        0x2030,
        0x0160,
        0x2039,
        0x0152,
        0x008D,
        0x017D,
        0x008F,
        0x0090,
        0x2018,
        0x2019,
        0x201C,
        0x201D,
        0x2022,
        0x2013,
        0x2014,
        0x02DC,
        0x2122,
        0x0161,
        0x203A,
        0x0153,
        0x009D,
        0x017E,
        0x0178,
    };

    // Each byte is one code point: bytes below 0x80 are copied, and others are appended in UTF-8,
    // so 0xE9 becomes U+00E9 in two bytes. With windowsANSI, bytes 0x80 to 0x9F are first looked
    // up in windows1252 at c - 0x80.
    std::string decodeSingleByte(std::string_view content, bool windowsANSI)
    {
        std::string text;
        // The extra eighth gives room for two-byte forms without regrowing when few bytes are
        // above 0x7F.
        text.reserve(content.size() + content.size() / 8);
        for (const char byte : content) {
            char32_t c = static_cast<unsigned char>(byte);
            if (windowsANSI && c >= 0x80 && c < 0xA0) c = windows1252[c - 0x80];
            if (c < 0x80) {
                text += static_cast<char>(c);
            } else {
                UTF8::append(text, c);
            }
        }
        return text;
    }

} // namespace

// ---------------------------------------------------------------------------

PPD::GroupPath::GroupPath()
{
    // Every default path shares one static text, so options outside any group copy a pointer
    // rather than a string.
    static const auto general = std::make_shared<const std::string>(generalGroup);
    text_ = general;
}

// Each named path gets its own shared text. Copies of the GroupPath share it, and finish uses that
// to look at each text only once.
PPD::GroupPath::GroupPath(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text)))
{
}

std::ostream& operator<<(std::ostream& stream, const PPD::GroupPath& path) { return stream << path.str(); }

// The inverse of uiType for the three named types; unknown gives "unknown".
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

// Only the exact, case-sensitive names are accepted, so "pickone" gives nothing; openOption maps
// that to unknown.
std::optional<PPD::UIType> PPD::uiType(std::string_view raw)
{
    if (raw == "PickOne") return UIType::pickOne;
    if (raw == "PickMany") return UIType::pickMany;
    if (raw == "Boolean") return UIType::boolean;
    if (raw == "unknown") return UIType::unknown;
    return std::nullopt;
}

// Parsing and finishing both run inside the constructor while text is alive, so the parser's views
// into it never outlive this call.
PPD::PPD(std::string_view text)
{
    Parser parser(options_, attributes_, filterLines_);
    parser.parse(text);
    parser.finish(groups_);
}

const PPD::Option* PPD::findOption(std::string_view keyword) const
{
    // A linear search where the first option with the keyword wins if the text defines it twice.
    for (const Option& option : options_)
        if (option.keyword == keyword) return &option;
    return nullptr;
}

std::optional<PPD::Option> PPD::option(std::string_view keyword) const
{
    // Returns a copy that the caller can keep after the PPD is gone.
    if (const Option* found = findOption(keyword)) return *found;
    return std::nullopt;
}

std::optional<std::string> PPD::attribute(std::string_view keyword) const
{
    if (const auto found = attributes_.find(keyword); found != attributes_.end()) return found->second;
    return std::nullopt;
}

std::string PPD::text(const std::string& contentsOfFile)
{
    // The argument is used as a path. A file starting with the gzip magic bytes 0x1F 0x8B is
    // inflated with "gzip -dc" under the same size limit, and its output is then decoded like a
    // plain file.
    const std::string& path = contentsOfFile;
    std::string content = readFile(path);
    if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0x1F
        && static_cast<unsigned char>(content[1]) == 0x8B) {
        // "--" keeps a path that begins with "-" from being read as an option.
        const ToolResult result
            = CupsTools::run(CupsTools::toolPath(CupsTools::gzipPath), { "-dc", "--", path }, PPD::maximumFileSize);
        if (result.standardOutput.size() > PPD::maximumFileSize)
            throw TarnelError::failed("can’t decompress " + path + ": expands to more than " + sizeLimitText());
        if (!result.succeeded()) throw TarnelError::failed("can’t decompress " + path + ": " + result.message());
        content.assign(result.standardOutput.begin(), result.standardOutput.end());
    }
    return decode(content);
}

std::string PPD::decode(std::string_view bytes)
{
    // Valid UTF-8 is kept byte for byte. Anything else is read as one byte per character, using
    // the Windows table only when the LanguageEncoding line says "WindowsANSI".
    if (UTF8::isValid(bytes)) return std::string(bytes);
    return decodeSingleByte(bytes, languageEncoding(bytes) == "WindowsANSI");
}

bool PPD::looksLikeFile(std::string_view argument)
{
    // Example: "./printer" and "Foo.PPD.GZ" count as files, and "office-printer" does not; the
    // suffix test ignores ASCII case.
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
    // Only keyword and text go into the hash, joined with hashCombine.
    std::size_t seed = std::hash<std::string> {}(choice.keyword);
    DudiVed::hashCombine(seed, std::hash<std::string> {}(choice.text));
    return seed;
}

std::size_t std::hash<DudiVed::PPD::CustomParameter>::operator()(
    const DudiVed::PPD::CustomParameter& parameter) const noexcept
{
    // Every field is mixed in, in the order of these calls; changing that order changes the hash
    // values.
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
