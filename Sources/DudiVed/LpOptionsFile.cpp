// The reader of the user's lpoptions file. It never writes the file and never
// reports an error: what it cannot use gives no options.
#include "DudiVed/LpOptionsFile.h"
#include "DudiVed/ASCII.h"
#include "DudiVed/Platform.h"
#include "DudiVed/UTF8.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace DudiVed::LpOptionsFile {

namespace {

    using UTF8::CodePoint;
    using UTF8::decodeAt;
    using UTF8::isLineBreak;
    using UTF8::isWhitespace;

    // Splits at every code point that UTF8::isLineBreak accepts and drops empty pieces. A CR LF
    // pair or a blank line therefore adds no entry, so "a\r\n\r\nb" gives "a" and "b". The views
    // point into `text`, which must outlive the result.
    std::vector<std::string_view> lines(std::string_view text)
    {
        std::vector<std::string_view> result;
        std::size_t start = 0;
        std::size_t at = 0;
        while (at < text.size()) {
            const CodePoint cp = decodeAt(text, at);
            if (isLineBreak(cp.value)) {
                if (at > start) result.push_back(text.substr(start, at - start));
                at += cp.length;
                start = at;
            } else {
                at += cp.length;
            }
        }
        // A last line with no line break after it.
        if (at > start) result.push_back(text.substr(start, at - start));
        return result;
    }

    // At most three words split at U+0020: two words and the rest of the line
    // after the space that ends the second.
    std::vector<std::string_view> words(std::string_view line)
    {
        std::vector<std::string_view> result;
        std::size_t at = 0;
        while (result.size() < 2) {
            while (at < line.size() && line[at] == ' ')
                ++at;
            // A line of only spaces, or with a single word, returns fewer than two words, and
            // options() skips it.
            if (at == line.size()) return result;
            // find gives npos when no space follows; min turns that into the end of the line.
            const std::size_t end = std::min(line.find(' ', at), line.size());
            result.push_back(line.substr(at, end - at));
            at = end;
        }
        // Only the one space that ends the second word is skipped. With "Dest q  a=b" the rest is
        // " a=b", whose leading blank parse() skips. When the second word ends the line, there is
        // no third word.
        if (at < line.size()) result.push_back(line.substr(at + 1));
        return result;
    }

} // namespace

// Trailing slashes are stripped, and a bare "/" home becomes empty to avoid "//". For example,
// "/home/u//" gives "/home/u/.cups/lpoptions", and "/" gives "/.cups/lpoptions".
std::string userFileURL()
{
    std::string home = Platform::homeDirectory();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home == "/") home.clear();
    return home + "/.cups/lpoptions";
}

Options optionsFromFile(std::string_view queue, const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream contents;
    contents << file.rdbuf();
    // Only bad() is checked, so reaching the end of the file is no error. An empty file reaches
    // options() and gives nothing.
    if (file.bad()) return {};
    const std::string text = std::move(contents).str();
    if (!UTF8::isValid(text)) return {};
    return options(queue, text);
}

// The first line for the queue decides: its first word is "Dest" or "Default" and its second
// matches the queue ignoring ASCII case. Later lines for that queue are never read. A matching
// line with no option text returns empty rather than searching on.
Options options(std::string_view queue, std::string_view text)
{
    for (const std::string_view line : lines(text)) {
        const auto parts = words(line);
        if (parts.size() < 2) continue;
        if (parts[0] != "Dest" && parts[0] != "Default") continue;
        if (!ASCII::equalIgnoringCase(parts[1], queue)) continue;
        if (parts.size() < 3) return {};
        return parse(parts[2]);
    }
    return {};
}

// Names run up to whitespace or '='. "name=value" stores the value, and a bare name stores "true".
// A repeated name keeps its last value, and "=x" gives the empty name. For example, `media=A4
// duplex cover="a b"` gives media "A4", duplex "true" and cover "a b".
Options parse(std::string_view text)
{
    Options result;
    std::size_t at = 0;
    auto peek = [&]() { return decodeAt(text, at); };
    auto skipWhitespace = [&]() {
        while (at < text.size()) {
            const CodePoint cp = peek();
            if (!isWhitespace(cp.value)) break;
            at += cp.length;
        }
    };

    skipWhitespace();
    while (at < text.size()) {
        const std::size_t nameStart = at;
        while (at < text.size()) {
            const CodePoint cp = peek();
            if (isWhitespace(cp.value) || cp.value == '=') break;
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
                // A backslash copies the next character literally and drops itself, both inside
                // and outside quotes. A backslash as the last byte is not an escape and is kept as
                // text.
                if (cp.value == '\\' && at + 1 < text.size()) {
                    // The escaped character whole: a CR LF pair is one.
                    std::size_t length = decodeAt(text, at + 1).length;
                    if (text.substr(at + 1, 2) == "\r\n") length = 2;
                    value.append(text.substr(at + 1, length));
                    at += 1 + length;
                    continue;
                }
                // Inside quotes, whitespace and braces are kept as plain text. The closing quote
                // ends the quoting and is dropped.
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
                // Braces are kept in the value and only change the depth. Whitespace ends the
                // value only while the depth is zero, so "a={x y}" stores "{x y}".
                if (cp.value == '{') ++depth;
                if (cp.value == '}') --depth;
                if (isWhitespace(cp.value) && depth == 0) break;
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
