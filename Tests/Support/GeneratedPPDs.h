// PPD texts that tests generate instead of storing.
#pragma once

#include <cstddef>
#include <string>

namespace TestSupport {

// A file that lpadmin accepts: a group with `depth` - 1 nested subgroups, then `count` Boolean
// options, each on one line whose parts are joined by `separator`. With a
// vertical tab the options hide in comment lines, as cupsd reads them; with a
// line feed they are real options, all in the innermost group.
std::string deepGroupsAndManyOptions(std::size_t depth, std::size_t count, const std::string& separator);

// A large driver's PPD that lpadmin accepts: `count` options in groups of 50,
// most of them pickers of five choices with translation strings, every tenth
// a Boolean option.
std::string manyOptions(std::size_t count);

} // namespace TestSupport
