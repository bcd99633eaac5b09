// Option values in lpadmin's option syntax, and secret values masked for
// display.
#pragma once

#include <string>
#include <string_view>

namespace DudiVed::OptionEncoding {

// The value as lpadmin's "-o" parser reads it: unchanged unless it holds white
// space (any Unicode white space, line breaks included), a double quote, a
// single quote, a backslash or a brace; such a value has its backslashes
// doubled, its double quotes escaped with a backslash and is wrapped in double
// quotes. An empty value stays empty.
std::string quoted(std::string_view value);

// "<key>=<quoted value>", one "-o" argument.
std::string argument(std::string_view key, std::string_view value);

// A value beginning "Custom." shows as "Custom." and one "•" per character of
// the custom text, at least four; any other value is returned unchanged.
std::string masked(std::string_view value);

// The number of characters (Unicode scalars) of UTF-8 text; a byte that does
// not start a valid sequence counts as one.
std::size_t characterCount(std::string_view text);

// `count` bullets ("•", U+2022).
std::string bullets(std::size_t count);

} // namespace DudiVed::OptionEncoding
