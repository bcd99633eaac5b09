// Option values in lpadmin's option syntax, and a secret option's value
// masked for display.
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

// A secret option's value as shown: a value beginning "Custom." keeps that
// prefix and the custom text becomes secretBullets of it; any other value
// becomes secretBullets of the whole value. Every value of a secret option is
// masked, a plain keyword included.
std::string masked(std::string_view value);

} // namespace DudiVed::OptionEncoding
