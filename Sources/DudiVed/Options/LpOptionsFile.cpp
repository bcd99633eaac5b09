// The reader of the user's lpoptions file. It never writes the file and never
// reports an error: what it cannot use gives no options.
#include "DudiVed/Options/LpOptionsFile.h"
#include "DudiVed/Base/ASCII.h"
#include "DudiVed/Base/Platform.h"
#include "DudiVed/Base/RegularFile.h"
#include "DudiVed/Base/UTF8.h"

#include <cstdlib>
#include <optional>
#include <variant>
#include <vector>

namespace DudiVed::LpOptionsFile {

namespace {

    using UTF8::CodePoint;
    using UTF8::decodeAt;

    // The largest lpoptions file read; CUPS writes a few lines per queue.
    constexpr std::size_t maximumFileSize = 16 * 1024 * 1024;

    // White space between the words of a line, as CUPS reads the file.
    bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

    // Lines end at line feed, carriage return, or both in that order.
    std::vector<std::string_view> lines(std::string_view text)
    {
        std::vector<std::string_view> result;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) end = text.size();
            result.push_back(text.substr(start, end - start));
            start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        }
        return result;
    }

    std::string_view skipSpace(std::string_view text)
    {
        std::size_t at = 0;
        while (at < text.size() && isLineSpace(text[at]))
            ++at;
        return text.substr(at);
    }

    // One line of the file without its comment: the first "#" starts one,
    // unless a backslash stands before it (then the backslash goes and the
    // "#" stays).
    std::string withoutComment(std::string_view line)
    {
        const std::size_t hash = line.find('#');
        if (hash == std::string_view::npos) return std::string(line);
        if (hash > 0 && line[hash - 1] == '\\') return std::string(line.substr(0, hash - 1)).append(line.substr(hash));
        return std::string(line.substr(0, hash));
    }

    // A queue line: "Dest" or "Default" in any letter case, the destination
    // (queue or queue/instance) and the options text after the one character
    // that ends the destination.
    struct QueueLine {
        std::string_view queue;
        bool hasInstance = false;
        std::string_view options;
    };

    std::optional<QueueLine> queueLine(std::string_view line)
    {
        line = skipSpace(line);
        std::size_t at = 0;
        while (at < line.size() && !isLineSpace(line[at]))
            ++at;
        const std::string_view keyword = line.substr(0, at);
        if (!ASCII::equalIgnoringCase(keyword, "Dest") && !ASCII::equalIgnoringCase(keyword, "Default"))
            return std::nullopt;
        line = skipSpace(line.substr(at));
        if (line.empty()) return std::nullopt;
        QueueLine result;
        at = 0;
        while (at < line.size() && !isLineSpace(line[at]) && line[at] != '/')
            ++at;
        result.queue = line.substr(0, at);
        if (at < line.size() && line[at] == '/') {
            result.hasInstance = true;
            while (at < line.size() && !isLineSpace(line[at]))
                ++at;
        }
        if (at < line.size()) result.options = line.substr(at + 1);
        return result;
    }

} // namespace

std::string userFileURL()
{
    std::string home = Platform::homeDirectory();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home == "/") home.clear();
    return home + "/.cups/lpoptions";
}

std::string serverFileURL() { return Platform::cupsServerRoot() + "/lpoptions"; }

namespace {

    // The file's text; nothing when it is missing, unreadable, not a
    // regular file (a FIFO or a device in its place) or not UTF-8.
    std::optional<std::string> fileText(const std::string& path)
    {
        auto content = RegularFile::read(path, maximumFileSize);
        auto* text = std::get_if<std::string>(&content);
        if (!text || !UTF8::isValid(*text)) return std::nullopt;
        return std::move(*text);
    }

} // namespace

Options optionsFromFile(std::string_view queue, const std::string& path)
{
    const auto text = fileText(path);
    if (!text) return {};
    return options(queue, *text);
}

