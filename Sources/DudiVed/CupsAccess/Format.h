// The short texts users see for IPP values, printer and job states, job sizes
// and times. Every number is written the same way whatever the process
// locale; dates use the pattern yyyy-MM-dd HH:mm:ss in the local time zone.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DudiVed::Format {

// "idle", "processing", "stopped", else "state-<n>"; "?" when absent.
std::string printerState(std::optional<std::int64_t> state);
// "pending", "held", "processing", "stopped", "canceled", "aborted",
// "completed", else "state-<n>"; "?" when absent.
std::string jobState(std::optional<std::int64_t> state);

// The date text of that many seconds after 1970-01-01 00:00:00 UTC; "-" when
// absent or below 1.
std::string epoch(std::optional<std::int64_t> seconds);

// The date text of whole seconds since 1970-01-01 00:00:00 UTC (the number
// itself for a time beyond the calendar's reach).
std::string dateText(std::int64_t seconds);

// The date text of a point in time (fractions of a second are dropped).
template <typename Duration> std::string timestamp(std::chrono::sys_time<Duration> date)
{
    return dateText(std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
}

// "<n>K", or above 1023 kilobytes "<n/1024, one decimal>M"; "-" when absent.
std::string kilobytes(std::optional<std::int64_t> kilobytes);

// "yes", "no", or "?" when absent.
std::string yesNo(std::optional<bool> value);

// The state-reason keywords other than "none", joined with ","; "none" when
// nothing is left.
std::string reasons(const std::vector<std::string>& keywords);

// The display text of one value of the named attribute. Collections nested
// more than IPPDecoder::maximumCollectionDepth levels show their deeper
// levels as "{…}".
std::string value(const IPPValue& value, std::string_view attribute);

} // namespace DudiVed::Format
