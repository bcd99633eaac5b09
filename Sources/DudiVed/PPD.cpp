#include "DudiVed/PPD.h"

#include "DudiVed/ASCII.h"
#include "DudiVed/CupsTools.h"
#include "DudiVed/IPP/CupsClient.h"
#include "DudiVed/UTF8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace DudiVed {

namespace {

    using Iterator = const char*;

    // ---------------------------------------------------------------------------
    // Characters

    // Line breaks: LF, VT, FF, CR, and the UTF-8 forms of U+0085, U+2028, U+2029
    // (which start with 0xC2 and 0xE2). The table marks the bytes worth a look.
    constexpr std::array<bool, 256> breakCandidates = [] {
        std::array<bool, 256> table {};
        for (int c : { 0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2 })
            table[static_cast<std::size_t>(c)] = true;
        return table;
    }();

    // The length of the line break at p (0 when there is none).
    inline std::size_t breakLength(Iterator p, Iterator end)
    {
        const auto c = static_cast<unsigned char>(*p);
        if (c == 0x0D) return (p + 1 < end && p[1] == '\n') ? 2 : 1;
        if (c >= 0x0A && c <= 0x0C) return 1;
        if (c == 0xC2) return (p + 1 < end && static_cast<unsigned char>(p[1]) == 0x85) ? 2 : 0;
        if (c == 0xE2 && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0x80) {
            const auto c2 = static_cast<unsigned char>(p[2]);
            if (c2 == 0xA8 || c2 == 0xA9) return 3;
        }
        return 0;
    }

