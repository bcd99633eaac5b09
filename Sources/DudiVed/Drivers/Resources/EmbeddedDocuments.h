// Documents compiled into the library at build time.
#pragma once

#include <string_view>

namespace DudiVed::Resources {

// The built-in driver profile document (driver-profiles.json), as UTF-8 JSON.
std::string_view driverProfilesDocument();

} // namespace DudiVed::Resources