std::optional<std::string> defaultDestination(std::string_view text)
{
    for (const std::string_view line : lines(text)) {
        const std::string content = withoutComment(line);
        const std::string_view keyword = skipSpace(content).substr(0, 7);
        if (!ASCII::equalIgnoringCase(keyword, "Default")) continue;
        if (const auto parsed = queueLine(content); parsed && !parsed->queue.empty()) return std::string(parsed->queue);
    }
    return std::nullopt;
}

std::optional<std::string> defaultDestinationFromFile(const std::string& path)
{
    const auto text = fileText(path);
    if (!text) return std::nullopt;
    return defaultDestination(*text);
}

std::optional<DefaultDestination> defaultDestination()
{
    // libcups takes LPDEST when it is set, even empty, then PRINTER unless
    // it names the generic "lp", over both files.
    for (const char* variable : { "LPDEST", "PRINTER" }) {
        const char* value = std::getenv(variable);
        if (value == nullptr || (std::string_view(variable) == "PRINTER" && std::string_view(value) == "lp")) continue;
        const std::string_view destination(value);
        return DefaultDestination { std::string(destination.substr(0, destination.find('/'))), {}, variable };
    }
    for (const std::string& file : { userFileURL(), serverFileURL() }) {
        if (auto queue = defaultDestinationFromFile(file)) return DefaultDestination { std::move(*queue), file, {} };
    }
    return std::nullopt;
}

Options options(std::string_view queue, std::string_view text)
{
    // Every line for the queue counts; a later value replaces an earlier one.
    Options result;
    for (const std::string_view line : lines(text)) {
        const std::string content = withoutComment(line);
        const auto parsed = queueLine(content);
        if (!parsed || parsed->hasInstance || !ASCII::equalIgnoringCase(parsed->queue, queue)) continue;
        for (auto& [name, value] : parse(parsed->options))
            result.insert_or_assign(name, std::move(value));
    }
    return result;
}

Options parse(std::string_view text)
{
    Options result;
    std::size_t at = 0;
    auto peek = [&]() { return decodeAt(text, at); };
    // ASCII white space separates options, as in CUPS; Unicode spaces do not.
    auto skipWhitespace = [&]() {
        while (at < text.size()) {
            const CodePoint cp = peek();
            if (!ASCII::isWhitespace(cp.value)) break;
            at += cp.length;
        }
    };

    skipWhitespace();
    while (at < text.size()) {
        const std::size_t nameStart = at;
        while (at < text.size()) {
            const CodePoint cp = peek();
            if (ASCII::isWhitespace(cp.value) || cp.value == '=') break;
            at += cp.length;
        }
        std::string name(text.substr(nameStart, at - nameStart));

        if (at < text.size() && text[at] == '=') {
            ++at;
            std::string value;
            char32_t quote = 0;
            long depth = 0;
            while (at < text.size()) {
                const CodePoint cp = peek();
                if (cp.value == '\\' && at + 1 < text.size()) {
                    // The escaped character whole: a CR LF pair is one.
                    std::size_t length = decodeAt(text, at + 1).length;
                    if (text.substr(at + 1, 2) == "\r\n") length = 2;
                    value.append(text.substr(at + 1, length));
                    at += 1 + length;
                    continue;
                }
                if (quote != 0) {
                    if (cp.value == quote) {
                        quote = 0;
                    } else {
                        value.append(text.substr(at, cp.length));
                    }
                    at += cp.length;
                    continue;
                }
                if (cp.value == '"' || cp.value == '\'') {
                    quote = cp.value;
                    at += cp.length;
                    continue;
                }
                if (cp.value == '{') ++depth;
                if (cp.value == '}') --depth;
                if (ASCII::isWhitespace(cp.value) && depth == 0) break;
                value.append(text.substr(at, cp.length));
                at += cp.length;
            }
            result[std::move(name)] = std::move(value);
        } else {
            result[std::move(name)] = "true";
        }
        skipWhitespace();
    }
    return result;
}

} // namespace DudiVed::LpOptionsFile