    // Eight bytes from p, in memory order, as one number.
    inline std::uint64_t loadWord(Iterator p)
    {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    constexpr std::uint64_t highBits = 0x8080808080808080ULL;

    // True when some byte of the word is below 0x0E or above 0x7F: only such
    // bytes can start a line break.
    inline bool mayHoldBreak(std::uint64_t word) { return ((word - 0x0E0E0E0E0E0E0E0EULL) | word) & highBits; }

    // The first line break at or after p, or end; `length` gets its length.
    inline Iterator findBreak(Iterator p, Iterator end, std::size_t& length)
    {
        while (p < end) {
            // Whole words of printable ASCII are passed over eight bytes at a time.
            while (end - p >= 8 && !mayHoldBreak(loadWord(p)))
                p += 8;
            const Iterator stop = end - p >= 8 ? p + 8 : end;
            for (; p < stop; ++p) {
                if (!breakCandidates[static_cast<unsigned char>(*p)]) continue;
                length = breakLength(p, end);
                if (length) return p;
            }
        }
        length = 0;
        return end;
    }

    // The length of the white space character (tab or a Unicode space
    // separator) that starts at p, or 0.
    inline std::size_t leadingSpace(Iterator p, Iterator end)
    {
        const auto c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t') return 1;
        if (c < 0xC2) return 0;
        const std::ptrdiff_t left = end - p;
        const auto c1 = left > 1 ? static_cast<unsigned char>(p[1]) : 0;
        const auto c2 = left > 2 ? static_cast<unsigned char>(p[2]) : 0;
        if (c == 0xC2 && c1 == 0xA0) return 2; // U+00A0
        if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3; // U+1680
        if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xAF)) return 3; // U+2000-200A, U+202F
        if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3; // U+205F
        if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3; // U+3000
        return 0;
    }

    // The length of the white space character that ends just before `end`, or 0.
    inline std::size_t trailingSpace(Iterator begin, Iterator end)
    {
        const auto last = static_cast<unsigned char>(end[-1]);
        if (last == ' ' || last == '\t') return 1;
        if (last < 0x80) return 0;
        if (end - begin >= 2 && leadingSpace(end - 2, end) == 2) return 2;
        if (end - begin >= 3 && leadingSpace(end - 3, end) == 3) return 3;
        return 0;
    }

    // Without tab and Unicode space separators at either end.
    inline std::string_view trim(std::string_view text)
    {
        Iterator begin = text.data();
        Iterator end = begin + text.size();
        while (begin < end) {
            const std::size_t n = leadingSpace(begin, end);
            if (!n) break;
            begin += n;
        }
        while (end > begin) {
            const std::size_t n = trailingSpace(begin, end);
            if (!n) break;
            end -= n;
        }
        return { begin, static_cast<std::size_t>(end - begin) };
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

    // A decimal integer: an optional sign and one or more digits, within range.
    std::optional<std::int64_t> decimalInteger(std::string_view word)
    {
        bool negative = false;
        if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
            negative = word.front() == '-';
            word.remove_prefix(1);
        }
        if (word.empty()) return std::nullopt;
        // Accumulated as a negative number so that the minimum fits.
        std::int64_t value = 0;
        constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
        for (const char c : word) {
            if (c < '0' || c > '9') return std::nullopt;
            const int digit = c - '0';
            if (value < (minimum + digit) / 10) return std::nullopt;
            value = value * 10 - digit;
        }
        if (!negative) {
            if (value == minimum) return std::nullopt;
            value = -value;
        }
        return value;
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

    // ---------------------------------------------------------------------------
    // The parser

    struct Parser {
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

        // The open groups joined with " / ", and where each one starts in it;
        // a push appends and a pop cuts, so deep nesting stays linear.
        std::string groupPath;
        std::vector<std::size_t> groupStarts;
        std::optional<PPD::Option> open;
        std::unordered_map<std::string_view, std::string_view> defaults;
        std::unordered_set<std::string_view> customSet;
        std::unordered_map<std::string_view, std::vector<PPD::CustomParameter>> parameters;

        void pushGroup(std::string_view name)
        {
            groupStarts.push_back(groupPath.size());
            if (groupStarts.size() > 1) groupPath += " / ";
            groupPath += name;
        }

        void popGroup()
        {
            if (groupStarts.empty()) return;
            groupPath.resize(groupStarts.back());
            groupStarts.pop_back();
        }

        void setAttribute(std::string_view keyword, std::string_view value)
        {
            if (attributes.find(keyword) == attributes.end()) attributes.emplace(keyword, value);
        }

        void openOption(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
            spec = trim(spec);
            while (!spec.empty() && spec.front() == '*')
                spec.remove_prefix(1);
            std::string_view keyword;
            std::optional<std::string_view> text;
            // A spec without a keyword is ignored; an option already open stays open.
            if (!splitOnce(spec, '/', keyword, text)) return;
            if (open) open.reset();
            PPD::Option& option = open.emplace(std::string(keyword), std::string(text ? *text : standardText(keyword)));
            if (!groupStarts.empty()) option.group = groupPath;
            option.uiType = PPD::uiType(value).value_or(PPD::UIType::unknown);
            option.isJCL = mainKeyword == "JCLOpenUI";
        }

        void closeOption()
        {
            if (!open) return;
            options.push_back(std::move(*open));
            open.reset();
        }

        void readParameter(std::string_view mainKeyword, std::string_view spec, std::string_view value)
        {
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
            if (count < 2) return;
            const std::optional<std::int64_t> order = decimalInteger(words[0]);
            if (!order) return;
            const SplitText split = splitText(spec);
            PPD::CustomParameter parameter;
            parameter.name = split.name;
            parameter.text = split.text ? *split.text : split.name;
            parameter.order = *order;
            parameter.type = words[1];
            if (count > 2) parameter.minimum = words[2];
            if (count > 3) parameter.maximum = words[3];
            parameters[mainKeyword.substr(11)].push_back(std::move(parameter));
        }

        void handle(std::string_view keywordPart, std::string_view value)
        {
            std::string_view mainKeyword;
            std::optional<std::string_view> spec;
            // A keyword part of spaces only names nothing: the line is ignored.
            if (!splitOnce(keywordPart, ' ', mainKeyword, spec)) return;

            switch (mainKeyword.front()) {
            case 'O':
                if (mainKeyword == "OpenGroup" || mainKeyword == "OpenSubGroup") {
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

            if (spec) {
                if (startsWith(mainKeyword, "ParamCustom")) return readParameter(mainKeyword, *spec, value);
                if (startsWith(mainKeyword, "Custom") && splitText(*spec).name == "True") {
                    customSet.insert(mainKeyword.substr(6));
                    return;
                }
                if (open && open->keyword == mainKeyword) {
                    const SplitText split = splitText(*spec);
                    open->choices.emplace_back(split.name);
                    open->choiceList.emplace_back(
                        std::string(split.name), std::string(split.text ? *split.text : split.name));
                }
                return;
            }

            if (startsWith(mainKeyword, "Default")) {
                defaults.insert_or_assign(mainKeyword.substr(7), value);
                return;
            }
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
            bool quoted = false;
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
                const Iterator lineEnd = findBreak(p, end, length);
                const Iterator lineStart = p;
                p = lineEnd + length;

                if (lineStart == lineEnd || *lineStart != '*' || (lineEnd - lineStart > 1 && lineStart[1] == '%'))
                    continue;
                const auto* colon = static_cast<Iterator>(
                    std::memchr(lineStart + 1, ':', static_cast<std::size_t>(lineEnd - lineStart - 1)));
                if (!colon) continue;

                const std::string_view keywordPart(lineStart + 1, static_cast<std::size_t>(colon - lineStart - 1));
                const std::string_view value = trim({ colon + 1, static_cast<std::size_t>(lineEnd - colon - 1) });
                if (!value.empty() && value.front() == '"' && value.find('"', 1) == std::string_view::npos)
                    quoted = true;
                handle(keywordPart, value);
            }
        }

        void finish(std::vector<std::string>& groups)
        {
            closeOption();
            std::erase_if(options, [](const PPD::Option& option) { return option.keyword == "PageRegion"; });
            std::unordered_set<std::string_view> seenGroups;
            for (PPD::Option& option : options) {
                if (const auto found = defaults.find(option.keyword); found != defaults.end())
                    option.defaultChoice = std::string(found->second);
                if (seenGroups.insert(option.group).second) groups.push_back(option.group);
                if (!customSet.contains(option.keyword)) continue;

                if (const auto found = parameters.find(option.keyword); found != parameters.end()) {
                    option.customParameters = found->second;
                    std::stable_sort(option.customParameters.begin(), option.customParameters.end(),
                        [](const auto& a, const auto& b) { return a.order < b.order; });
                }
                const auto& list = option.customParameters;
                if (option.keyword == "PageSize") {
                    option.customChoice = "Custom.WIDTHxHEIGHT";
                } else if (list.size() == 1) {
                    option.customChoice = "Custom." + typeWord(list.front().type);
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

    struct FileDescriptor {
        int fd = -1;
        explicit FileDescriptor(int value)
            : fd(value)
        {
        }
        ~FileDescriptor()
        {
            if (fd >= 0) ::close(fd);
        }
        FileDescriptor(const FileDescriptor&) = delete;
        FileDescriptor& operator=(const FileDescriptor&) = delete;
    };

    std::optional<std::string> readFile(const std::string& path)
    {
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.fd < 0) return std::nullopt;
        struct stat info { };
        if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
        // Read straight into the text; the size is only a first guess, since the
        // file may change or be no regular file at all.
        std::string content(
            S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0, '\0');
        std::size_t used = 0;
        for (;;) {
            if (used == content.size()) content.resize(std::max<std::size_t>(65536, content.size() * 2));
            const ssize_t n = ::read(file.fd, content.data() + used, content.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            if (n == 0) break;
            used += static_cast<std::size_t>(n);
        }
        content.resize(used);
        return content;
    }

    // The value of the first "*LanguageEncoding:" line, trimmed and unquoted.
    std::string_view languageEncoding(std::string_view content)
    {
        constexpr std::string_view key = "*LanguageEncoding:";
        std::size_t at = 0;
        while ((at = content.find(key, at)) != std::string_view::npos) {
            if (at == 0 || content[at - 1] == '\n' || content[at - 1] == '\r') {
                const std::size_t start = at + key.size();
                std::size_t stop = content.find_first_of("\r\n", start);
                if (stop == std::string_view::npos) stop = content.size();
                return unquote(trim(content.substr(start, stop - start)));
            }
            at += key.size();
        }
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

    std::string decodeSingleByte(std::string_view content, bool windowsANSI)
    {
        std::string text;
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
    Parser parser(options_, attributes_, filterLines_);
    parser.parse(text);
    parser.finish(groups_);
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
    if (const auto found = attributes_.find(keyword); found != attributes_.end()) return found->second;
    return std::nullopt;
}

std::string PPD::text(const std::string& contentsOfFile)
{
    const std::string& path = contentsOfFile;
    std::optional<std::string> content = readFile(path);
    if (!content) throw TarnelError::failed("can’t read " + path);
    if (content->size() >= 2 && static_cast<unsigned char>((*content)[0]) == 0x1F
        && static_cast<unsigned char>((*content)[1]) == 0x8B) {
        // "--" keeps a path that begins with "-" from being read as an option.
        const ToolResult result = CupsTools::run(CupsTools::toolPath(CupsTools::gzipPath), { "-dc", "--", path });
        if (!result.succeeded()) throw TarnelError::failed("can’t decompress " + path + ": " + result.message());
        content->assign(result.standardOutput.begin(), result.standardOutput.end());
    }
    if (UTF8::isValid(*content)) return std::move(*content);
    return decodeSingleByte(*content, languageEncoding(*content) == "WindowsANSI");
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
    const std::size_t a = std::hash<std::string> {}(choice.keyword);
    const std::size_t b = std::hash<std::string> {}(choice.text);
    return a ^ (b + 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2));
}

std::size_t std::hash<DudiVed::PPD::CustomParameter>::operator()(
    const DudiVed::PPD::CustomParameter& parameter) const noexcept
{
    std::size_t seed = 0;
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string> {}(parameter.name));
    mix(std::hash<std::string> {}(parameter.text));
    mix(std::hash<std::int64_t> {}(parameter.order));
    mix(std::hash<std::string> {}(parameter.type));
    mix(std::hash<std::string> {}(parameter.minimum));
    mix(std::hash<std::string> {}(parameter.maximum));
    return seed;
}
