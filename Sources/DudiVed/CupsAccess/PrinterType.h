// The bits of CUPS's printer-type attribute and the two short texts made from
// a printer-type value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace DudiVed::PrinterType {

inline constexpr std::int64_t isClass = 0x1;
inline constexpr std::int64_t remote = 0x2;
inline constexpr std::int64_t bw = 0x4;
inline constexpr std::int64_t color = 0x8;
inline constexpr std::int64_t duplex = 0x10;
inline constexpr std::int64_t staple = 0x20;
inline constexpr std::int64_t fax = 0x40000;
inline constexpr std::int64_t discovered = 0x1000000;
inline constexpr std::int64_t scanner = 0x2000000;
inline constexpr std::int64_t mfp = 0x4000000;

// "class" or "printer", then "remote", "discovered" and "fax" as they apply,
// joined with ","; "?" when absent.
std::string kind(std::optional<std::int64_t> type);

// "color" (or else "b/w"), "duplex", "staple", "scanner" and "mfp" as they
// apply, joined with ", "; "-" when none applies, "?" when absent.
std::string capabilities(std::optional<std::int64_t> type);

} // namespace DudiVed::PrinterType
