// What the next job printed to a queue really gets from the queue's PPD
// defaults: the default as libcups reads and marks it, and the installable
// options (a duplex unit that is not installed, ...) whose constraints keep a
// default from being used.
#pragma once

#include "DudiVed/Drivers/PPD.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace DudiVed::JobDefaults {

// libcups keeps at most this many bytes of a *Default value.
inline constexpr std::size_t defaultValueBytes = 40;

// The choice libcups marks for an option's default value.
struct Marked {
    // The choice keyword in the PPD's spelling, or "Custom" for a custom value.
    std::string choice;
    // What a job gets, in lpadmin's form: the choice keyword, or "Custom."
    // followed by the custom value as libcups reads it (a whole number or a
    // real as its number reading gives it).
    std::string value;

    bool operator==(const Marked&) const = default;
};

// A real number as libcups reads one whole: an optional sign, digits with an
// optional decimal point and an optional exponent. Not "nan", "inf" or
// hexadecimal ("0x2"), which libcups reads as 0.
bool isPlainDecimal(std::string_view text);

// The value cut to the bytes libcups keeps of a *Default line.
std::string_view keptBytes(std::string_view value);

// What libcups marks when the option's default is `value`: a choice matched
// ignoring case, or a "Custom." value (prefix in any case) of an option that
// takes custom values; nothing for any other value, which leaves the option
// without a marked choice. The value is first cut to the bytes libcups keeps.
std::optional<Marked> marked(const PPD::Option& option, std::string_view value);
// The same for the option's current default; nothing without one.
std::optional<Marked> markedDefault(const PPD::Option& option);

// Why libcups cannot use a custom value of the option (the text after
// "Custom."): a custom page size that does not read as
// "<width>x<height>[unit]" or lies outside the PPD's custom size ranges and
// its MaxMediaWidth/MaxMediaHeight, or a points, real or curve value of a
// single-parameter option that is no number (with a unit for points) or
// lies outside the parameter's range. Nothing when it can, and for the
// other parameter types.
std::optional<std::string> customValueError(const PPD& ppd, const PPD::Option& option, std::string_view text);

// The keyword's defaults as they stand, with `changes` (keyword → value, in
// the PPD's spelling) in their place.
using Overrides = std::map<std::string, std::string, std::less<>>;

// Why the default of `keyword` (with the overrides) cannot be used by a job:
// a constraint ties its marked choice to an installable option whose marked
// choice rules it out, as cupsd finds it. In plain words, for example
// `2-Sided Printing “Long-Edge (Portrait)” can’t be used while Duplexer is
// “Not Installed” (Installable Options)`; nothing when no such constraint
// holds, and for installable options themselves.
std::optional<std::string> installableConflict(
    const PPD& ppd, std::string_view keyword, const Overrides& overrides = {});

} // namespace DudiVed::JobDefaults
