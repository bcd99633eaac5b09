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

} // namespace TestSupport
