// The keyword names of IPP enum values, as the CUPS tools read them in
// "-o name=value" options ("landscape" for orientation-requested 4).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace DudiVed::IPPEnumNames {

// The enum value of a name for an attribute ("orientation-requested",
// "print-quality", "finishings"; "-default" and "-supported" forms too);
// nothing for a name or an attribute without a registered value.
std::optional<std::int32_t> value(std::string_view attribute, std::string_view name);

// Whether the attribute is one whose values are enums of that table.
bool hasNames(std::string_view attribute);

} // namespace DudiVed::IPPEnumNames
